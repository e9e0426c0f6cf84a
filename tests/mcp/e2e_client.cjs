// End-to-end checks of cartulo-mcp against real clients over stdio.
//   node e2e_client.cjs sdk   <cartulo-mcp>  the official MCP TypeScript SDK as the client
//   node e2e_client.cjs probe <cartulo-mcp>  a raw dual-era client probing before it initializes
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

async function withSdk(db, dir) {
  const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');
  const { McpError } = sdk('@modelcontextprotocol/sdk/types.js');

  // The shell records the server's own exit status once the client has closed its input.
  const status = path.join(dir, 'status');
  const transport = new StdioClientTransport({
    command: '/bin/sh',
    args: ['-c', '"$0" --db "$1"; echo $? > "$2"', server, db, status],
    stderr: 'inherit',
  });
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

// A client of a later protocol era asks `server/discover` first, then falls back to initialize.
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
