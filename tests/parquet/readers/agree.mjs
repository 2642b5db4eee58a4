// Reads each Parquet file given with all three readers and checks that they accept it and
// read the same physical values, each column's kind taken from the file's own schema. For
// files whose stored values the test does not know (rbdump's exports of hostile databases).
// Prints one line per file that a reader rejects or reads otherwise, and ends with 1 if any.
//
//   node agree.mjs FILE...
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { parquetMetadata } from 'hyparquet';

import { READERS } from './readers.mjs';

// A column's kind, as readers.mjs takes it, from its physical and converted types.
function kindOf(element) {
  switch (element.type) {
    case 'INT32':
      return { DATE: 'date', TIME_MILLIS: 'time' }[element.converted_type] ?? 'int';
    case 'INT64': return element.converted_type === 'DECIMAL' ? 'decimal' : 'int';
    case 'FLOAT': return 'float';
    case 'DOUBLE': return 'double';
    case 'BYTE_ARRAY': return 'text';
  }
  throw new Error(`a column of type ${element.type}`);
}

async function check(file) {
  const bytes = await readFile(file);
  const metadata = parquetMetadata(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const kinds = Object.fromEntries(metadata.schema.slice(1).map(element => [element.name, kindOf(element)]));
  let first;
  for (const [reader, read] of Object.entries(READERS)) {
    const got = await read(file, kinds);
    if (first === undefined) first = { reader, got };
    else assert.deepEqual(got, first.got, `${reader} reads otherwise than ${first.reader}`);
  }
}

let failed = 0;
for (const file of process.argv.slice(2)) {
  try {
    await check(file);
  } catch (error) {
    ++failed;
    console.log(`${file}: ${String(error.message).split('\n')[0]}`);
  }
}
process.exit(failed ? 1 : 0);
