// The benchmarks' baseline: an MCP server built on the official TypeScript SDK.
//   node mcp_peer_server.cjs <tools.json>
//       over stdio, offering the same "tools/list" answer as cartulo-mcp (read from the file);
//   node mcp_peer_server.cjs --http <port> <vault> <calls.json>
//       over Streamable HTTP at http://127.0.0.1:<port>/mcp, a session per client as the SDK's
//       own examples keep them, answers as JSON. calls.json holds [{tool, arguments, statements:
//       [{sql, params}]}]: the plain statements a call of cartulo-mcp's tool was written from,
//       with those arguments. The peer offers each tool and answers a call with those arguments
//       by running its statements in better-sqlite3 on the vault (prepared once) and giving
//       their rows as JSON text.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { isDeepStrictEqual } = require('node:util');
const { randomUUID } = require('node:crypto');
const { createRequire } = require('node:module');

const sdk = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));
const { Server } = sdk('@modelcontextprotocol/sdk/server/index.js');
const { StdioServerTransport } = sdk('@modelcontextprotocol/sdk/server/stdio.js');
const { StreamableHTTPServerTransport } = sdk('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { CallToolRequestSchema, ListToolsRequestSchema, McpError, ErrorCode } = sdk('@modelcontextprotocol/sdk/types.js');

function serveStdio(toolsFile) {
  const toolsList = JSON.parse(fs.readFileSync(toolsFile, 'utf8'));
  const server = new Server({ name: 'peer', version: '1.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => toolsList);
  server.connect(new StdioServerTransport());
}

function serveHttp(port, vault, callsFile) {
  const { openVault, bindings } = require('./better_sqlite.cjs');
  const db = openVault(vault, { readonly: true });
  const calls = JSON.parse(fs.readFileSync(callsFile, 'utf8')).map((call) => ({
    ...call,
    statements: call.statements.map((st) => ({ prepared: db.prepare(st.sql).raw(), args: bindings(st) })),
  }));
  const tools = calls.map(({ tool }) => ({ name: tool, inputSchema: { type: 'object' } }));

  const newServer = () => {
    const server = new Server({ name: 'peer', version: '1.0.0' }, { capabilities: { tools: {} } });
    server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
    server.setRequestHandler(CallToolRequestSchema, async ({ params }) => {
      const call = calls.find((c) => c.tool === params.name && isDeepStrictEqual(c.arguments, params.arguments ?? {}));
      if (!call) throw new McpError(ErrorCode.InvalidParams, `no recorded call of ${params.name} with these arguments`);
      const rows = call.statements.map(({ prepared, args }) => prepared.all(...args));
      return { content: [{ type: 'text', text: JSON.stringify(rows) }] };
    });
    return server;
  };

  const sessions = new Map();
  const listener = http.createServer(async (req, res) => {
    const id = req.headers['mcp-session-id'];
    let transport = id === undefined ? undefined : sessions.get(id);
    if (id !== undefined && !transport) {
      res.writeHead(404).end();
      return;
    }
    if (!transport) {
      transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: true,
        onsessioninitialized: (sid) => sessions.set(sid, transport),
        onsessionclosed: (sid) => sessions.delete(sid),
      });
      await newServer().connect(transport);
    }
    await transport.handleRequest(req, res);
  });
  // With 64 clients a call waits seconds for the single thread; Node's default of 5 s for an
  // idle kept-alive connection would close connections whose next request is already queued.
  listener.keepAliveTimeout = 120_000;
  listener.headersTimeout = 121_000;
  listener.listen(port, '127.0.0.1', () => process.stderr.write(`peer listening on ${port}\n`));
}

const args = process.argv.slice(2);
if (args[0] === '--http') serveHttp(Number(args[1]), args[2], args[3]);
else serveStdio(args[0]);
