// The MCP bundle as a desktop host installs and starts it: scripts/make-bundle.sh packs it, the
// bundle tool unpacks it into an empty folder, the manifest's command line is filled in as a host
// does (${__dirname}, the person's database setting), and the official SDK client talks to the
// server started from there as an unprivileged user (nobody, when the test runs as root) on the
// demo vault. Also checks that the bundle carries every library beyond the C and C++ runtimes
// and nothing that names a folder of the build machine.
//   node bundle_test.cjs <source folder> <build folder> <cartulo-demo-vault>
// CARTULO_NODE_DIR names the folder where scripts/install-deps.sh installed the npm packages.
// Exit status 77 (skipped) only when it runs as root and cannot become nobody.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const [repo, build, demoVault] = process.argv.slice(2);
const nodeDir = process.env.CARTULO_NODE_DIR;
const sdk = createRequire(path.join(nodeDir, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');

const nobody = 65534;
const asRoot = process.getuid() === 0;
// What a host's system provides: the C library with its loader, and the C++ runtime.
const hostRuntime = /^(linux-vdso|ld-linux.*|libc|libm|libpthread|libdl|librt|libstdc\+\+|libgcc_s)\.so\b/;

class Skipped extends Error {}

function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
}

// A host's substitution: ${__dirname}, ${HOME}, ${/} and ${user_config.KEY}; anything else left
// over would reach the program as it stands, so it fails the test.
function substitute(value, vars) {
  return value.replace(/\$\{([^}]+)\}/g, (token, name) => {
    assert.ok(name in vars, `the manifest uses ${token}, which no host fills in`);
    return vars[name];
  });
}

function filesUnder(dir) {
  return fs.readdirSync(dir, { recursive: true }).map((f) => path.join(dir, f)).filter((f) => fs.statSync(f).isFile());
}

async function main(work) {
  const out = run(path.join(repo, 'scripts/make-bundle.sh'), [build, path.join(work, 'out')]);
  const bundle = out.trim().split('\n').pop();
  assert.match(path.basename(bundle), new RegExp(`^cartulo-tools-\\d+\\.\\d+\\.\\d+-linux-${process.arch}\\.mcpb$`));

  const installed = path.join(work, 'host', 'cartulo-tools');
  fs.mkdirSync(installed, { recursive: true });
  run(path.join(nodeDir, 'node_modules/.bin/mcpb'), ['unpack', bundle, installed]);
  const manifest = JSON.parse(fs.readFileSync(path.join(installed, 'manifest.json'), 'utf8'));

  for (const file of filesUnder(installed)) {
    const bytes = fs.readFileSync(file);
    for (const folder of [repo, build, path.dirname(path.dirname(nodeDir))]) {
      assert.ok(!bytes.includes(folder), `${path.relative(installed, file)} names ${folder}`);
    }
  }

  // The program's libraries are found inside the bundle, through its run path.
  const program = path.join(installed, manifest.server.entry_point);
  for (const line of run('ldd', [program]).split('\n')) {
    const m = line.match(/^\s*(\S+) => (\S+)/);
    if (!m || hostRuntime.test(m[1])) continue;
    assert.ok(m[2].startsWith(installed + '/'), `${m[1]} is not in the bundle: ${line.trim()}`);
  }

  // The person's vault: the demo vault, in a home folder of the user the host runs as.
  const home = path.join(work, 'home');
  fs.mkdirSync(home);
  const db = path.join(home, 'cartulo.db');
  run(demoVault, [db]);
  if (asRoot) {
    for (const f of [home, ...filesUnder(home)]) fs.chownSync(f, nobody, nobody);
  }

  const config = manifest.server.mcp_config;
  const platform = { ...config, ...(config.platform_overrides?.[process.platform] ?? {}) };
  const vars = { __dirname: installed, HOME: home, '/': '/', 'user_config.database': db };
  let command = substitute(platform.command, vars);
  let args = platform.args.map((a) => substitute(a, vars));
  if (asRoot) {
    const drop = ['--reuid', String(nobody), '--regid', String(nobody), '--clear-groups', '--'];
    if (spawnSync('setpriv', [...drop, 'true']).status !== 0) {
      throw new Skipped('running as root, and setpriv cannot switch to user nobody here');
    }
    [command, args] = ['setpriv', [...drop, command, ...args]];
  }

  const transport = new StdioClientTransport({ command, args, env: { HOME: home, PATH: '/usr/bin:/bin' }, stderr: 'pipe' });
  let stderr = '';
  transport.stderr.on('data', (d) => (stderr += d));
  const client = new Client({ name: 'cartulo-bundle-test', version: '1.0.0' });
  try {
    await client.connect(transport);
    const uid = fs.readFileSync(`/proc/${transport.pid}/status`, 'utf8').match(/^Uid:\s+(\d+)/m)[1];
    assert.equal(Number(uid), asRoot ? nobody : process.getuid(), 'the server runs as the unprivileged user');
    assert.deepEqual(client.getServerVersion(), { name: 'cartulo-mcp', version: manifest.version });

    const { tools } = await client.listTools();
    assert.equal(tools.length, 23);
    assert.deepEqual(manifest.tools, tools.map(({ name, description }) => ({ name, description })));

    const listing = await client.callTool({ name: 'list_documents', arguments: {} });
    assert.equal(listing.isError, false);
    assert.match(listing.content[0].text, /^Found 4 documents:/);
    assert.match(listing.content[0].text, /\*\*Energy invoice November 2024\*\*/);
  } catch (err) {
    process.stderr.write(stderr);
    throw err;
  } finally {
    await client.close();
  }
  console.log(`bundle: ${path.basename(bundle)} (${fs.statSync(bundle).size} bytes) served the demo vault` +
              ` from an empty folder as ${asRoot ? 'nobody' : 'this user'}`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'cartulo-bundle-'));
fs.chmodSync(work, 0o755);
main(work)
  .catch((err) => {
    if (err instanceof Skipped) console.log(`bundle: SKIPPED, ${err.message}`);
    else console.error(err);
    process.exitCode = err instanceof Skipped ? 77 : 1;
  })
  .finally(() => fs.rmSync(work, { recursive: true, force: true }));
