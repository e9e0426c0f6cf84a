// Starting cartulo-mcp over HTTP for a test: on a free loopback port, waiting until it answers.
'use strict';

const net = require('node:net');
const { spawn } = require('node:child_process');

// A loopback port that was free a moment ago: the kernel's pick for a listener closed at once.
async function freePort() {
  const listener = net.createServer();
  await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
  const { port } = listener.address();
  await new Promise((resolve) => listener.close(resolve));
  return port;
}

// `program` serving `db` over HTTP on a free loopback port with the further arguments `args`,
// once it answers there: its endpoint, what it wrote on standard error so far, and `stop`,
// which sends SIGTERM and gives the exit status (or the signal that ended it).
async function startHttp(program, db, args, env = {}) {
  const port = await freePort();
  const child = spawn(program, ['--db', db, '--http', `127.0.0.1:${port}`, ...args], {
    stdio: ['ignore', 'inherit', 'pipe'],
    env: { ...process.env, ...env },
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  const url = `http://127.0.0.1:${port}/mcp`;
  for (let attempt = 0; ; ++attempt) {
    try {
      await fetch(url); // any answer will do: the server is listening
      break;
    } catch (err) {
      if (attempt === 200 || child.exitCode !== null) {
        child.kill('SIGKILL');
        throw new Error(`${program} --http did not start: ${err.cause ?? err}\n${stderr}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  const stop = async () => {
    child.kill('SIGTERM');
    return exited;
  };
  return { url, stderr: () => stderr, stop };
}

module.exports = { freePort, startHttp };
