// End-to-end checks of cartulo-mcp against real clients over stdio.
//   node e2e_client.cjs sdk   <cartulo-mcp>  the official MCP TypeScript SDK (v1) through the handshake
//   node e2e_client.cjs sdk2  <cartulo-mcp>  the official SDK v2 client, probing and staying stateless
//   node e2e_client.cjs probe <cartulo-mcp>  a raw client probing without request metadata, then initializing
// CARTULO_NODE_DIR names the folder where scripts/install-deps.sh installed the npm packages.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { createRequire } = require('node:module');

const [mode, server] = process.argv.slice(2);
const sdk = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));

// An empty database file: the server migrates it at start-up.
function tempDatabase() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cartulo-e2e-'));
  const db = path.join(dir, 'cartulo.db');
  fs.writeFileSync(db, '');
  return { dir, db };
}

// Runs the server under a shell that records its own exit status once the client has closed
// its input; the status file's path.
function serverCommand(db, dir) {
  const status = path.join(dir, 'status');
  return { status, command: '/bin/sh', args: ['-c', '"$0" --db "$1"; echo $? > "$2"', server, db, status] };
}

async function withSdk(db, dir) {
  const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');
  const { McpError } = sdk('@modelcontextprotocol/sdk/types.js');

  const { status, command, args } = serverCommand(db, dir);
  const transport = new StdioClientTransport({ command, args, stderr: 'inherit' });
  const client = new Client({ name: 'cartulo-e2e', version: '1.0.0' });
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, 'cartulo-mcp');

  const { tools } = await client.listTools();
  assert.equal(tools.length, 23);
  assert.equal(new Set(tools.map((t) => t.name)).size, 23);
  const search = tools.find((t) => t.name === 'search_documents');
  assert.deepEqual(search.inputSchema.required, ['query']);

  assert.deepEqual(await client.ping(), {});

  await assert.rejects(client.callTool({ name: 'get_document', arguments: { doc_id: 5 } }), (err) => {
    assert.ok(err instanceof McpError, `not an McpError: ${err}`);
    assert.equal(err.code, -32602);
    assert.match(err.message, /failed to deserialize parameters: invalid type: integer `5`, expected a string/);
    return true;
  });

  await client.close();
  assert.equal(fs.readFileSync(status, 'utf8').trim(), '0', 'server exit status');
}

// The SDK v2 client as a dual-era host runs it: it probes with `server/discover` and, offered
// 2026-07-28, stays on the stateless revision with no handshake at all.
async function withSdk2(db, dir) {
  const { Client } = sdk('@modelcontextprotocol/client');
  const { StdioClientTransport } = sdk('@modelcontextprotocol/client/stdio');

  const { status, command, args } = serverCommand(db, dir);
  const transport = new StdioClientTransport({ command, args, stderr: 'inherit' });
  const client = new Client(
    { name: 'cartulo-e2e-stateless', version: '1.0.0' },
    { versionNegotiation: { mode: 'auto' } },
  );
  await client.connect(transport);
  assert.equal(client.getProtocolEra(), 'modern');
  assert.equal(client.getNegotiatedProtocolVersion(), '2026-07-28');
  assert.deepEqual(client.getServerVersion(), { name: 'cartulo-mcp', version: '0.1.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^Cartulo MCP server \u2014 manage your personal document vault\./);

  const { tools } = await client.listTools();
  assert.equal(tools.length, 23);
  const names = tools.map((t) => t.name);
  assert.deepEqual(names, [...names].sort(), 'tools in name order');
  const byName = Object.fromEntries(tools.map((t) => [t.name, t]));
  assert.deepEqual(byName.list_tags.annotations, { title: 'List tags', readOnlyHint: true, openWorldHint: false });
  assert.equal(byName.delete_tag.annotations.destructiveHint, true);
  assert.deepEqual(byName.search_documents.inputSchema.required, ['query']);

  const tags = await client.callTool({ name: 'list_tags', arguments: {} });
  assert.equal(tags.isError, false);
  assert.equal(tags.content.length, 1);
  assert.equal(tags.content[0].type, 'text');

  // Arguments that do not decode come back as the tool's own error, for the model to correct.
  const bad = await client.callTool({ name: 'get_document', arguments: { doc_id: 5 } });
  assert.equal(bad.isError, true);
  assert.deepEqual(bad.content, [
    { type: 'text', text: 'failed to deserialize parameters: invalid type: integer `5`, expected a string' },
  ]);

  await client.close();
  assert.equal(fs.readFileSync(status, 'utf8').trim(), '0', 'server exit status');
}

// A client that probes with a bare `server/discover`, carrying no request metadata, is refused
// as before and falls back to initialize.
async function probe(db) {
  const child = spawn(server, ['--db', db], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const send = (message) => child.stdin.write(JSON.stringify(message) + '\n');
  const next = async () => JSON.parse((await lines.next()).value);

  send({ jsonrpc: '2.0', id: 1, method: 'server/discover', params: {} });
  assert.deepEqual(await next(), { jsonrpc: '2.0', id: 1, error: { code: -32601, message: 'server/discover' } });

  send({
    jsonrpc: '2.0',
    id: 2,
    method: 'initialize',
    params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'probe', version: '1' } },
  });
  const init = await next();
  assert.equal(init.id, 2);
  assert.equal(init.result.protocolVersion, '2025-03-26');
  assert.deepEqual(init.result.capabilities, { tools: {} });

  send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  send({ jsonrpc: '2.0', id: 3, method: 'ping' });
  assert.deepEqual(await next(), { jsonrpc: '2.0', id: 3, result: {} });

  child.stdin.end();
  assert.equal(await exited, 0);
  assert.match(stderr, /^Cartulo MCP server running on STDIO$/m);
}

async function main() {
  const { dir, db } = tempDatabase();
  try {
    if (mode === 'sdk') await withSdk(db, dir);
    else if (mode === 'sdk2') await withSdk2(db, dir);
    else if (mode === 'probe') await probe(db);
    else throw new Error(`unknown mode ${mode}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().then(
  () => console.log(`${mode}: ok`),
  (err) => {
    console.error(err);
    process.exit(1);
  },
);
