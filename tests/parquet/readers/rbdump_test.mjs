// rbdump's Parquet export (RBDUMP) read back by DuckDB, the Rust reader (parquet-wasm,
// through Arrow) and hyparquet: each reader's physical values equal those the database
// stores, under every compression, with row groups of a few rows and with raw dates; the
// types DuckDB describes; the notes and exit code of values written as null and of a damaged
// table, which the footer names; a table without columns left out with a note; one table to
// one file and to a pattern; on a table of the benchmark's shape, the names' chunk
// dictionary-encoded throughout and the notes' falling back to PLAIN, as the footer and
// DuckDB's parquet_metadata show it.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { parquetMetadata } from 'hyparquet';

import { BROKEN, TABLES, buildDatabase, expectFooters, expectedTable } from './cases.mjs';
import { duckdbConnection, expectEveryReader, quoted } from './readers.mjs';

// A table without columns, which Parquet cannot hold.
const BARE = { name: 'BARE', columns: [], records: [], stored: [] };
const WRITTEN = [...TABLES, BROKEN];

let built;
before(() => { built = buildDatabase([...TABLES, BARE, BROKEN]); });
after(() => built.remove());

let runs = 0;
// rbdump export -f parquet of the test database with `options`, into a new folder unless
// the options give an output.
function rbdump(options) {
  const folder = join(built.folder, 'rbdump' + ++runs);
  const output = options.includes('-o') ? [] : ['-o', folder + '/'];
  const run = spawnSync(process.env.RBDUMP, ['-q', 'export', built.database, '-f', 'parquet',
                                             ...output, ...options], { encoding: 'utf8' });
  return { folder, status: run.status, stderr: run.stderr, file: name => join(folder, `${name}.parquet`) };
}

async function rows(sql) {
  const connection = await duckdbConnection();
  return (await connection.runAndReadAll(sql)).getRowObjectsJson();
}

const RUNS = [
  { options: [], compression: 'ZSTD' },
  { options: ['--compression', 'snappy', '--jobs', '1'], compression: 'SNAPPY' },
  { options: ['--compression', 'none', '--jobs', '3'], compression: 'UNCOMPRESSED' },
  // BULK's 15,000 row groups of 3 rows would take the readers long for nothing more.
  { options: ['--row-group-size', '3'], compression: 'ZSTD', groupRows: 3, leaveOut: ['BULK'] },
  { options: ['--dates', 'raw', '--compression', 'zstd'], compression: 'ZSTD', julianDays: true },
];

for (const run of RUNS) {
  test(`each reader gives back every stored value of rbdump's export (${run.options.join(' ') || 'defaults'})`, async () => {
    const exported = rbdump(run.options);
    assert.equal(exported.status, 1, `a damaged table and values written as null: ${exported.stderr}`);
    assert.deepEqual(readdirSync(exported.folder).sort(),
                     WRITTEN.map(table => `${table.name}.parquet`).sort(), 'one file per table, none for BARE');
    for (const table of WRITTEN.filter(t => !run.leaveOut?.includes(t.name))) {
      const file = exported.file(table.name);
      const expected = expectedTable(table.stored, run);
      await expectEveryReader(file, expected, table.name);
      const chunks = await rows(`SELECT row_group_id, compression FROM parquet_metadata(${quoted(file)})`);
      assert.ok(chunks.every(chunk => chunk.compression === run.compression), `${table.name}: ${run.compression}`);
      const rowCount = expected.columns[expected.names[0]].length;
      const groups = new Set(chunks.map(chunk => chunk.row_group_id)).size;
      assert.equal(groups, rowCount && Math.ceil(rowCount / Math.min(run.groupRows ?? Infinity, rowCount)),
                   `${table.name}: row groups`);
    }
  });
}

test('rbdump notes the values written as null, the damage and the table left out, and exits 1', () => {
  const { status, stderr } = rbdump([]);
  assert.equal(status, 1, stderr);
  const lines = stderr.trim().split('\n');
  const patterns = [
    /^rbdump: .*PARQUET2\.RBF: note: table BARE has no columns and is not exported: Parquet holds no table without them$/,
    /PARQUET2\.RBF: table BROKEN: the record chain is damaged: only 1 of its 2 records could be exported/,
    /DAYS\.D: 2 dates lie outside Parquet's DATE range \(5877642-06-25 BC to 5881580-07-10\); written as null$/,
    /MONEY\.C: 3 currency amounts of 15 or 16 digits keep only their first 14/,
    /MONEY\.C: a currency value is not a valid amount; written as null$/,
  ];
  for (const pattern of patterns)
    assert.equal(lines.filter(line => pattern.test(line)).length, 1, `${pattern}\n${stderr}`);
  assert.equal(lines.length, patterns.length, stderr);
  const raw = rbdump(['--dates', 'raw']);
  assert.ok(!/DAYS\.D/.test(raw.stderr), `Julian day numbers hold every date: ${raw.stderr}`);
});

