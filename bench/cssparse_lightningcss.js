// The lightningcss side of the style-sheet benchmark. Started once by
// cssparse_bench with the folder lightningcss is installed in and the sheet's
// file; reads a count per line on standard input, transforms the sheet's bytes
// that many times and answers with the nanoseconds they took. The bytes are
// read once, so each run is lightningcss's own work: a full tree of the sheet,
// its rules and declarations merged, the sheet printed again.
'use strict';

const fs = require('fs');
const path = require('path');
const readline = require('readline');

const [depsDir, sheetFile] = process.argv.slice(2);
const { transform } = require(path.resolve(depsDir, 'node_modules', 'lightningcss'));
const code = fs.readFileSync(sheetFile);

function run() {
  // errorRecovery: the sheet's own properties and states are reported as
  // warnings and the rest is kept, as the other parsers go on past them.
  return transform({ filename: 'theme.css', code, minify: true, errorRecovery: true });
}

const first = run();
process.stdout.write(`ready ${code.length} ${first.code.length} ${first.warnings.length}\n`);

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const count = Number.parseInt(line, 10) || 1;
  const start = process.hrtime.bigint();
  let printed = 0;
  for (let i = 0; i < count; i++) printed += run().code.length;
  const took = process.hrtime.bigint() - start;
  process.stdout.write(`${took} ${printed}\n`);
});
