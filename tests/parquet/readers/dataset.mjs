// Prints what DuckDB reads from several Parquet files taken as one dataset, as JSON
// {names, columns} (readers.mjs's form), for tests outside Node (the Python package's):
// the files must share a schema, and their rows come in the order of the files' names.
//
//   node dataset.mjs 'FOLDER/*.parquet' '{"COLUMN": "kind", ...}'
import { readDuckdb } from './readers.mjs';

const [files, kindsJson] = process.argv.slice(2);
process.stdout.write(JSON.stringify(await readDuckdb(files, JSON.parse(kindsJson))));
