// A DevTools protocol client (chrome-remote-interface) against a program
// started with break on start and the test application of this folder: the
// promises of evaluations settle while the application is idle, and a client
// that closes while an evaluation awaits a promise that never settles leaves
// a runtime that answers the next client.
//
//   node promise_client.js <modules folder> <port>
//
// Prints one line per check, "PASS <name>" or "FAIL <name>: <detail>", and
// ends with 0 once every check ran. Every wait has a bound.
'use strict';

const path = require('path');
const [, , modules, portText] = process.argv;
const CDP = require(path.join(modules, 'chrome-remote-interface'));

const { BOUND_MS, check, bounded, listTargets, run } = require('./client_common');

const host = '127.0.0.1';
const port = Number(portText);

// A client on the program's target, with the texts of its console messages.
async function attach() {
  const targets = await listTargets(CDP, host, port);
  const client = await bounded(CDP({ host, port, target: targets[0].webSocketDebuggerUrl }), 'attach');
  const logged = [];
  const waiters = [];
  client.Runtime.consoleAPICalled((p) => {
    logged.push(p.args.map((a) => a.value).join(' '));
    waiters.splice(0).forEach((w) => w());
  });
  // True once `text` was logged, false when it was not within the bound.
  const loggedText = (text) =>
    bounded(
      (async () => {
        while (!logged.includes(text)) await new Promise((r) => waiters.push(r));
      })(),
      text
    ).then(
      () => true,
      () => false
    );
  await client.Runtime.enable();
  return { client, logged, loggedText };
}

async function main() {
  const first = await attach();
  const { Runtime } = first.client;
  // Let the held load run; nothing in the application runs after it.
  await Runtime.runIfWaitingForDebugger();
  const end = Date.now() + BOUND_MS;
  let loaded = false;
  while (!loaded && Date.now() < end) {
    const r = await Runtime.evaluate({ expression: '!!(globalThis.app && app.loaded)', returnByValue: true });
    loaded = r.result.value === true;
  }
  check('the application runs', loaded, loaded);

  const awaited = await bounded(
    Runtime.evaluate({ expression: 'Promise.resolve(5).then((v) => v + 1)', awaitPromise: true, returnByValue: true }),
    'answer to the awaited evaluation'
  ).catch((e) => ({ error: e.message }));
  check('an awaited promise chain answers', awaited.result && awaited.result.value === 6, awaited);

  // No further message comes from the client: the callback must run on
  // the evaluation's own account.
  await Runtime.evaluate({ expression: 'Promise.resolve("queued").then((v) => console.log(v + " callback ran"))' });
  check('a queued promise callback runs in the idle application', await first.loggedText('queued callback ran'), first.logged);

  // The executor's line says the evaluation now awaits a promise that never
  // settles; the client closes with the answer still owed.
  const owed = Runtime.evaluate({
    expression: 'new Promise(function () { console.log("awaiting"); })',
    awaitPromise: true,
  });
  owed.catch(() => {});
  const awaiting = await first.loggedText('awaiting');
  await first.client.close();
  const second = await attach();
  const after = await bounded(
    second.client.Runtime.evaluate({ expression: 'app.add(20, 22)', returnByValue: true }),
    'answer to the next client'
  );
  check('a client closed during an await leaves a runtime that answers the next', awaiting && after.result.value === 42, {
    awaiting,
    result: after.result,
  });
  await second.client.close();
}

run(main);
