// A DevTools protocol client (chrome-remote-interface) against a program
// started with break on start and the test application of this folder.
//
//   node devtools_client.js <modules folder> <port> <app url> <held|all>
//
// "held" checks what works while break on start holds the load; "all" goes
// on: lets the application run, then breakpoints and uncaught exceptions.
//
// Prints one line per check, "PASS <name>" or "FAIL <name>: <detail>", and
// ends with 0 once every check ran. Every wait has a bound.
'use strict';

const path = require('path');
const [, , modules, portText, appUrl, phase] = process.argv;
const CDP = require(path.join(modules, 'chrome-remote-interface'));
const WebSocket = require(path.join(modules, 'ws'));

const { BOUND_MS, report, check, bounded, listTargets: listOf, run } = require('./client_common');

const host = '127.0.0.1';
const port = Number(portText);
const listTargets = () => listOf(CDP, host, port);

// What a WebSocket upgrade with these options gets: "open", an HTTP status,
// or the error that ended the connection.
function tryUpgrade(url, options) {
  return bounded(
    new Promise((resolve) => {
      const ws = new WebSocket(url, options);
      ws.on('open', () => {
        ws.close();
        resolve('open');
      });
      ws.on('unexpected-response', (req, res) => {
        resolve(`status ${res.statusCode}`);
        req.destroy();
      });
      ws.on('error', (e) => resolve(`error ${e.code || e.message}`));
    }),
    'upgrade answer'
  );
}

async function freshTargetUrl() {
  const targets = await listTargets();
  return targets[0].webSocketDebuggerUrl;
}

async function refusals() {
  const refused = (answer) => answer !== 'open';
  const cases = [
    ['refused: foreign origin', async () => [await freshTargetUrl(), { origin: 'http://example.com' }]],
    ['refused: foreign host', async () => [await freshTargetUrl(), { headers: { Host: `example.com:${port}` } }]],
    ['refused: path naming no listed target', async () => [`ws://${host}:${port}/not-a-target`, {}]],
    [
      'refused: target id of another program',
      async () => [`ws://${host}:${port}/00000000-0000-4000-8000-000000000000`, {}],
    ],
  ];
  for (const [name, make] of cases) {
    const [url, options] = await make();
    const answer = await tryUpgrade(url, options);
    check(name, refused(answer), answer);
  }
  // The front end's own origin is let in: the refusals above are the
  // origin's, host's and path's doing.
  const own = await tryUpgrade(await freshTargetUrl(), { origin: 'devtools://devtools' });
  check('accepted: front end origin', own === 'open', own);
}

async function main() {
  const targets = await listTargets();
  check(
    'targets listed',
    targets.length === 1 &&
      targets[0].type === 'node' &&
      targets[0].url === appUrl &&
      targets[0].webSocketDebuggerUrl === `ws://${host}:${port}/${targets[0].id}`,
    targets
  );

  await refusals();

  const client = await bounded(CDP({ host, port, target: await freshTargetUrl() }), 'attach');
  report('attached', true);
  const { Runtime, Debugger } = client;
  const consoleCalls = [];
  const exceptions = [];
  const waiters = [];
  const notify = () => waiters.splice(0).forEach((w) => w());
  Runtime.consoleAPICalled((p) => {
    consoleCalls.push(p);
    notify();
  });
  Runtime.exceptionThrown((p) => {
    exceptions.push(p);
    notify();
  });
  const until = (condition, what) =>
    bounded(
      (async () => {
        while (!condition()) await new Promise((r) => waiters.push(r));
      })(),
      what
    );

  await Runtime.enable();
  const value = async (expression) => {
    const r = await Runtime.evaluate({ expression, returnByValue: true });
    return r.exceptionDetails ? `threw ${r.exceptionDetails.text}` : r.result.value;
  };

  // Break on start: the application is held before it runs until the
  // client says run.
  const before = await value('typeof globalThis.app');
  check('break on start holds the load', before === 'undefined', before);
  const early = await value('1 + 2 * 3');
  check('Runtime.evaluate', early === 7, early);

  // Console messages: the framework's trace frames are stripped, the
  // caller's stays; a plain console call keeps its frame.
  await Runtime.evaluate({ expression: '(function trace() { drovana._trace("traced text"); })(); console.warn("plain text", 7)' });
  await until(() => consoleCalls.some((c) => c.type === 'warning'), 'console messages');
  const traced = consoleCalls.find((c) => c.args[0] && c.args[0].value === 'traced text');
  const names = traced ? traced.stackTrace.callFrames.map((f) => f.functionName) : [];
  check(
    'console message with the trace frames stripped',
    traced && traced.type === 'log' && names[0] === 'trace' && !names.some((n) => n.startsWith('drovana._')),
    names
  );
  const plain = consoleCalls.find((c) => c.type === 'warning');
  check(
    'console message with its arguments',
    plain.args.length === 2 && plain.args[0].value === 'plain text' && plain.args[1].value === 7,
    plain.args
  );

  if (phase === 'held') {
    await client.close();
    return;
  }
  // With the debugger on, the next statement pauses: once told to run,
  // that is the held load's first one. Resumed, the application runs.
  await Debugger.enable();
  const firstPause = bounded(Debugger.paused(), 'pause on the first statement');
  await Runtime.runIfWaitingForDebugger();
  const first = await firstPause;
  check('paused at the first statement', first.reason === 'Break on start', first.reason);
  await Debugger.resume();
  const end = Date.now() + BOUND_MS;
  let loaded = false;
  while (!loaded && Date.now() < end) loaded = (await value('!!(globalThis.app && app.loaded)')) === true;
  check('runs once the client says run', loaded, loaded);

  const sum = await value('app.add(2, 3)');
  check('Runtime.evaluate on the application', sum === 5, sum);

  // A breakpoint on the line of "step" in the application's "add".
  const bp = await Debugger.setBreakpointByUrl({ urlRegex: 'app\\.vadl\\.js$', lineNumber: 6 });
  const paused = bounded(Debugger.paused(), 'pause');
  const result = Runtime.evaluate({ expression: 'app.add(4, 5)', returnByValue: true });
  const pause = await paused;
  const frame = pause.callFrames[0];
  const local = await Debugger.evaluateOnCallFrame({ callFrameId: frame.callFrameId, expression: 'sum', returnByValue: true });
  check(
    'breakpoint hit',
    pause.hitBreakpoints.includes(bp.breakpointId) && frame.functionName === 'add' && local.result.value === 9,
    { hit: pause.hitBreakpoints, fn: frame.functionName, sum: local.result }
  );
  await Debugger.resume();
  const resumed = await bounded(result, 'evaluation after resume');
  check('resumed', resumed.result.value === 9, resumed.result);
  await Debugger.removeBreakpoint({ breakpointId: bp.breakpointId });

  // An exception nothing catches, thrown from a load's completion.
  await Runtime.evaluate({ expression: `app.fail(${JSON.stringify(appUrl)})` });
  await until(() => exceptions.length > 0, 'exception report');
  const details = exceptions[0].exceptionDetails;
  check(
    'uncaught exception reported',
    details.exception && /failed on purpose/.test(details.exception.description),
    details
  );

  await client.close();
}

run(main);
