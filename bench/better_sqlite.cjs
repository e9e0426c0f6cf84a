// The benchmarks' plain statements in better-sqlite3: a vault's connection set up as the
// server sets up its own, and the arguments that bind a recorded statement's parameters.
'use strict';

const path = require('node:path');
const { createRequire } = require('node:module');

const npm = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));
const Database = npm('better-sqlite3');

function openVault(file, options = {}) {
  const db = new Database(file, options);
  db.pragma('cache_size = -16384');
  // The text without case and accents, as the search compares it.
  db.function('fold', { deterministic: true }, (text) =>
    text == null ? null : String(text).normalize('NFD').replace(/\p{Mn}/gu, '').toLowerCase());
  return db;
}

// Parameters ?1 to ?n are named ones to better-sqlite3, bound by an object; the C++ side's
// values beyond the statement's last parameter, which SQLite there ignores, are left out.
function bindings({ sql, params }) {
  const numbered = new Set([...sql.matchAll(/\?(\d+)/g)].map((m) => Number(m[1])));
  return numbered.size ? [Object.fromEntries([...numbered].map((n) => [n, params[n - 1]]))] : params;
}

module.exports = { openVault, bindings };
