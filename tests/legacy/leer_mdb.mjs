// The independent reader of the cross-check: prints, as JSON, the password and every user
// table's rows of a Jet 4 file as the npm package mdb-reader reads them (dates as whole seconds
// since 1970, in UTC). Usage: node leer_mdb.mjs NODE_MODULES FILE PASSWORD
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [nodeModules, file, password] = process.argv.slice(2);
const { default: MDBReader } = await import(pathToFileURL(`${nodeModules}/mdb-reader/lib/node/index.js`));
const reader = new MDBReader(readFileSync(file), { password });
const tables = {};
for (const name of reader.getTableNames()) {
  const table = reader.getTable(name);
  tables[name] = {
    columns: table.getColumnNames(),
    rows: table.getData().map((row) =>
      table.getColumnNames().map((c) => (row[c] instanceof Date ? { fecha: Math.round(row[c].getTime() / 1000) } : row[c]))),
  };
}
process.stdout.write(JSON.stringify({ password: reader.getPassword(), tables }));
