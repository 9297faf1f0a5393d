// The scene table (tests/scenes/table.txt) in the web edition's module under
// Node: every scene loaded as quivermesh-sim loads it, run for its steps,
// and its state hash printed as quivermesh-scene-table prints it, NAME HASH a
// line, for scripts/test-targets to compare with the native builds.
//
//   node web/test/scene-table.mjs MODULE.js [--kernel sse2|scalar|best] TABLE
import fs from 'node:fs';
import path from 'node:path';

import { loadQuivermesh } from './quivermesh.mjs';

const args = process.argv.slice(2);
const modulePath = args.shift();
let kernel = 'best';
if (args[0] === '--kernel') {
  args.shift();
  kernel = args.shift();
}
const table = args.shift();
if (!modulePath || !table || args.length || !['best', 'scalar', 'sse2'].includes(kernel)) {
  console.error('usage: node scene-table.mjs MODULE.js [--kernel sse2|scalar|best] TABLE');
  process.exit(2);
}
const q = await loadQuivermesh(path.resolve(modulePath));
const used = q.setKernel(kernel);
if (kernel !== 'best' && used !== kernel) {
  console.error(`scene-table: the module has no ${kernel} kernel`);
  process.exit(1);
}
console.error(`scene-table: kernel ${used}`);
const dir = path.dirname(path.resolve(table));
for (const line of fs.readFileSync(table, 'utf8').split('\n')) {
  if (!line.trim()) continue;
  const [name, steps] = line.trim().split(/\s+/);
  const w = q.world(642, 550);
  const st = w.loadText(fs.readFileSync(path.join(dir, `${name}.qmf`), 'utf8'));
  if (st !== 0) {
    console.error(`scene-table: cannot load ${name}.qmf (status ${st})`);
    process.exit(1);
  }
  w.step(Number(steps));
  console.log(`${name} ${w.stateHash()}`);
  w.free();
}
