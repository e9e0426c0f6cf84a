// End-to-end checks of cartulo-mcp against real clients, over stdio and over HTTP.
//   node e2e_client.cjs sdk   <cartulo-mcp> <cartulo-demo-vault>  the official MCP TypeScript SDK (v1) through the handshake
//   node e2e_client.cjs sdk2  <cartulo-mcp> <cartulo-demo-vault>  the official SDK v2 client, probing and staying stateless
//   node e2e_client.cjs probe <cartulo-mcp>                       a raw client probing without request metadata, then initializing
//   node e2e_client.cjs http  <cartulo-mcp> <cartulo-demo-vault>  the SDK (v1) over HTTP: sessions, a bearer token, session end
//   node e2e_client.cjs http2 <cartulo-mcp> <cartulo-demo-vault>  the SDK v2 client over HTTP, stateless, on 10,000 documents
// CARTULO_NODE_DIR names the folder where scripts/install-deps.sh installed the npm packages;
// the SDK modes read their vault with the sqlite3 program.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const nodeHttp = require('node:http');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { createRequire } = require('node:module');
const { startHttp } = require('./http_server.cjs');

const [mode, server, demoVault] = process.argv.slice(2);
const sdk = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));

// An empty database file: the server migrates it at start-up.
function tempDatabase() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cartulo-e2e-'));
  const db = path.join(dir, 'cartulo.db');
  fs.writeFileSync(db, '');
  return { dir, db };
}

function sqlite(db, sql) {
  return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' });
}

// The demo vault and `count` documents more in its default vault (by default 260, so that the
// resource listing takes three pages), their import times tied in sevens; one of them has a
// recognised page.
function largeVault(dir, count = 260) {
  const db = path.join(dir, 'large.db');
  execFileSync(demoVault, [db], { stdio: ['ignore', 'ignore', 'inherit'] });
  sqlite(
    db,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
     INSERT INTO documents (doc_id, vault_id, filename, ext, relative_path, size, content_type, created_at,
                            modified_at, imported_at, status)
     SELECT 'e2e-' || i, 'default', 'scan' || i || '.pdf', 'pdf', 'scan.pdf', 1, 'application/pdf', 't', 't',
            strftime('%Y-%m-%dT%H:%M:%SZ', '2025-02-01', '+' || (i / 7) || ' hours'), 20 FROM n;
     INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)
     VALUES ('e2e-7', 1, 'Page one of scan 7', 0.9, 't');`,
  );
  return db;
}

// The default vault's live documents, newest import first, as resource URIs.
function expectedUris(db) {
  return sqlite(
    db,
    "SELECT doc_id FROM documents WHERE vault_id = 'default' AND deleted_at IS NULL ORDER BY imported_at DESC, rowid DESC",
  )
    .trim()
    .split('\n')
    .map((id) => `cartulo://documents/${id}`);
}

// Every page of resources/list through its cursors: the URIs in order, and each page's size.
// `firstPage` asks for the first page alone.
async function pageThrough(client, firstPage) {
  const uris = [];
  const sizes = [];
  let cursor;
  do {
    const page = await (cursor === undefined ? firstPage() : client.listResources({ cursor }));
    sizes.push(page.resources.length);
    for (const r of page.resources) {
      assert.equal(r.mimeType, 'text/markdown');
      assert.equal(r.size, undefined);
      uris.push(r.uri);
    }
    cursor = page.nextCursor;
  } while (cursor !== undefined);
  return { uris, sizes };
}

// What both eras' clients see of the resources; `notFound` checks the error of a missing one.
async function checkResources(client, db, firstPage, notFound) {
  const { resourceTemplates } = await client.listResourceTemplates();
  assert.deepEqual(
    resourceTemplates.map((t) => [t.uriTemplate, t.name, t.mimeType]),
    [
      ['cartulo://documents/{doc_id}', 'document', 'text/markdown'],
      ['cartulo://documents/{doc_id}/pages/{page_number}', 'document-page', 'text/plain'],
    ],
  );
  assert.equal(resourceTemplates[0].title, 'Document');

  const expected = expectedUris(db);
  assert.ok(expected.length > 250);
  const { uris, sizes } = await pageThrough(client, firstPage);
  assert.deepEqual(uris, expected, 'each live document once, newest import first');
  assert.deepEqual(sizes, [100, 100, expected.length - 200]);

  const uri = 'cartulo://documents/e2e-7';
  const read = await client.readResource({ uri });
  const tool = await client.callTool({ name: 'get_document', arguments: { doc_id: 'e2e-7' } });
  assert.deepEqual(read.contents, [{ uri, mimeType: 'text/markdown', text: tool.content[0].text }]);
  const page = await client.readResource({ uri: `${uri}/pages/1` });
  assert.deepEqual(page.contents, [{ uri: `${uri}/pages/1`, mimeType: 'text/plain', text: 'Page one of scan 7' }]);

  for (const missing of ['cartulo://documents/nope', `${uri}/pages/2`, `${uri}/`, 'file:///etc/passwd']) {
    await assert.rejects(client.readResource({ uri: missing }), (err) => notFound(err, missing));
  }
}

