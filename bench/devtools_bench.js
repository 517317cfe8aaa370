// DevTools protocol throughput through one inspector: round trips of
// Runtime.evaluate per second, and console messages per second (from the
// call that logs them to their arrival as Runtime.consoleAPICalled events).
// bench/devtools_bench.sh runs it against the runtime's bridge and against
// node's own inspector, side by side.
//
//   node devtools_bench.js <modules folder> <port> [seconds]
//
// Prints one line: "<evaluations per second> <console messages per second>".
'use strict';

const path = require('path');
const [, , modules, portText, secondsText] = process.argv;
const CDP = require(path.join(modules, 'chrome-remote-interface'));
const port = Number(portText);
const seconds = Number(secondsText || 3);

async function target() {
  const end = Date.now() + 60000;
  for (;;) {
    try {
      const list = await CDP.List({ host: '127.0.0.1', port });
      if (list.length) return list[0].webSocketDebuggerUrl;
    } catch (e) {
      if (Date.now() > end) throw e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function main() {
  const client = await CDP({ host: '127.0.0.1', port, target: await target() });
  const { Runtime } = client;
  let received = 0;
  let wanted = 0;
  let done = null;
  Runtime.consoleAPICalled(() => {
    if (++received === wanted && done) done();
  });
  await Runtime.enable();
  // Warm: the engine compiles the expressions once.
  for (let i = 0; i < 200; ++i) await Runtime.evaluate({ expression: '1 + 1', returnByValue: true });

  let evaluations = 0;
  const start = process.hrtime.bigint();
  const stop = start + BigInt(seconds * 1e9);
  while (process.hrtime.bigint() < stop) {
    await Runtime.evaluate({ expression: '1 + 1', returnByValue: true });
    ++evaluations;
  }
  const evalRate = evaluations / (Number(process.hrtime.bigint() - start) / 1e9);

  const count = 20000;
  received = 0;
  wanted = count;
  const arrived = new Promise((resolve) => (done = resolve));
  const t0 = process.hrtime.bigint();
  await Runtime.evaluate({ expression: `for (let i = 0; i < ${count}; ++i) console.log('message', i)` });
  await arrived;
  const consoleRate = count / (Number(process.hrtime.bigint() - t0) / 1e9);
  console.log(`${evalRate.toFixed(0)} ${consoleRate.toFixed(0)}`);
  await client.close();
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e.stack || String(e));
    process.exit(1);
  }
);
