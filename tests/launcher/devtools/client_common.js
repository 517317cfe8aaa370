// What both DevTools clients of this folder share: the check lines, bounded
// waits, the polled target list and the run of a client's main step.
'use strict';

const BOUND_MS = Number(process.env.BOUND_MS || 60000);

function report(name, ok, detail) {
  console.log(ok ? `PASS ${name}` : `FAIL ${name}: ${detail}`);
}

function check(name, ok, value) {
  report(name, ok, JSON.stringify(value));
}

function bounded(promise, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no ${what} within the bound`)), BOUND_MS);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The target list, polled until the server answers with one.
async function listTargets(CDP, host, port) {
  const end = Date.now() + BOUND_MS;
  for (;;) {
    try {
      const targets = await CDP.List({ host, port });
      if (targets.length) return targets;
    } catch (e) {
      if (Date.now() > end) throw e;
    }
    if (Date.now() > end) throw new Error('no target listed');
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Runs the client's main step; ends the process with 0 once it finished,
// 1 when it threw or got stuck on an answer that never comes.
function run(main) {
  setTimeout(() => {
    report('client', false, 'no end within the bound');
    process.exit(1);
  }, 4 * BOUND_MS);
  main().then(
    () => process.exit(0),
    (e) => {
      report('client', false, e.stack || String(e));
      process.exit(1);
    }
  );
}

module.exports = { BOUND_MS, report, check, bounded, listTargets, run };