// Runs the server under a shell that records its own exit status once the client has closed
// its input; the status file's path.
function serverCommand(db, dir) {
  const status = path.join(dir, 'status');
  return { status, command: '/bin/sh', args: ['-c', '"$0" --db "$1"; echo $? > "$2"', server, db, status] };
}

// What the SDK (v1) client sees through the handshake, over either transport.
async function checkHandshakeClient(client, db, McpError) {
  assert.equal(client.getServerVersion().name, 'cartulo-mcp');

  const { tools } = await client.listTools();
  assert.equal(tools.length, 23);
  assert.equal(new Set(tools.map((t) => t.name)).size, 23);
  const search = tools.find((t) => t.name === 'search_documents');
  assert.deepEqual(search.inputSchema.required, ['query']);

  assert.deepEqual(await client.ping(), {});
  assert.deepEqual(client.getServerCapabilities(), { tools: {}, resources: {} });
  const listed = await client.callTool({ name: 'list_documents', arguments: {} });
  assert.equal(listed.content.length, 1, 'the text alone in this era');

  await checkResources(client, db, () => client.listResources(), (err, uri) => {
    assert.ok(err instanceof McpError, `not an McpError: ${err}`);
    assert.equal(err.code, -32002);
    assert.deepEqual(err.data, { uri });
    return true;
  });

  await assert.rejects(client.callTool({ name: 'get_document', arguments: { doc_id: 5 } }), (err) => {
    assert.ok(err instanceof McpError, `not an McpError: ${err}`);
    assert.equal(err.code, -32602);
    assert.match(err.message, /failed to deserialize parameters: invalid type: integer `5`, expected a string/);
    return true;
  });
}

async function withSdk(dir) {
  const db = largeVault(dir);
  const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');
  const { McpError } = sdk('@modelcontextprotocol/sdk/types.js');

  const { status, command, args } = serverCommand(db, dir);
  const transport = new StdioClientTransport({ command, args, stderr: 'inherit' });
  const client = new Client({ name: 'cartulo-e2e', version: '1.0.0' });
  await client.connect(transport);
  await checkHandshakeClient(client, db, McpError);

  await client.close();
  assert.equal(fs.readFileSync(status, 'utf8').trim(), '0', 'server exit status');
}

// The SDK v2 client as a dual-era host runs it: it probes with `server/discover` and, offered
// 2026-07-28, stays on the stateless revision with no handshake at all.
async function withSdk2(dir) {
  const db = largeVault(dir);
  const { Client, ResourceNotFoundError } = sdk('@modelcontextprotocol/client');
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
  assert.deepEqual(client.getServerCapabilities(), { tools: {}, resources: {} });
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

  // Without a cursor this client walks every page itself; the first alone is a plain request.
  const firstPage = () => client.request({ method: 'resources/list', params: {} });
  await checkResources(client, db, firstPage, (err, uri) => {
    assert.ok(err instanceof ResourceNotFoundError, `not a ResourceNotFoundError: ${err}`);
    assert.equal(err.code, -32602);
    assert.equal(err.uri, uri);
    return true;
  });
  assert.equal((await client.listResources()).resources.length, expectedUris(db).length);

  // The listing links each document it shows after its text, so that the host can open them.
  const listed = await client.callTool({ name: 'list_documents', arguments: {} });
  assert.equal(listed.content[0].type, 'text');
  assert.deepEqual(
    listed.content.slice(1).map((c) => [c.type, c.uri, c.mimeType]),
    expectedUris(db)
      .slice(0, 100)
      .map((uri) => ['resource_link', uri, 'text/markdown']),
  );

  await client.close();
  assert.equal(fs.readFileSync(status, 'utf8').trim(), '0', 'server exit status');
}

// A fetch for an SDK transport that notes the status and session header of every answer.
function recordingFetch(seen) {
  return async (input, init) => {
    const response = await fetch(input, init);
    seen.push({ method: init?.method ?? 'GET', status: response.status, session: response.headers.get('mcp-session-id') });
    return response;
  };
}

