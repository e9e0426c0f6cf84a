// Starting cartulo-mcp over HTTP for a test: on a loopback port the kernel picks, waiting until
// it says where it listens.
'use strict';

const { spawn } = require('node:child_process');

// `program` serving `db` over HTTP on 127.0.0.1, port 0 (any free one), with the further
// arguments `args`, once it has said on standard error where it listens: its endpoint, what it
// wrote on standard error so far, and `stop`, which sends SIGTERM and gives the exit status (or
// the signal that ended it).
async function startHttp(program, db, args, env = {}) {
  const child = spawn(program, ['--db', db, '--http', '127.0.0.1:0', ...args], {
    stdio: ['ignore', 'inherit', 'pipe'],
    env: { ...process.env, ...env },
  });
  let stderr = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => fail('no "listening on" line within 20 s'), 20000);
    const fail = (why) => {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${program} --http did not start: ${why}\n${stderr}`));
    };
    child.stderr.on('data', (d) => {
      stderr += d;
      const listening = stderr.match(/listening on (http:\/\/127\.0\.0\.1:[1-9]\d*\/mcp)$/m);
      if (listening) {
        clearTimeout(timer);
        resolve(listening[1]);
      }
    });
    child.on('exit', (code, signal) => fail(`it ended with ${code ?? signal}`));
  });
  const stop = async () => {
    child.kill('SIGTERM');
    return exited;
  };
  return { url, stderr: () => stderr, stop };
}

module.exports = { startHttp };
