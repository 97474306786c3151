// Reads each fixture with mdb-reader and compares every value with what the
// writer was given (DIR/<name>.json beside DIR/<name>.mdb).
import MDBReader from "mdb-reader";
import { readFileSync, readdirSync } from "fs";
import { join } from "path";

const dir = process.argv[2];
let failures = 0;
const fail = (where, message) => {
  if (++failures <= 50) console.error(`${where}: ${message}`);
};

function same(column, expected, got) {
  if (expected === null) return got === null;
  switch (column[1]) {
    case "datetime":
      return got instanceof Date && got.getTime() === Math.round((expected.oleDate - 25569) * 86400 * 1000);
    case "ole":
      return Buffer.isBuffer(got) && got.toString("hex") === expected.hex;
    default:
      return Object.is(got, expected);
  }
}

for (const file of readdirSync(dir).filter((f) => f.endsWith(".json")).sort()) {
  const name = file.slice(0, -5);
  const expected = JSON.parse(readFileSync(join(dir, file), "utf8"));
  let reader;
  try {
    reader = new MDBReader(readFileSync(join(dir, name + ".mdb")));
  } catch (e) {
    fail(name, `cannot open: ${e.message}`);
    continue;
  }
  const names = reader.getTableNames();
  const want = expected.tables.map((t) => t.name);
  if (JSON.stringify([...names].sort()) !== JSON.stringify([...want].sort()))
    fail(name, `tables ${JSON.stringify(names)}, expected ${JSON.stringify(want)}`);
  for (const t of expected.tables) {
    const table = reader.getTable(t.name);
    const columns = table.getColumns().map((c) => [c.name, c.type]);
    if (JSON.stringify(columns) !== JSON.stringify(t.columns))
      fail(`${name}.${t.name}`, `columns ${JSON.stringify(columns)}, expected ${JSON.stringify(t.columns)}`);
    if (table.rowCount !== t.rows.length) fail(`${name}.${t.name}`, `row count ${table.rowCount}, expected ${t.rows.length}`);
    const rows = table.getData();
    if (rows.length !== t.rows.length) fail(`${name}.${t.name}`, `${rows.length} rows read, expected ${t.rows.length}`);
    for (let r = 0; r < Math.min(rows.length, t.rows.length); ++r) {
      t.columns.forEach((column, i) => {
        const got = rows[r][column[0]];
        if (!same(column, t.rows[r][i], got))
          fail(`${name}.${t.name} row ${r + 1} ${column[0]}`, `got ${JSON.stringify(got)}, expected ${JSON.stringify(t.rows[r][i])}`);
      });
    }
  }
  console.log(`${name}: checked`);
}
if (failures) {
  console.error(`${failures} differences`);
  process.exit(1);
}