const initializeBody = {
  jsonrpc: '2.0',
  id: 1,
  method: 'initialize',
  params: { protocolVersion: '2025-03-26', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
};

// POST through `agent` (node:http), which a test can hold to one kept-alive connection; the
// status and the answer's text.
function postThrough(agent, url, body, headers) {
  return new Promise((resolve, reject) => {
    const request = nodeHttp.request(url, {
      method: 'POST',
      agent,
      headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream', ...headers },
    });
    request.on('error', reject);
    request.on('response', (response) => {
      let text = '';
      response.on('data', (d) => (text += d));
      response.on('end', () => resolve({ status: response.statusCode, text }));
    });
    request.end(JSON.stringify(body));
  });
}

function post(url, body, headers) {
  return fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream', ...headers },
    body: JSON.stringify(body),
  });
}

// The SDK (v1) as hosts that take a URL and a header run it: one session per client, the token
// in an Authorization header from a token file, two clients side by side, and the session ended
// by DELETE.
async function withSdkHttp(dir) {
  const db = largeVault(dir);
  const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
  const { StreamableHTTPClientTransport } = sdk('@modelcontextprotocol/sdk/client/streamableHttp.js');
  const { McpError } = sdk('@modelcontextprotocol/sdk/types.js');

  const token = crypto.randomBytes(32).toString('hex');
  const tokenFile = path.join(dir, 'token');
  fs.writeFileSync(tokenFile, `${token}\n`, { mode: 0o600 });
  const http = await startHttp(server, db, ['--token-file', tokenFile]);
  const auth = { Authorization: `Bearer ${token}` };
  try {
    const refused = await post(http.url, initializeBody, {});
    assert.equal(refused.status, 401, 'no token');
    assert.match(refused.headers.get('www-authenticate') ?? '', /^Bearer\b/);
    const wrong = await post(http.url, initializeBody, { Authorization: `Bearer ${token.replace(/.$/, (c) => (c === '0' ? '1' : '0'))}` });
    assert.equal(wrong.status, 401, 'a token one character off');
    // A refused request leaves its connection fit for the next one: clients keep them alive.
    const oneConnection = new nodeHttp.Agent({ keepAlive: true, maxSockets: 1 });
    assert.equal((await postThrough(oneConnection, http.url, initializeBody, {})).status, 401);
    const next = await postThrough(oneConnection, http.url, initializeBody, auth);
    assert.equal(next.status, 200, `the next request on that connection: ${next.text}`);
    oneConnection.destroy();

    const connect = async (name) => {
      const seen = [];
      const transport = new StreamableHTTPClientTransport(new URL(http.url), {
        requestInit: { headers: auth },
        fetch: recordingFetch(seen),
      });
      const client = new Client({ name, version: '1.0.0' });
      await client.connect(transport);
      return { client, transport, seen };
    };
    const first = await connect('cartulo-e2e-http');
    const { client, transport } = first;
    const session = transport.sessionId;
    assert.match(session ?? '', /^[\x21-\x7e]{22,}$/, 'a session identifier of visible ASCII, 128 bits or more');
    await checkHandshakeClient(client, db, McpError);
    // Requests were answered, the notification accepted with 202, and the client's offer of a
    // stream (GET) declined with 405: the server starts none.
    const expectedStatus = (s) => (s.method === 'GET' ? s.status === 405 : s.status === 200 || s.status === 202);
    assert.ok(first.seen.every(expectedStatus), JSON.stringify(first.seen));
    assert.ok(first.seen.some((s) => s.status === 202), 'notifications/initialized is accepted with 202');

    // A second client gets a session of its own; both are served side by side.
    const second = await connect('cartulo-e2e-http-2');
    assert.notEqual(second.transport.sessionId, session);
    const [a, b] = await Promise.all([
      client.callTool({ name: 'search_documents', arguments: { query: 'scan' } }),
      second.client.callTool({ name: 'search_documents', arguments: { query: 'scan' } }),
    ]);
    assert.deepEqual(a, b);
    // A session's identifier is no substitute for the token.
    const stolen = await post(http.url, { jsonrpc: '2.0', id: 9, method: 'ping' }, { 'Mcp-Session-Id': session });
    assert.equal(stolen.status, 401);

    // DELETE ends the session: its identifier is unknown from then on, the other lives on.
    await transport.terminateSession();
    const ended = await post(http.url, { jsonrpc: '2.0', id: 9, method: 'ping' }, { ...auth, 'Mcp-Session-Id': session });
    assert.equal(ended.status, 404, 'a request in an ended session');
    const missing = await post(http.url, { jsonrpc: '2.0', id: 9, method: 'ping' }, auth);
    assert.equal(missing.status, 400, 'a request without a session');
    assert.deepEqual(await second.client.ping(), {});
    await client.close();
    await second.client.close();
  } finally {
    const status = await http.stop();
    assert.equal(status, 0, `exit status after SIGTERM\n${http.stderr()}`);
  }
  assert.doesNotMatch(http.stderr(), new RegExp(token), 'the token never appears on standard error');
}

