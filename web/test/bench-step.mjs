// The cost of one fixed animation step of the 100×100 benchmark grid in
// WebAssembly against the native build's single-thread step, measured in one
// run.  The grid is written by quivermesh-grid; the native figure is
// quivermesh-sim's time for N steps less its time for none (the load), on
// one thread.
// Speed is measured, not tested: the script reports and never fails on it.
//
//   node web/test/bench-step.mjs MODULE.js QUIVERMESH-SIM QUIVERMESH-GRID [STEPS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { loadQuivermesh } from './quivermesh.mjs';

const [modulePath, simPath, gridPath] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const steps = Number(process.argv[5] || 200);
if (!modulePath || !simPath || !gridPath || !(steps > 0)) {
  console.error('usage: node bench-step.mjs MODULE.js QUIVERMESH-SIM QUIVERMESH-GRID [STEPS]');
  process.exit(2);
}
const ROUNDS = 5;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-bench-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const gridFile = path.join(scratch, 'grid.qmf');
execFileSync(gridPath, ['100', '5', gridFile]);
// Fixed steps, so that both sides take the same number of force evaluations.
const text = fs.readFileSync(gridFile, 'utf8').replace(/^adpt .*$/m, 'adpt 0');
fs.writeFileSync(gridFile, text);

function seconds(run) {
  const t = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - t) / 1e9;
}

// The page steps on one thread: where the simulator can share a step among
// threads, it is held to one.
const oneThread = execFileSync(simPath, ['--help'], { encoding: 'utf8' }).includes('--threads') ? ['--threads', '1'] : [];

function nativeRun(n) {
  return seconds(() => execFileSync(simPath, [...oneThread, '--steps', String(n), gridFile], { stdio: 'ignore' }));
}

// The best of several rounds on each side: the least disturbed by the rest
// of the machine.
let native = Infinity;
for (let r = 0; r < ROUNDS; r++) native = Math.min(native, (nativeRun(steps) - nativeRun(0)) / steps);

const q = await loadQuivermesh(modulePath);
let wasm = Infinity;
let kernel = '';
for (let r = 0; r < ROUNDS; r++) {
  kernel = q.setKernel('best');
  const w = q.world(642, 550);
  if (w.loadText(text) !== 0) throw new Error('the grid did not load');
  w.step(5);  // the engine's tiers compile the hot loop first
  wasm = Math.min(wasm, seconds(() => w.step(steps)) / steps);
  w.free();
}

const ratio = wasm / native;
console.log(`100x100 grid, ${steps} fixed steps, best of ${ROUNDS}`);
console.log(`native step: ${(native * 1e3).toFixed(3)} ms (one thread)`);
console.log(`wasm step:   ${(wasm * 1e3).toFixed(3)} ms (kernel ${kernel})`);
console.log(`wasm/native: ${ratio.toFixed(2)} (target at most 2)`);
