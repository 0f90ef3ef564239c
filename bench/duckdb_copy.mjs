// DuckDB's export of the same rows, for reference:
//   node bench/duckdb_copy.mjs csv|parquet ROWS OUTPUT_PATH
// Prints the seconds that the COPY statement alone took (opening DuckDB and
// loading the module are not counted). DUCKDB_THREADS, when set, caps
// DuckDB's worker threads; otherwise DuckDB uses its default (every core).
// @duckdb/node-api is taken from the readers' install under tests/readers.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const [format, rowsText, output] = process.argv.slice(2);
if (!['csv', 'parquet'].includes(format) || !/^\d+$/.test(rowsText ?? '') || !output) {
  console.error('usage: node duckdb_copy.mjs csv|parquet ROWS OUTPUT_PATH');
  process.exit(2);
}

const readers = createRequire(new URL('../tests/readers/package.json', import.meta.url));
const { DuckDBInstance } = await import(pathToFileURL(readers.resolve('@duckdb/node-api')).href);

const target = `'${output.replaceAll("'", "''")}'`;
const rows = BigInt(rowsText);
const statement =
  format === 'csv'
    ? `COPY (SELECT i AS id, 'ice hockey' AS sport, 'pizza' AS food FROM range(${rows}) t(i)) ` +
      `TO ${target} (FORMAT csv, HEADER false)`
    : `COPY (SELECT i::INTEGER AS id, 'ice hockey' AS sport, 'pizza' AS food FROM range(${rows}) t(i)) ` +
      `TO ${target} (FORMAT parquet, COMPRESSION snappy)`;

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
if (process.env.DUCKDB_THREADS) {
  await connection.run(`SET threads = ${Number.parseInt(process.env.DUCKDB_THREADS, 10)}`);
}
const threads = (await connection.runAndReadAll("SELECT current_setting('threads')")).getRows()[0][0];
process.stderr.write(`duckdb threads=${threads}\n`);

const start = process.hrtime.bigint();
await connection.run(statement);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(seconds.toFixed(6));
