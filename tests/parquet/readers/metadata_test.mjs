// What the Parquet writer's files say about themselves, as independent readers see it:
// DuckDB's DESCRIBE types, the statistics of every column chunk (null count, bounds in the
// logical type's order, none where a NaN is, the signs of zero, text bounds cut only outward),
// the encodings and compression DuckDB's parquet_metadata reports, the dictionary's fallback
// to PLAIN pages, the footer's key-value metadata, and DuckDB's filtered queries, which
// skip row groups by the statistics, against a scan of the same rows without them.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { parquetMetadata } from 'hyparquet';

import { BROKEN, TABLES, buildDatabase, expectFooters, expectedTable, writeTables } from './cases.mjs';
import { duckdbConnection, floatHex, quoted } from './readers.mjs';

let built;
before(() => { built = buildDatabase([...TABLES, BROKEN]); });
after(() => built.remove());

async function rows(sql) {
  const connection = await duckdbConnection();
  return (await connection.runAndReadAll(sql)).getRowObjectsJson();
}

const tableNamed = name => [...TABLES, BROKEN].find(table => table.name === name);

test('DuckDB describes each type as the Parquet type it was written as', async () => {
  const cases = [
    { options: [], types: { NUMBERS: ['INTEGER', 'FLOAT', 'DOUBLE'], DAYS: ['DATE', 'TIME'],
                            MONEY: ['DECIMAL(18,2)'], TEXTS: ['INTEGER', 'VARCHAR', 'VARCHAR'] } },
    { options: ['--julian-days'], types: { DAYS: ['INTEGER', 'TIME'] } },
    { options: ['--currency-decimals', '4'], types: { MONEY: ['DECIMAL(18,4)'] } },
    { options: ['--currency-decimals', '0'], types: { MONEY: ['DECIMAL(18,0)'] } },
  ];
  for (const { options, types } of cases) {
    const { tables } = writeTables(built, options);
    for (const [name, expected] of Object.entries(types)) {
      const described = await rows(`DESCRIBE SELECT * FROM read_parquet(${quoted(tables[name].file)})`);
      assert.deepEqual(described.map(row => row.column_type), expected, `${options} ${name}`);
      assert.ok(described.every(row => row.null === 'YES'), `${name}: every column OPTIONAL`);
    }
  }
  // The scale only places the point: the unscaled whole number stays as stored.
  const { tables } = writeTables(built, ['--currency-decimals', '4']);
  const [first] = await rows(`SELECT C::VARCHAR AS c FROM read_parquet(${quoted(tables.MONEY.file)}) LIMIT 1`);
  assert.equal(first.c, '123456789.0123');
});

// The bounds a chunk of `values` (expected physical values of one kind) must have: none for
// a chunk that holds a NaN (DuckDB would skip it for "x > max", which NaN is to DuckDB).
function expectedBounds(kind, values) {
  const present = values.filter(value => value !== null);
  if (present.length === 0 || present.includes('NaN')) return null;
  const view = v => new DataView(Uint8Array.from(Buffer.from(v, 'hex')).buffer);
  const numeric = { float: v => view(v).getFloat32(0), double: v => view(v).getFloat64(0),
                    decimal: v => BigInt(v) }[kind] ?? (v => v);
  const sorted = present.map(numeric).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  let [min, max] = [sorted[0], sorted[sorted.length - 1]];
  if (kind === 'float' || kind === 'double') {
    const bytes = kind === 'float' ? 4 : 8;
    return { min: floatHex(min === 0 ? -0 : min, bytes), max: floatHex(max === 0 ? 0 : max, bytes) };
  }
  return { min, max };
}

function utf8Compare(a, b) { return Buffer.compare(Buffer.from(a), Buffer.from(b)); }

