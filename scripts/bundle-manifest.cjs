// Writes the MCP bundle's manifest: packaging/mcpb-manifest.json with the version and the tool
// list that the program itself reports (initialize and tools/list on an empty database), so the
// manifest can never drift from what the bundled program serves.
//   node bundle-manifest.cjs <template> <cartulo-mcp> <manifest to write>
// CARTULO_NODE_DIR names the folder where scripts/install-deps.sh installed the npm packages.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const [templatePath, server, outPath] = process.argv.slice(2);
const sdk = createRequire(path.join(process.env.CARTULO_NODE_DIR, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cartulo-manifest-'));
  const transport = new StdioClientTransport({
    command: server,
    args: ['--db', path.join(dir, 'cartulo.db')],
    stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr.on('data', (d) => (stderr += d));
  fs.writeFileSync(path.join(dir, 'cartulo.db'), ''); // an empty file: the server migrates it
  const client = new Client({ name: 'cartulo-bundle-manifest', version: '1.0.0' });
  try {
    await client.connect(transport);
    const { version } = client.getServerVersion();
    const { tools } = await client.listTools();
    await client.close();

    // The version goes right after the name, as people read manifests; the tools at the end.
    const template = JSON.parse(fs.readFileSync(templatePath, 'utf8'));
    const entries = Object.entries(template).flatMap((e) => (e[0] === 'name' ? [e, ['version', version]] : [e]));
    entries.push(['tools', tools.map(({ name, description }) => ({ name, description }))]);
    fs.writeFileSync(outPath, JSON.stringify(Object.fromEntries(entries), null, 2) + '\n');
  } catch (err) {
    process.stderr.write(stderr);
    throw err;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(`bundle manifest: ${err.message}`);
  process.exit(1);
});
