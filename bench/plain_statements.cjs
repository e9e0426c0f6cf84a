// The plain statements of document_tools_bench in the SQLite that better-sqlite3 bundles, a
// newer one than the system's: reads the cases from the JSON file named first
// ([{label, statements: [{sql, params}]}]), runs each case's statements one after another for
// the rounds named second (after two warm-up rounds), and prints
// {"sqlite": version, "cases": [{label, median, p99}]} in microseconds. The vault is the
// third argument; its helper indexes are dropped in a transaction that is rolled back at the
// end, as the benchmark's own connection does.
'use strict';

const fs = require('node:fs');
const { openVault, bindings } = require('./better_sqlite.cjs');

const [casesFile, roundsText, vault] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const rounds = Number(roundsText);

const db = openVault(vault);
const version = db.prepare('SELECT sqlite_version() AS v').get().v;
db.exec('BEGIN');
for (const { name } of db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'mcp\\_idx\\_%' ESCAPE '\\'").all())
  db.exec(`DROP INDEX "${name}"`);

// Every row, every column, as the C++ side reads them.
function run(statement) {
  let cells = 0;
  for (const row of db.prepare(statement.sql).raw().iterate(...bindings(statement))) cells += row.length;
  return cells;
}

function quantile(samples, share) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

const out = [];
for (const c of cases) {
  const samples = [];
  for (let r = -2; r < rounds; ++r) {
    const start = process.hrtime.bigint();
    for (const statement of c.statements) run(statement);
    const us = Number(process.hrtime.bigint() - start) / 1000;
    if (r >= 0) samples.push(us);
  }
  out.push({ label: c.label, median: quantile(samples, 0.5), p99: quantile(samples, 0.99) });
}
db.exec('ROLLBACK');
db.close();
process.stdout.write(JSON.stringify({ sqlite: version, cases: out }) + '\n');
