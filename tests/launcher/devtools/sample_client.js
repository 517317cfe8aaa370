// A DevTools protocol client (chrome-remote-interface) against the sample
// application, as a developer debugs it: attach to the running program, set
// a breakpoint on the first statement of the guest book's "onSign" handler,
// and, once the user's click stops there, read what the user typed from the
// paused frame and let the run go on.
//
//   node sample_client.js <modules folder> <port> <form file>
//
// Prints "READY" once the breakpoint is set (the test then types and
// clicks), one line per check, "PASS <name>" or "FAIL <name>: <detail>",
// and ends with 0 once every check ran. Every wait has a bound.
'use strict';

const fs = require('fs');
const path = require('path');
const [, , modules, portText, formFile] = process.argv;
const CDP = require(path.join(modules, 'chrome-remote-interface'));

const { check, bounded, listTargets, run } = require('./client_common');

const host = '127.0.0.1';
const port = Number(portText);

async function main() {
  const targets = await listTargets(CDP, host, port);
  check('sample listed', targets.length === 1 && /sample\.vadl\.js$/.test(targets[0].url), targets);
  const client = await bounded(CDP({ host, port, target: targets[0].webSocketDebuggerUrl }), 'attach');
  const { Runtime, Debugger } = client;
  await Runtime.enable();
  await Debugger.enable();
  const alive = await Runtime.evaluate({ expression: 'typeof drovana._loadADL', returnByValue: true });
  check('Runtime.evaluate on the running sample', alive.result.value === 'function', alive.result);

  // The handler's first statement, found in the form's text (0-based).
  const lines = fs.readFileSync(formFile, 'utf8').split('\n');
  const at = lines.findIndex((l) => /^\s*onSign: function/.test(l)) + 1;
  const bp = await Debugger.setBreakpointByUrl({ urlRegex: 'forms/main\\.vfdl$', lineNumber: at });
  const paused = bounded(Debugger.paused(), 'pause in the handler');
  console.log('READY');

  const pause = await paused;
  const frame = pause.callFrames[0];
  const typed = await Debugger.evaluateOnCallFrame({
    callFrameId: frame.callFrameId,
    expression: "form.value('name')",
    returnByValue: true,
  });
  check(
    'the click stops in the handler',
    pause.hitBreakpoints.includes(bp.breakpointId) && frame.functionName === 'onSign',
    { hit: pause.hitBreakpoints, fn: frame.functionName }
  );
  check("the paused frame reads the form's value", typed.result.value === 'Grace', typed.result);
  await Debugger.removeBreakpoint({ breakpointId: bp.breakpointId });
  await Debugger.resume();
  await client.close();
}

run(main);