// A text chunk's bounds hold every value, keep to 64 bytes and a few more for a grown last
// character, and are exact, and flagged so, when the value is short enough.
function checkTextBounds(statistics, values, where) {
  const present = values.filter(value => value !== null).sort(utf8Compare);
  if (present.length === 0) return assert.equal(statistics.min_value, undefined, where);
  const [min, max] = [present[0], present[present.length - 1]];
  for (const [bound, value, exact, sign] of [[statistics.min_value, min, statistics.is_min_value_exact, 1],
                                             [statistics.max_value, max, statistics.is_max_value_exact, -1]]) {
    assert.ok(Buffer.byteLength(bound) <= 64 + 3, `${where}: ${bound} is short`);
    if (Buffer.byteLength(value) <= 64) {
      assert.equal(bound, value, `${where}: an exact bound`);
      assert.equal(exact, true, `${where}: flagged exact`);
    } else {
      assert.equal(exact, false, `${where}: a cut bound is flagged inexact`);
      assert.ok(sign * utf8Compare(value, bound) >= 0, `${where}: ${bound} still bounds ${value}`);
    }
  }
  assert.ok(present.every(v => utf8Compare(statistics.min_value, v) <= 0 && utf8Compare(v, statistics.max_value) <= 0),
            `${where}: every value within the bounds`);
}

for (const options of [[], ['--row-group-rows', '3']]) {
  test(`each column chunk's statistics bound its values (${options.join(' ') || 'one row group'})`, async () => {
    const { tables } = writeTables(built, options);
    const groupRows = options.length ? 3 : Infinity;
    for (const table of [...TABLES, BROKEN]) {
      const expected = expectedTable(table.stored);
      const file = tables[table.name].file;
      const bytes = await readFile(file);
      const metadata = parquetMetadata(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
                                       { parsers: { dateFromDays: days => days } });
      const duck = await rows(`SELECT row_group_id, path_in_schema, stats_min_value, stats_max_value
                               FROM parquet_metadata(${quoted(file)})`);
      const rowCount = expected.columns[expected.names[0]].length;
      assert.equal(metadata.row_groups.length, rowCount && Math.ceil(rowCount / Math.min(groupRows, rowCount)),
                   `${table.name}: row groups`);
      metadata.row_groups.forEach((group, g) => {
        group.columns.forEach((chunk, c) => {
          const name = expected.names[c], kind = expected.kinds[name];
          const values = expected.columns[name].slice(g * groupRows, (g + 1) * groupRows);
          const statistics = chunk.meta_data.statistics;
          const where = `${table.name}.${name} row group ${g}`;
          assert.equal(Number(statistics.null_count), values.filter(v => v === null).length, where);
          if (kind === 'text') return checkTextBounds(statistics, values, where);
          const bounds = expectedBounds(kind, values);
          if (kind === 'decimal') {
            const shown = duck.find(row => Number(row.row_group_id) === g && row.path_in_schema === name);
            const decimal = v => (v < 0n ? '-' : '') + (v < 0n ? -v : v).toString().padStart(3, '0').replace(/(..)$/, '.$1');
            assert.deepEqual(bounds && [shown.stats_min_value, shown.stats_max_value],
                             bounds && [decimal(bounds.min), decimal(bounds.max)], where);
            return;
          }
          const got = statistics.min_value === undefined ? null
            : kind === 'float' || kind === 'double'
              ? { min: floatHex(statistics.min_value, kind === 'float' ? 4 : 8),
                  max: floatHex(statistics.max_value, kind === 'float' ? 4 : 8) }
              : { min: Number(statistics.min_value), max: Number(statistics.max_value) };
          assert.deepEqual(got, bounds, where);
        });
      });
    }
  });
}

test('DuckDB shows the encodings, compression and key-value metadata written', async () => {
  for (const [compression, shown] of [['zstd', 'ZSTD'], ['snappy', 'SNAPPY'], ['none', 'UNCOMPRESSED']]) {
    const { tables } = writeTables(built, ['--compression', compression]);
    const chunks = await rows(`SELECT path_in_schema, encodings, compression
                               FROM parquet_metadata(${quoted(tables.TEXTS.file)})`);
    assert.deepEqual(chunks.map(chunk => [chunk.path_in_schema, chunk.encodings, chunk.compression]),
                     [['ID', 'PLAIN, RLE', shown], ['S', 'PLAIN, RLE, RLE_DICTIONARY', shown],
                      ['M', 'PLAIN, RLE, RLE_DICTIONARY', shown]], compression);
  }
  const { tables } = writeTables(built, []);
  await expectFooters(name => tables[name].file);
});

