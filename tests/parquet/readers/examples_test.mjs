// Every example database of the tree (EXAMPLES, the build's examples folder) written to
// Parquet: each file is read by all three readers, and each reader's physical values equal
// what rbdump's TSV export of the same table shows, value for value.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { julianDay, UNIX_EPOCH_JULIAN_DAY } from './cases.mjs';
import { READERS, floatHex } from './readers.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'rbfilter-parquet-examples-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const KIND_OF_TYPE = { integer: 'int', real: 'float', double: 'double', date: 'date', time: 'time',
                       currency: 'decimal', text: 'text', note: 'text' };

// rbdump's column types of each table: `schema` prints "  NAME TYPE(WIDTH)" under each table.
function kindsOf(database) {
  const tables = {};
  let current;
  for (const line of execFileSync(process.env.RBDUMP, ['-q', 'schema', database], { encoding: 'utf8' }).split('\n')) {
    const column = line.match(/^\s+(\S+)\s+([a-z]+)/);
    if (column && current) tables[current][column[1]] = KIND_OF_TYPE[column[2]];
    else if (/^\S/.test(line)) tables[current = line.trim().split(/\s+/)[0]] = {};
  }
  return tables;
}

function unescapeTsv(field) {
  if (field === '\\N') return null;
  return field.replace(/\\(t|n|r|\\)/g, (_, c) => ({ t: '\t', n: '\n', r: '\r', '\\': '\\' }[c]));
}

// A value as rbdump's TSV shows it, in the readers' physical form.
function physical(kind, text) {
  if (text === null) return null;
  switch (kind) {
    case 'int': return Number(text);
    case 'float': return floatHex(Math.fround(Number(text)), 4);
    case 'double': return floatHex(Number(text), 8);
    case 'date': return julianDay(text) - UNIX_EPOCH_JULIAN_DAY;
    case 'time': {
      const [h, m, s] = text.split(':').map(Number);
      return ((h * 60 + m) * 60 + s) * 1000;
    }
    case 'decimal': return BigInt(text.replace('.', '')).toString();
    default: return text;
  }
}

function tsvColumns(file, kinds) {
  const [header, ...lines] = readFileSync(file, 'utf8').replace(/\n$/, '').split('\n');
  const names = header.split('\t').map(unescapeTsv);
  const columns = Object.fromEntries(names.map(name => [name, []]));
  for (const line of lines)
    line.split('\t').forEach((field, i) => columns[names[i]].push(physical(kinds[names[i]], unescapeTsv(field))));
  return { names, columns };
}

const examples = readdirSync(process.env.EXAMPLES)
  .filter(name => statSync(join(process.env.EXAMPLES, name)).isDirectory() && name !== 'CMakeFiles');

for (const example of examples) {
  test(`${example}: each reader reads what rbdump exports`, async () => {
    const database = join(process.env.EXAMPLES, example);
    const out = join(scratch, example);
    execFileSync('mkdir', ['-p', join(out, 'parquet'), join(out, 'tsv')]);
    const written = execFileSync(process.env.WRITE_TABLES, [database, join(out, 'parquet')], { encoding: 'utf8' })
      .trim().split('\n').map(line => JSON.parse(line));
    try {
      execFileSync(process.env.RBDUMP, ['-q', 'export', database, '-f', 'tsv', '-o', join(out, 'tsv') + '/'],
                   { stdio: 'ignore' });
    } catch (error) {
      assert.equal(error.status, 1, 'rbdump exports a damaged database with exit 1');
    }
    const kinds = kindsOf(database);
    assert.ok(written.length > 0);
    for (const line of written) {
      const expected = tsvColumns(join(out, 'tsv', `${line.table}.tsv`), kinds[line.table]);
      for (const [reader, read] of Object.entries(READERS)) {
        const got = await read(line.file, kinds[line.table]);
        assert.deepEqual(got, expected, `${reader}: ${example} ${line.table}`);
      }
    }
  });
}
