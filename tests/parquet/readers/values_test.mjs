// Every type, null and edge value written by the Parquet writer and read back by DuckDB,
// the Rust reader (parquet-wasm, through Arrow) and hyparquet: each reader's physical
// values equal those the database stores, under every compression, with row groups of a
// few rows or of a few bytes, with Julian day numbers for dates, and the notes of values
// written as null.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { BROKEN, TABLES, buildDatabase, expectedTable, writeTables } from './cases.mjs';
import { expectEveryReader } from './readers.mjs';

let built;
before(() => { built = buildDatabase([...TABLES, BROKEN]); });
after(() => built.remove());

const RUNS = [
  { options: ['--compression', 'zstd'] },
  { options: ['--compression', 'snappy'] },
  { options: ['--compression', 'none'] },
  // BULK's 15,000 row groups of 3 rows would take the readers long for nothing more.
  { options: ['--row-group-rows', '3', '--dictionary-bytes', '40'], leaveOut: ['BULK'] },
  { options: ['--row-group-bytes', '100000'] },
  { options: ['--julian-days'], julianDays: true },
];

for (const run of RUNS) {
  test(`each reader gives back every stored value (${run.options.join(' ')})`, async () => {
    const written = writeTables(built, run.options);
    for (const table of [...TABLES, BROKEN].filter(t => !run.leaveOut?.includes(t.name))) {
      const line = written.tables[table.name];
      assert.ok(line.file, `${table.name} written: ${JSON.stringify(line)}`);
      await expectEveryReader(line.file, expectedTable(table.stored, run), table.name);
    }
  });
}

test('dates outside the DATE range, lost digits and invalid amounts are noted', () => {
  const { tables } = writeTables(built, []);
  const notes = Object.values(tables).flatMap(line => line.notes ?? []);
  const has = (pattern) => notes.filter(note => pattern.test(note)).length;
  assert.equal(has(/DAYS\.D: 2 dates lie outside Parquet's DATE range .*; written as null$/), 1,
               notes.join('\n'));
  assert.equal(has(/MONEY\.C: 3 currency amounts of 15 or 16 digits keep only their first 14/), 1,
               notes.join('\n'));
  assert.equal(has(/MONEY\.C: a currency value is not a valid amount; written as null$/), 1,
               notes.join('\n'));
  assert.equal(notes.length, 3, notes.join('\n'));
  const raw = writeTables(built, ['--julian-days']);
  assert.deepEqual(raw.tables.DAYS.notes, [], 'Julian day numbers hold every date');
});
