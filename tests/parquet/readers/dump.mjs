// Prints what the three readers read from one Parquet file, as JSON, for tests outside
// Node (the Python package's): {"duckdb"|"arrow"|"hyparquet": {names, columns},
// "types": DuckDB's DESCRIBE types, "metadata": the footer's key-value metadata}.
//
//   node dump.mjs FILE '{"COLUMN": "kind", ...}'     (kinds as readers.mjs takes them)
import { READERS, duckdbConnection, keyValueMetadata, quoted } from './readers.mjs';

const [file, kindsJson] = process.argv.slice(2);
const kinds = JSON.parse(kindsJson);
const out = {};
for (const [name, read] of Object.entries(READERS)) out[name] = await read(file, kinds);
const connection = await duckdbConnection();
const rows = async sql => (await connection.runAndReadAll(sql)).getRowObjectsJson();
out.types = (await rows(`DESCRIBE SELECT * FROM read_parquet(${quoted(file)})`)).map(row => row.column_type);
out.metadata = await keyValueMetadata(file);
process.stdout.write(JSON.stringify(out));