// The SDK v2 client over HTTP on a vault of 10,000 documents, the token from the environment:
// it stays on the stateless revision (no session is ever opened), and its listResources(),
// which walks every page itself, ends with the newest 1,000 documents; the older ones are still
// read by URI.
async function withSdk2Http(dir) {
  const db = largeVault(dir, 10000);
  const {
    Client,
    StreamableHTTPClientTransport,
    PROTOCOL_VERSION_META_KEY,
    CLIENT_INFO_META_KEY,
    CLIENT_CAPABILITIES_META_KEY,
  } = sdk('@modelcontextprotocol/client');

  const token = crypto.randomBytes(32).toString('hex');
  const http = await startHttp(server, db, [], { CARTULO_MCP_TOKEN: token });
  try {
    const seen = [];
    const transport = new StreamableHTTPClientTransport(new URL(http.url), {
      authProvider: { token: async () => token },
      fetch: recordingFetch(seen),
    });
    const client = new Client(
      { name: 'cartulo-e2e-http-stateless', version: '1.0.0' },
      { versionNegotiation: { mode: 'auto' } },
    );
    await client.connect(transport);
    assert.equal(client.getProtocolEra(), 'modern');
    assert.equal(client.getNegotiatedProtocolVersion(), '2026-07-28');
    assert.deepEqual(client.getServerCapabilities(), { tools: {}, resources: {} });

    const { tools } = await client.listTools();
    assert.equal(tools.length, 23);
    const tags = await client.callTool({ name: 'list_tags', arguments: {} });
    assert.equal(tags.isError, false);

    const expected = expectedUris(db);
    assert.ok(expected.length > 10000);
    const first = await client.request({ method: 'resources/list', params: {} });
    assert.equal(first.resources.length, 100);
    assert.equal(typeof first.nextCursor, 'string');
    const before = seen.length;
    const { resources } = await client.listResources();
    assert.deepEqual(
      resources.map((r) => r.uri),
      expected.slice(0, 1000),
      'the newest 1,000 live documents, newest import first',
    );
    assert.equal(seen.length - before, 10, 'ten pages');

    // The oldest document is past the listing, and still read by its URI and found by the tools.
    const oldest = expected.at(-1);
    const read = await client.readResource({ uri: oldest });
    assert.equal(read.contents[0].uri, oldest);
    const docId = oldest.slice('cartulo://documents/'.length);
    const got = await client.callTool({ name: 'get_document', arguments: { doc_id: docId } });
    assert.equal(got.isError, false);
    assert.equal(got.content[0].text, read.contents[0].text);

    await client.close();
    assert.ok(seen.length > 0);
    assert.deepEqual(
      seen.filter((s) => s.session !== null || s.status !== 200),
      [],
      'stateless: every answer 200, none opens a session',
    );

    // The revision has no initialize: 404 with -32601, and the server serves on.
    const meta = {
      [PROTOCOL_VERSION_META_KEY]: '2026-07-28',
      [CLIENT_INFO_META_KEY]: { name: 'raw', version: '1' },
      [CLIENT_CAPABILITIES_META_KEY]: {},
    };
    const authorized = { Authorization: `Bearer ${token}` };
    const init = await post(
      http.url,
      { ...initializeBody, params: { ...initializeBody.params, _meta: meta } },
      { ...authorized, 'Mcp-Method': 'initialize' },
    );
    assert.equal(init.status, 404);
    assert.equal((await init.json()).error.code, -32601);
    const list = await post(http.url, { jsonrpc: '2.0', id: 2, method: 'tools/list', params: { _meta: meta } }, {
      ...authorized,
      'Mcp-Method': 'tools/list',
    });
    assert.equal(list.status, 200);
    assert.equal((await list.json()).result.tools.length, 23);
  } finally {
    const status = await http.stop();
    assert.equal(status, 0, `exit status after SIGTERM\n${http.stderr()}`);
  }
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
  assert.deepEqual(init.result.capabilities, { tools: {}, resources: {} });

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
    if (mode === 'sdk') await withSdk(dir);
    else if (mode === 'sdk2') await withSdk2(dir);
    else if (mode === 'probe') await probe(db);
    else if (mode === 'http') await withSdkHttp(dir);
    else if (mode === 'http2') await withSdk2Http(dir);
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