test('DuckDB describes the types of the options and reads the footer rbdump wrote', async () => {
  const cases = [
    { options: [], types: { DAYS: ['DATE', 'TIME'], MONEY: ['DECIMAL(18,2)'],
                            NUMBERS: ['INTEGER', 'FLOAT', 'DOUBLE'], TEXTS: ['INTEGER', 'VARCHAR', 'VARCHAR'] } },
    { options: ['--dates', 'raw', '--currency-decimals', '4'], types: { DAYS: ['INTEGER', 'TIME'], MONEY: ['DECIMAL(18,4)'] } },
  ];
  for (const { options, types } of cases) {
    const exported = rbdump(options);
    for (const [name, expected] of Object.entries(types)) {
      const described = await rows(`DESCRIBE SELECT * FROM read_parquet(${quoted(exported.file(name))})`);
      assert.deepEqual(described.map(row => row.column_type), expected, `${options} ${name}`);
    }
  }
  await expectFooters(rbdump([]).file);
});

test('one table goes to one file or to a pattern, and a table without columns to none', async () => {
  const folder = join(built.folder, 'named');
  mkdirSync(folder);
  const one = rbdump(['TEXTS', '-o', join(folder, 'texts.pq')]);
  assert.equal(one.status, 0, one.stderr);
  await expectEveryReader(join(folder, 'texts.pq'), expectedTable(TABLES.find(t => t.name === 'TEXTS').stored), 'TEXTS');
  const pattern = rbdump(['NUMBERS', 'ZEROS', '-o', join(folder, 'p', '{table}-x.parquet')]);
  assert.equal(pattern.status, 0, pattern.stderr);
  assert.deepEqual(readdirSync(join(folder, 'p')).sort(), ['NUMBERS-x.parquet', 'ZEROS-x.parquet']);
  const bare = rbdump(['BARE', '-o', join(folder, 'bare.parquet')]);
  assert.equal(bare.status, 0, bare.stderr);
  assert.match(bare.stderr, /note: table BARE has no columns and is not exported/);
  assert.ok(!existsSync(join(folder, 'bare.parquet')), 'no file for a table without columns');
});

// DuckDB's parquet_metadata lists each chunk's encodings as the footer's ColumnMetaData gives
// them, the set of every page's: a text chunk's dictionary page is PLAIN, so a chunk that fell
// back to PLAIN data pages lists the same three as one that did not. Which data pages are
// which shows in the footer's page encoding statistics (read here with hyparquet).
test("a benchmark table's names stay in their dictionary and its notes fall back to PLAIN", async () => {
  const folder = join(built.folder, 'generated');
  execFileSync(process.env.RBMAKE, ['generate', '--shape', 'mixed', '--records', '50000',
                                    '--table-size', '50000', join(folder, 'db')], { stdio: 'ignore' });
  const file = join(folder, 'T.parquet');
  execFileSync(process.env.RBDUMP, ['-q', 'export', join(folder, 'db'), '-f', 'parquet', '-o', file]);
  const chunks = Object.fromEntries((await rows(
    `SELECT path_in_schema, encodings, dictionary_page_offset FROM parquet_metadata(${quoted(file)})`))
    .map(chunk => [chunk.path_in_schema, chunk]));
  for (const name of ['NAME', 'NOTES']) {
    assert.equal(chunks[name].encodings, 'PLAIN, RLE, RLE_DICTIONARY', name);
    assert.notEqual(chunks[name].dictionary_page_offset, null, `${name} has a dictionary page`);
  }
  assert.equal(chunks.ID.encodings, 'PLAIN, RLE');
  const bytes = await readFile(file);
  const metadata = parquetMetadata(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const [group] = metadata.row_groups;
  const pages = name => {
    const chunk = group.columns[metadata.schema.slice(1).findIndex(element => element.name === name)];
    return Object.fromEntries(chunk.meta_data.encoding_stats
      .filter(stat => stat.page_type === 'DATA_PAGE').map(stat => [stat.encoding, stat.count]));
  };
  assert.deepEqual(pages('NAME'), { RLE_DICTIONARY: 3 }, 'every page of 20,000 names from the dictionary');
  const notes = pages('NOTES');
  assert.ok(notes.RLE_DICTIONARY >= 1 && notes.PLAIN >= 1, `the notes fall back: ${JSON.stringify(notes)}`);
});
