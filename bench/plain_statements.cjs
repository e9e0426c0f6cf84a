// The plain statements of document_tools_bench in the SQLite that better-sqlite3 bundles, a
// newer one than the system's: reads the cases from the JSON file named first
// ([{label, statements: [{sql, params}]}]), runs each case's statements one after another for
// the rounds named second (after two warm-up rounds), and prints
// {"sqlite": version, "cases": [{label, median, p99}]} in microseconds. The vault is the
// third argument; its helper indexes are dropped in a transaction that is rolled back at the
// end, as the benchmark's own connection does.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const npm = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));
const Database = npm('better-sqlite3');

const [casesFile, roundsText, vault] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const rounds = Number(roundsText);

const db = new Database(vault);
const version = db.prepare('SELECT sqlite_version() AS v').get().v;
db.pragma('cache_size = -16384');
// The text without case and accents, as the search compares it.
db.function('fold', { deterministic: true }, (text) =>
  text == null ? null : String(text).normalize('NFD').replace(/\p{Mn}/gu, '').toLowerCase());
db.exec('BEGIN');
for (const { name } of db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'mcp\\_idx\\_%' ESCAPE '\\'").all())
  db.exec(`DROP INDEX "${name}"`);

// Every row, every column, as the C++ side reads them. Parameters ?1 to ?n are named ones to
// better-sqlite3, bound by an object; the C++ side's values beyond the statement's last
// parameter, which SQLite there ignores, are left out.
function run({ sql, params }) {
  const numbered = new Set([...sql.matchAll(/\?(\d+)/g)].map((m) => Number(m[1])));
  const bound = numbered.size ? [Object.fromEntries([...numbered].map((n) => [n, params[n - 1]]))] : params;
  let cells = 0;
  for (const row of db.prepare(sql).raw().iterate(...bound)) cells += row.length;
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
