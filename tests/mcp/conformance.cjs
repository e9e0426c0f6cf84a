// The official MCP conformance suite against cartulo-mcp over HTTP: its newest stable release
// and its newest pre-release, as tests/package.json pins them under the names below.
//   node conformance.cjs <cartulo-mcp> <cartulo-demo-vault>
// CARTULO_NODE_DIR names the folder where scripts/install-deps.sh installed the npm packages;
// the suite needs Node 22, which runs this. The server serves a demo vault with --no-auth (the
// suite sends no token) on a free loopback port. Every server scenario of each suite runs,
// except the ones this server has nothing for (OUT_OF_SCOPE), once for each protocol revision it
// applies to: at the newest dated revision, where the server takes the initialize handshake,
// and at 2026-07-28, which is stateless. A scenario a later suite adds runs too, and fails the
// run until it passes or is listed here. Exit status 1 when any run fails.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startHttp } = require('./http_server.cjs');

const SUITES = ['conformance-stable', 'conformance-next'];
const STATELESS = '2026-07-28';

// Scenarios that need what the suite's own reference server offers and this server does not:
// its test tools, resources and prompts, logging, completions, subscriptions, server-sent
// event streams, requests from the server to the client, and the optional extensions. Each
// entry is a prefix of scenario names and the reason; docs/testing.md lists them.
const OUT_OF_SCOPE = [
  ['tools-call-', "calls the suite's own test tools (test_simple_text and the like)"],
  ['json-schema-2020-12', "lists the suite's own test tool with a 2020-12 schema"],
  ['elicitation-', "calls the suite's own test tools, which ask the client for input"],
  ['input-required-result-', "calls the suite's own test tools, which ask the client for input"],
  ['resources-read-', "reads the suite's own test resources (test://static-text, test://static-binary)"],
  ['resources-templates-read', "reads the suite's own resource template (test://template/{id}/data)"],
  ['resources-subscribe', 'subscriptions: the server offers none'],
  ['resources-unsubscribe', 'subscriptions: the server offers none'],
  ['prompts-', 'prompts: the server offers none'],
  ['logging-set-level', 'logging: the server offers none'],
  ['completion-complete', 'completions: the server offers none'],
  ['server-sse-', "server-sent event streams: the server answers every request with JSON and starts no stream (GET is 405); the scenarios also call the suite's own test tools"],
  ['http-custom-header-server-validation', "calls the suite's own test tool whose parameters travel in Mcp-Param headers"],
  ['tasks-', 'the tasks extension: optional, and the server offers none'],
  ['sep-2640-skills-', 'the skills extension: optional, and the server offers none'],
];

// Single checks of scenarios that otherwise run, excused for the same reasons: the caching
// hints of prompts/list, and the stateless checks that call the suite's own diagnostic tools
// (test_missing_capability, test_streaming_elicitation, test_logging_tool).
const EXCUSED_CHECKS = [
  'caching:sep-2549-prompts-list-caching-hints',
  'server-stateless:sep-2575-server-rejects-undeclared-capability',
  'server-stateless:sep-2575-missing-capability-http-400',
  'server-stateless:sep-2575-http-server-no-independent-requests-on-stream',
  'server-stateless:sep-2575-server-no-log-without-loglevel',
];

const [server, demoVault] = process.argv.slice(2);
const nodeDir = process.env.CARTULO_NODE_DIR;
const cli = (suite) => path.join(nodeDir, 'node_modules', suite, 'dist', 'index.js');

function outOfScope(scenario) {
  return OUT_OF_SCOPE.find(([prefix]) => scenario.startsWith(prefix))?.[1];
}

// The suite's server scenarios, each with the revisions it applies to (or "extension").
// A listing this cannot read is an error, never a run of nothing.
function scenarios(suite) {
  const listing = execFileSync(process.execPath, [cli(suite), 'list', '--server'], { encoding: 'utf8' });
  const found = [...listing.matchAll(/^\s+- (\S+) \[([^\]]*)\]$/gm)].map(([, name, tags]) => ({ name, tags: tags.split(',') }));
  if (!found.some(({ name }) => name === 'server-initialize')) throw new Error(`unreadable scenario list of ${suite}:\n${listing}`);
  return found;
}

// One invocation of the suite: its exit status and everything it printed.
function runScenario(suite, url, scenario, revision, excused, outDir) {
  const args = [cli(suite), 'server', '--url', url, '--scenario', scenario, '-o', outDir];
  if (revision) args.push('--spec-version', revision);
  if (excused) args.push('--expected-failures', excused);
  return new Promise((resolve) => {
    const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code, signal) => resolve({ code: code ?? signal, output }));
  });
}

// Runs `tasks` (functions giving promises) with at most `width` at a time.
async function pool(tasks, width) {
  const results = [];
  let next = 0;
  const worker = async () => {
    while (next < tasks.length) {
      const i = next++;
      results[i] = await tasks[i]();
    }
  };
  await Promise.all(Array.from({ length: width }, worker));
  return results;
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cartulo-conformance-'));
  const db = path.join(dir, 'demo.db');
  execFileSync(demoVault, [db], { stdio: ['ignore', 'ignore', 'inherit'] });
  const excused = path.join(dir, 'excused.yml');
  fs.writeFileSync(excused, `server:\n${EXCUSED_CHECKS.map((c) => `  - ${c}\n`).join('')}`);
  const http = await startHttp(server, db, ['--no-auth']);
  let failed = 0;
  let passed = 0;
  try {
    const runs = [];
    for (const suite of SUITES) {
      const version = require(path.join(nodeDir, 'node_modules', suite, 'package.json')).version;
      const skipped = new Map();
      for (const { name, tags } of scenarios(suite)) {
        const reason = outOfScope(name);
        if (reason) {
          skipped.set(reason, [...(skipped.get(reason) ?? []), name]);
          continue;
        }
        const excuses = EXCUSED_CHECKS.some((c) => c.startsWith(`${name}:`)) ? excused : undefined;
        // The newest dated revision is the suite's default; a suite that knows the stateless
        // revision runs its scenarios there too.
        if (tags.some((t) => /^\d{4}-\d\d-\d\d$/.test(t) && t !== STATELESS))
          runs.push({ suite, version, name, revision: undefined, excuses });
        if (tags.includes(STATELESS)) runs.push({ suite, version, name, revision: STATELESS, excuses });
        if (tags.includes('extension')) runs.push({ suite, version, name, revision: undefined, excuses });
      }
      for (const [reason, names] of skipped) console.log(`out of scope in ${suite}@${version}: ${names.join(', ')}: ${reason}`);
    }
    const started = Date.now();
    const results = await pool(
      runs.map((run, i) => async () => {
        const t0 = Date.now();
        const out = path.join(dir, `results-${i}`);
        const result = await runScenario(run.suite, http.url, run.name, run.revision, run.excuses, out);
        const label = `${run.suite}@${run.version} ${run.name} at ${run.revision ?? 'the newest dated revision'}`;
        const ok = result.code === 0;
        console.log(`${ok ? 'pass' : 'FAIL'} ${label} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
        if (!ok) console.log(result.output);
        return ok;
      }),
      2,
    );
    passed = results.filter(Boolean).length;
    failed = results.length - passed;
    console.log(`conformance: ${runs.length} runs in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  } finally {
    const status = await http.stop();
    if (status !== 0) {
      console.log(`cartulo-mcp ended with ${status} after SIGTERM\n${http.stderr()}`);
      ++failed;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
