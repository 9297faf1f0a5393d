// The core in WebAssembly follows the native build's fixed-step trajectory
// bit for bit: the same scene is run natively by quivermesh-sim and in the
// module, and the final state of every mass and the saved data file must be
// identical, with every spring kernel the module has.
//
//   node web/test/trajectory.mjs MODULE.js QUIVERMESH-SIM
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadQuivermesh } from './quivermesh.mjs';
import { SCENE_HEIGHT, SCENE_WIDTH, trajectoryScene } from './scene.mjs';

const [modulePath, simPath] = process.argv.slice(2).map((p) => path.resolve(p));
if (!modulePath || !simPath) {
  console.error('usage: node trajectory.mjs MODULE.js QUIVERMESH-SIM');
  process.exit(2);
}

const STEPS = 400;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-web-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// The native run: the saved file, and the state after the last step from
// the trace, whose %.17g reads back to the same doubles.
function nativeRun(text, name) {
  const input = path.join(scratch, `${name}.qmf`);
  const out = path.join(scratch, `${name}-native.qmf`);
  const trace = path.join(scratch, `${name}-native.csv`);
  fs.writeFileSync(input, text);
  execFileSync(simPath, ['--steps', String(STEPS), '--every', String(STEPS), '--width', String(SCENE_WIDTH),
                         '--height', String(SCENE_HEIGHT), '--out', out, '--trace', trace, input],
               { stdio: ['ignore', 'ignore', 'inherit'] });
  const rows = fs.readFileSync(trace, 'utf8').trim().split('\n').slice(1).map((l) => l.split(','));
  const first = rows.filter((r) => r[0] === '0').map((r) => r.slice(3).map(Number)).flat();
  const last = rows.filter((r) => r[0] === String(STEPS)).map((r) => r.slice(3).map(Number)).flat();
  return { bytes: fs.readFileSync(out), first: Float64Array.from(first), last: Float64Array.from(last) };
}

function bitsOf(values) {
  return Array.from(new BigUint64Array(values.buffer, values.byteOffset, values.length), (b) => b.toString(16));
}

const q = await loadQuivermesh(modulePath);
const kernels = ['scalar', 'sse2', 'best'];

for (const centreOfMass of [true, false]) {
  const name = centreOfMass ? 'with-centre-of-mass' : 'without-centre-of-mass';
  const text = trajectoryScene(centreOfMass);
  const native = nativeRun(text, name);

  test(`${name}: the native run moves every free mass`, () => {
    assert.equal(native.first.length, native.last.length);
    assert.ok(native.last.length >= 4 * 80, 'masses lost');
    let moved = 0;
    for (let i = 0; i < native.first.length; i += 4) moved += native.first[i] !== native.last[i] ? 1 : 0;
    assert.ok(moved >= 80, `only ${moved} masses moved`);
  });

  for (const kernel of kernels) {
    test(`${name}, kernel ${kernel}: ${STEPS} fixed steps end on the native state and bytes`, () => {
      const used = q.setKernel(kernel);
      if (kernel !== 'best') assert.equal(used, kernel, 'the module lacks this kernel');
      const w = q.world(SCENE_WIDTH, SCENE_HEIGHT);
      try {
        assert.equal(w.loadText(text), 0);
        assert.deepEqual(bitsOf(w.state()), bitsOf(native.first));
        w.step(STEPS);
        assert.deepEqual(bitsOf(w.state()), bitsOf(native.last));
        const bytes = w.saveBytes();
        assert.notEqual(bytes, null);
        assert.ok(Buffer.from(bytes).equals(native.bytes), 'the saved file differs from the native one');
      } finally {
        w.free();
      }
    });
  }
}
