// The three independent readers, each turned to the physical values a column stores, so
// that a reader's own conversions (decimals to JavaScript numbers, days to Date) cannot hide
// or fake a difference: INT32 values (integers, days, milliseconds) as numbers, a FLOAT's or
// DOUBLE's bytes as hex ('NaN' for any NaN), a DECIMAL's unscaled integer as a decimal
// string, texts as strings, null as null.
//
//   READERS.duckdb|arrow|hyparquet(path, kinds) -> {names: [...], columns: {name: [...]}}
//   expectEveryReader(path, expected, where), keyValueMetadata(path)
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { DuckDBInstance } from '@duckdb/node-api';
import { tableFromIPC } from 'apache-arrow';
import { parquetMetadata, parquetReadObjects } from 'hyparquet';
import { compressors } from 'hyparquet-compressors';
import { readParquet } from 'parquet-wasm';

export function floatHex(value, bytes) {
  if (Number.isNaN(value)) return 'NaN';
  const view = new DataView(new ArrayBuffer(bytes));
  if (bytes === 4) view.setFloat32(0, value); else view.setFloat64(0, value);
  return Buffer.from(view.buffer).toString('hex');
}

// A reader's value of a column of `kind` in the common form.
function physical(kind, value) {
  if (value === null || value === undefined) return null;
  switch (kind) {
    case 'float': return floatHex(value, 4);
    case 'double': return floatHex(value, 8);
    case 'decimal': return BigInt(value).toString();
    default: return typeof value === 'bigint' ? Number(value) : value;
  }
}

let duckdb;
export async function duckdbConnection() {
  duckdb ??= await (await DuckDBInstance.create(':memory:')).connect();
  return duckdb;
}

export function quoted(path) {
  return `'${path.replaceAll("'", "''")}'`;
}

// DuckDB's values keep their physical form: a DATE its days, a TIME its microseconds, a
// DECIMAL its unscaled integer.
function fromDuckdb(kind, value) {
  if (value === null) return null;
  if (kind === 'date') return value.days;
  if (kind === 'time') {
    if (value.micros % 1000n !== 0n) throw new Error(`a TIME of ${value.micros} us is no ms`);
    return Number(value.micros / 1000n);
  }
  if (kind === 'decimal') return value.value.toString();
  return physical(kind, value);
}

export async function readDuckdb(path, kinds) {
  const connection = await duckdbConnection();
  const reader = await connection.runAndReadAll(`SELECT * FROM read_parquet(${quoted(path)})`);
  const names = reader.columnNames();
  const columns = Object.fromEntries(names.map(name => [name, []]));  // also with no rows
  reader.getColumns().forEach((values, i) => {
    columns[names[i]] = values.map(value => fromDuckdb(kinds[names[i]], value));
  });
  return { names, columns };
}

// Arrow's arrays as they hold the values: Date32 days, Time32 milliseconds, Decimal128 as
// four 32-bit words, lowest first.
function arrowValue(kind, data, i) {
  if (!data.getValid(i)) return null;
  const at = data.offset + i;
  if (kind === 'decimal') {
    const words = data.values.subarray(at * 4, at * 4 + 4);
    let unsigned = 0n;
    for (let w = 3; w >= 0; --w) unsigned = (unsigned << 32n) | BigInt(words[w]);
    return BigInt.asIntN(128, unsigned).toString();
  }
  if (kind === 'text') {
    const start = data.valueOffsets[at], end = data.valueOffsets[at + 1];
    return Buffer.from(data.values.subarray(start, end)).toString('utf8');
  }
  return physical(kind, data.values[at]);
}

export async function readArrow(path, kinds) {
  const table = tableFromIPC(readParquet(await readFile(path)).intoIPCStream());
  const names = table.schema.fields.map(field => field.name);
  const columns = {};
  for (const name of names) {
    columns[name] = [];
    for (const data of table.getChild(name).data)
      for (let i = 0; i < data.length; ++i) columns[name].push(arrowValue(kinds[name], data, i));
  }
  return { names, columns };
}

// hyparquet turns decimals into JavaScript numbers, which cannot hold every amount: the
// metadata it reads with has the decimal annotations taken off, so that it gives the
// unscaled INT64; days stay days through its date parser.
export async function readHyparquet(path, kinds) {
  const bytes = await readFile(path);
  const file = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const metadata = parquetMetadata(file);
  for (const element of metadata.schema) {
    if (element.converted_type === 'DECIMAL') {
      delete element.converted_type;
      delete element.logical_type;
    }
  }
  const rows = await parquetReadObjects({
    file, metadata, compressors, rowFormat: 'object', parsers: { dateFromDays: days => days },
  });
  const names = metadata.schema.slice(1).map(element => element.name);
  const columns = {};
  for (const name of names) columns[name] = rows.map(row => physical(kinds[name], row[name]));
  return { names, columns };
}

export const READERS = { duckdb: readDuckdb, arrow: readArrow, hyparquet: readHyparquet };

// Asserts that each reader reads `expected` ({names, kinds, columns}, as cases.mjs makes it)
// from `file`; `where` names the table in messages.
export async function expectEveryReader(file, expected, where) {
  for (const [reader, read] of Object.entries(READERS)) {
    const got = await read(file, expected.kinds);
    assert.deepEqual(got.names, expected.names, `${reader}: ${where}: column names`);
    for (const name of expected.names)
      assert.deepEqual(got.columns[name], expected.columns[name], `${reader}: ${where}.${name}`);
  }
}

// The footer's key-value metadata as DuckDB reads it: {key: value}.
export async function keyValueMetadata(file) {
  const connection = await duckdbConnection();
  const rows = (await connection.runAndReadAll(
    `SELECT key::VARCHAR AS k, value::VARCHAR AS v FROM parquet_kv_metadata(${quoted(file)})`)).getRowObjectsJson();
  return Object.fromEntries(rows.map(row => [row.k, row.v]));
}