test('a text chunk whose dictionary fills goes on in PLAIN pages', async () => {
  // 40 bytes hold the first text's dictionary entry (4 + 131 bytes) already: its page is
  // dictionary-encoded, the rest of the chunk PLAIN.
  const { tables } = writeTables(built, ['--dictionary-bytes', '40']);
  const bytes = await readFile(tables.TEXTS.file);
  const metadata = parquetMetadata(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const pages = metadata.row_groups[0].columns[1].meta_data.encoding_stats
    .map(stat => `${stat.page_type} ${stat.encoding} ${stat.count}`);
  assert.deepEqual(pages, ['DICTIONARY_PAGE PLAIN 1', 'DATA_PAGE RLE_DICTIONARY 1', 'DATA_PAGE PLAIN 1']);
  const [whole] = await rows(`SELECT count(*)::INTEGER AS n, count(DISTINCT S)::INTEGER AS d
                              FROM read_parquet(${quoted(tables.TEXTS.file)})`);
  assert.deepEqual(whole, { n: 9, d: 6 });
});

// Every comparison with every stored value, on row groups of 3 rows: DuckDB skips the row
// groups whose statistics rule a value out, so a bound that is wrong loses rows.
test("DuckDB's filtered queries on the file agree with a scan without statistics", async () => {
  const { tables } = writeTables(built, ['--row-group-rows', '3']);
  for (const name of ['NUMBERS', 'ZEROS', 'DAYS', 'MONEY', 'TEXTS', 'RANDOM']) {
    const file = quoted(tables[name].file);
    await rows(`CREATE OR REPLACE TABLE copied AS SELECT * FROM read_parquet(${file})`);
    const described = await rows('DESCRIBE copied');
    for (const { column_name: column, column_type: type } of described) {
      // Every value of the small tables; of the random one, 12 spread over its order.
      const values = (await rows(`SELECT DISTINCT "${column}" AS o, "${column}"::VARCHAR AS v FROM copied
                                  WHERE "${column}" IS NOT NULL ORDER BY o`)).map(row => row.v)
        .filter(value => !value.includes('\u0000'))
        .filter((_, i, all) => all.length <= 20 || i % Math.ceil(all.length / 12) === 0);
      for (const value of values) {
        const literal = `CAST('${value.replaceAll("'", "''")}' AS ${type})`;
        for (const op of ['<', '<=', '=', '>=', '>']) {
          const where = `WHERE "${column}" ${op} ${literal}`;
          const [fromFile] = await rows(`SELECT count(*)::INTEGER AS n FROM read_parquet(${file}) ${where}`);
          const [fromCopy] = await rows(`SELECT count(*)::INTEGER AS n FROM copied ${where}`);
          assert.equal(fromFile.n, fromCopy.n, `${name}: ${where}`);
        }
      }
    }
  }
});

test('row groups end at their row count or byte bound, data pages every 20,000 values', async () => {
  const groups = async options => {
    const { tables } = writeTables(built, options);
    const bytes = await readFile(tables.BULK.file);
    return parquetMetadata(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)).row_groups;
  };
  const pages = chunk => chunk.meta_data.encoding_stats.map(s => `${s.page_type} ${s.encoding} ${s.count}`);
  const [whole] = await groups([]);
  assert.deepEqual(pages(whole.columns[0]), ['DATA_PAGE PLAIN 3']);
  assert.deepEqual(pages(whole.columns[1]), ['DICTIONARY_PAGE PLAIN 1', 'DATA_PAGE RLE_DICTIONARY 3']);
  assert.deepEqual((await groups(['--row-group-rows', '10000'])).map(group => Number(group.num_rows)),
                   [10000, 10000, 10000, 10000, 5000]);
  // The notes alone take about 500 kB: a bound of 100 kB ends a row group every few batches.
  const bounded = await groups(['--row-group-bytes', '100000']);
  assert.ok(bounded.length >= 5, `${bounded.length} row groups`);
  assert.equal(bounded.reduce((rows, group) => rows + Number(group.num_rows), 0), 45000);
  for (const group of bounded)
    assert.ok(Number(group.total_byte_size) < 100000 + 64 * 1024, `${group.total_byte_size} bytes`);
});

test('DuckDB shows the end of the day as TIME 24:00:00 (the others hold its 86,400,000 ms)', async () => {
  const { tables } = writeTables(built, []);
  const [row] = await rows(`SELECT T::VARCHAR AS t FROM read_parquet(${quoted(tables.DAYS.file)})
                            WHERE T > TIME '23:59:59'`);
  assert.equal(row.t, '24:00:00');
});
