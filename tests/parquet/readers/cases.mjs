// The databases the Parquet tests write, as rbmake descriptions, and what a Parquet file
// must hold for each stored cell, reasoned from the stored value alone: integers as they
// are, a real's float32 and a double's float64 bytes, days since 1970-01-01 (null outside
// INT32 less the two days readers take for infinity), milliseconds of the day, the
// currency's unscaled whole number (digits past 14 read as 0, as the filter hands them
// over; an invalid amount is null), texts less their padding blanks (a null note is the
// empty note's marker: an empty text).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { floatHex, keyValueMetadata } from './readers.mjs';

export const UNIX_EPOCH_JULIAN_DAY = 2440588;
const INT32_MAX = 2147483647;

// Days since 1970-01-01 of a proleptic Gregorian date.
function daysFromCivil(year, month, day) {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

export function julianDay(stored) {
  if (typeof stored === 'number') return stored;
  const [year, month, day] = stored.split('-').map(Number);
  return daysFromCivil(year, month, day) + UNIX_EPOCH_JULIAN_DAY;
}

function unscaled(stored, decimals) {
  if (typeof stored === 'object') return null;  // a {hex} cell: the form of an invalid amount
  const negative = stored.startsWith('-');
  const [whole, fraction = ''] = stored.replace('-', '').split('.');
  let digits = (whole + fraction.padEnd(decimals, '0')).replace(/^0+(?=.)/, '');
  if (digits.length > 14) digits = digits.slice(0, 14) + '0'.repeat(digits.length - 14);
  return (negative && /[1-9]/.test(digits) ? '-' : '') + digits;
}

function real(stored, bytes) {
  const special = { nan: NaN, inf: Infinity, '-inf': -Infinity };
  const value = stored in special ? special[stored] : stored;
  return floatHex(bytes === 4 ? Math.fround(value) : value, bytes);
}

// The reader's kind of a column: how its values are compared.
export function kindOf(type, options = {}) {
  const kinds = { integer: 'int', real: 'float', double: 'double', date: 'date', time: 'time',
                  currency: 'decimal', text: 'text', note: 'text' };
  return type === 'date' && options.julianDays ? 'julian' : kinds[type];
}

export function expectedValue(kind, stored, options = {}) {
  if (stored === null) return null;
  switch (kind) {
    case 'int': return stored;
    case 'float': return real(stored, 4);
    case 'double': return real(stored, 8);
    case 'julian': return julianDay(stored);
    case 'date': {
      const days = julianDay(stored) - UNIX_EPOCH_JULIAN_DAY;
      return Math.abs(days) < INT32_MAX ? days : null;
    }
    case 'time': {
      const [h, m, s] = stored.split(':').map(Number);
      return ((h * 60 + m) * 60 + s) * 1000;
    }
    case 'decimal': return unscaled(stored, options.currencyDecimals ?? 2);
    case 'text': return stored.replace(/ +$/, '');
  }
  throw new Error('no kind ' + kind);
}

// A table from its columns' stored values, the shorter columns padded with nulls.
function table(name, columns) {
  const rows = Math.max(0, ...columns.map(column => column.values.length));
  return {
    name,
    columns: columns.map(({ name, type, length }) => (length ? { name, type, length } : { name, type })),
    records: Array.from({ length: rows }, (_, r) => columns.map(column => column.values[r] ?? null)),
    stored: columns,
  };
}

export const EVERY_CP437_CHARACTER = '\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u0009\u000a\u000b\u000c\u000d\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f !"#$%&\u0027()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\u005c]^_`abcdefghijklmnopqrstuvwxyz{|}~\u007f\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';

// A seeded generator (mulberry32): the same values on every run.
function generator(seed) {
  return () => {
    seed = (seed + 0x6D2B79F5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Columns of `rows` values, each value repeated for a run of 1 to 40 rows, one run in five null.
function randomColumns(rows, seed) {
  const random = generator(seed);
  const makers = {
    N: () => Math.floor(random() * 4294967295) - 2147483648,  // 2147483647 is the null marker
    S: () => 'w' + Math.floor(random() * 70),
    D: () => (random() < 0.05 ? 'nan' : (random() - 0.5) * 1e6),
    DAY: () => Math.floor(random() * 4000000) + 100000,
  };
  const types = { N: 'integer', S: 'text', D: 'double', DAY: 'date' };
  return Object.entries(makers).map(([name, make]) => {
    const values = [];
    while (values.length < rows) {
      const value = random() < 0.2 ? null : make();
      for (let run = 1 + Math.floor(random() * 40); run > 0 && values.length < rows; --run) values.push(value);
    }
    return { name, type: types[name], length: name === 'S' ? 4 : undefined, values };
  });
}

export const TABLES = [
  table('NUMBERS', [
    { name: 'N', type: 'integer', values: [-2147483648, 2147483646, 0, -1, null, 7, 7, 7] },
    { name: 'R', type: 'real',
      values: [0.1, -0.0, 0.0, 'nan', 'inf', '-inf', 1.401298464324817e-45, 3.4028234663852886e38,
               1.1754942106924411e-38, -1.5, null] },
    { name: 'D', type: 'double',
      values: [-0.0, 5e-324, 1.7976931348623157e308, 'nan', '-inf', 2.5, 1e-310, 0.0, -7, null,
               'inf'] },
  ]),
  // Zeros of either sign met first, where the bounds are zero; NaN alone has no bounds.
  table('ZEROS', [
    { name: 'MINF', type: 'real', values: [0.0, -0.0, 1.0] },
    { name: 'MIND', type: 'double', values: [0.0, -0.0, 5.0] },
    { name: 'MAXF', type: 'real', values: [-0.0, 0.0, -3.0] },
    { name: 'MAXD', type: 'double', values: [-0.0, 0.0, -3.0] },
    { name: 'NANS', type: 'double', values: ['nan', null, 'nan'] },
  ]),
  table('DAYS', [
    { name: 'D', type: 'date',
      values: [0, -5, '0001-01-01', '9999-12-31', julianDay('9999-12-31') + 1,
               -INT32_MAX + UNIX_EPOCH_JULIAN_DAY + 1, -INT32_MAX + UNIX_EPOCH_JULIAN_DAY,
               -INT32_MAX - 1, INT32_MAX - 1, '2024-02-29', null, '1970-01-01', '1969-12-31'] },
    { name: 'T', type: 'time',
      values: ['00:00:00', '24:00:00', '23:59:59', '12:00:01', null, '00:00:01'] },
  ]),
  table('MONEY', [
    { name: 'C', type: 'currency',
      values: ['12345678901.23', '-7.50', '0.00', '999999999999.99', '-999999999999.99',
               '1234567890123.45', '99999999999999.99', '-99999999999999.99', null, '-0.05',
               { hex: '0000000000000080' }, '0.01'] },
  ]),
  table('TEXTS', [
    { name: 'ID', type: 'integer', values: [1, 2, 3, 4, 5, 6, 7, 8, 9] },
    { name: 'S', type: 'text', length: 300,
      values: ['x'.repeat(120) + ' '.repeat(10) + 'y', ' '.repeat(128) + 'z', 'Zürich  ', '   ',
               null, 'a\u0000b', 'Zürich', 'Zürich', 'é'.repeat(140)] },
    { name: 'M', type: 'note',
      values: ['n'.repeat(125) + ' '.repeat(6) + 'm   ', 't'.repeat(128) + ' '.repeat(200), '',
               null, EVERY_CP437_CHARACTER, 'line1\nline2  ', '\u00ff'.repeat(100), 'zz', 'abc'] },
  ]),
  table('EMPTY', [
    { name: 'E', type: 'integer', values: [] },
    { name: 'S', type: 'text', length: 10, values: [] },
  ]),
  // Pages end every 20,000 values: definition levels and dictionary indices in long RLE
  // runs and in bit-packed runs of every length, across several pages of one chunk, one of
  // them all null.
  table('BULK', [
    { name: 'N', type: 'integer', values: Array.from({ length: 45000 }, (_, r) => (r % 7 === 3 ? null : r)) },
    { name: 'S', type: 'text', length: 8,
      values: Array.from({ length: 45000 }, (_, r) => (r % 1000 < 500 ? 'same' : r % 11 === 0 ? null : 'v' + (r % 300))) },
    { name: 'M', type: 'note', values: Array.from({ length: 45000 }, (_, r) => 'note ' + (r * 7919 % 45000)) },
    // A whole page of nulls between dictionary-encoded ones.
    { name: 'SPARSE', type: 'text', length: 8,
      values: Array.from({ length: 45000 }, (_, r) => (r < 100 || r >= 40000 ? 'p' + (r % 9) : null)) },
  ]),
  // Seeded random values in runs of every length, nulls among them: definition levels and
  // dictionary indices fall into RLE and bit-packed runs at every offset of a group of 8.
  table('RANDOM', randomColumns(6000, 20261231)),
  table('WIDE', Array.from({ length: 200 }, (_, c) => ({
    name: 'C' + c, type: c % 2 ? 'integer' : 'text', length: c % 2 ? undefined : 6,
    values: [0, 1, 2].map(r => (c % 2 ? r * 1000 + c : 'r' + r + 'c' + c)),
  }))),
];

// A table whose record chain leaves the file after its first record.
export const BROKEN = {
  name: 'BROKEN',
  columns: [{ name: 'N', type: 'integer' }],
  records: [{ cells: [10], link: 3000000000 }, [11]],
  stored: [{ name: 'N', type: 'integer', values: [10] }],
};

export function description(tables) {
  return {
    name: 'parquet',
    settings: { encoding: 'CP437', currencyDecimals: 2 },
    tables: tables.map(({ name, columns, records }) => ({ name, columns, records })),
  };
}

// The expected columns of a table: {names, kinds: {name: kind}, columns: {name: [...]}}.
export function expectedTable(stored, options = {}) {
  const result = { names: [], kinds: {}, columns: {} };
  for (const column of stored) {
    const kind = kindOf(column.type, options);
    result.names.push(column.name);
    result.kinds[column.name] = kind;
    // A note stored as null holds the empty note's marker: it reads as an empty text.
    const stored = column.type === 'note' ? column.values.map(value => value ?? '') : column.values;
    result.columns[column.name] = stored.map(value => expectedValue(kind, value, options));
  }
  const rows = Math.max(0, ...stored.map(column => column.values.length));
  for (const name of result.names)
    while (result.columns[name].length < rows) result.columns[name].push(null);
  return result;
}

// A scratch folder with the database of `tables` written by rbmake in it.
export function buildDatabase(tables) {
  const folder = mkdtempSync(join(tmpdir(), 'rbfilter-parquet-'));
  const descriptionFile = join(folder, 'description.json');
  // JSON.stringify writes -0 as 0: a marker takes its place and becomes -0.0 in the text.
  const marker = '@NEGATIVE_ZERO@';
  const text = JSON.stringify(description(tables),
                              (key, value) => (Object.is(value, -0) ? marker : value));
  writeFileSync(descriptionFile, text.replaceAll(`"${marker}"`, '-0.0'));
  execFileSync(process.env.RBMAKE, ['-q', descriptionFile, join(folder, 'db')]);
  return {
    folder,
    database: join(folder, 'db'),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

let outputs = 0;
// Writes every table of `built` into a new folder: {folder, tables: {name: line}}, a line
// per table as write_tables prints it.
export function writeTables(built, options = []) {
  const folder = join(built.folder, 'out' + ++outputs);
  execFileSync('mkdir', ['-p', folder]);
  const printed = execFileSync(process.env.WRITE_TABLES, [built.database, folder, ...options],
                               { encoding: 'utf8' });
  const tables = {};
  for (const line of printed.trim().split('\n')) {
    const parsed = JSON.parse(line);
    tables[parsed.table] = parsed;
  }
  return { folder, tables };
}

// Asserts the footers' key-value metadata of the NUMBERS and BROKEN tables' files (`fileOf`
// gives a table's file): the source, the table, the catalog's record count and the damage.
export async function expectFooters(fileOf) {
  assert.deepEqual(await keyValueMetadata(fileOf('NUMBERS')), {
    'rbfilter.source': 'PARQUET2.RBF', 'rbfilter.table': 'NUMBERS', 'rbfilter.catalog_records': '11' });
  const broken = await keyValueMetadata(fileOf('BROKEN'));
  assert.equal(broken['rbfilter.catalog_records'], '2');
  assert.match(broken['rbfilter.damage'],
               /PARQUET2\.RBF: table BROKEN: the record chain is damaged: only 1 of its 2 records could be exported/);
}
