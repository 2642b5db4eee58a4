// The route to Parquet that users of CSV exporters take: each CSV file turned into a Parquet
// file beside it by DuckDB, COPY (SELECT * FROM read_csv(...)) TO '....parquet', in one
// DuckDB instance (which runs each copy on its own threads), one file after the other. The
// DuckDB is the tests' (tests/parquet/readers, installed by scripts/bootstrap.sh).
//
//   node bench/csv_to_parquet.mjs FILE.csv...
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const readers = join(dirname(fileURLToPath(import.meta.url)), '..', 'tests', 'parquet', 'readers');
const { DuckDBInstance } = createRequire(join(readers, 'package.json'))('@duckdb/node-api');

const quoted = path => `'${path.replaceAll("'", "''")}'`;
const connection = await (await DuckDBInstance.create(':memory:')).connect();
for (const csv of process.argv.slice(2))
  await connection.run(`COPY (SELECT * FROM read_csv(${quoted(csv)})) TO ${quoted(csv.replace(/\.csv$/, '.parquet'))}`);
