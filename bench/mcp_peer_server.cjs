// The benchmark's baseline: a stdio MCP server built on the official TypeScript SDK that
// offers the same "tools/list" answer as cartulo-mcp (read from the file named first).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const sdk = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));
const { Server } = sdk('@modelcontextprotocol/sdk/server/index.js');
const { StdioServerTransport } = sdk('@modelcontextprotocol/sdk/server/stdio.js');
const { ListToolsRequestSchema } = sdk('@modelcontextprotocol/sdk/types.js');

const toolsList = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const server = new Server({ name: 'peer', version: '1.0.0' }, { capabilities: { tools: {} } });
server.setRequestHandler(ListToolsRequestSchema, async () => toolsList);
server.connect(new StdioServerTransport());
