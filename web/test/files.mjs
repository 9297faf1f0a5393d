// The data file in WebAssembly reads and writes the native build's bytes:
// every example, and a file of numbers that are hard to round, are loaded and
// saved by the module and by quivermesh-sim (no steps), and the saved files
// must be identical.  The module's numbers go through snprintf and strtod,
// the native build's through to_chars and from_chars.
//
//   node web/test/files.mjs MODULE.js QUIVERMESH-SIM EXAMPLES-FOLDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadQuivermesh } from './quivermesh.mjs';

const [modulePath, simPath, examples] = process.argv.slice(2).map((p) => path.resolve(p));
if (!modulePath || !simPath || !examples) {
  console.error('usage: node files.mjs MODULE.js QUIVERMESH-SIM EXAMPLES-FOLDER');
  process.exit(2);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-files-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

function nativeSave(text, name) {
  const input = path.join(scratch, `${name}.qmf`);
  const out = path.join(scratch, `${name}-native.qmf`);
  fs.writeFileSync(input, text);
  execFileSync(simPath, ['--steps', '0', '--out', out, input], { stdio: ['ignore', 'ignore', 'inherit'] });
  return fs.readFileSync(out);
}

// Numbers at the edges of the formats: denormals, the largest double, values
// whose digits run past what a double holds, negative zero, and values out
// of range that the reader leaves to its stream functions.
const hardNumbers = [
  '#1.0 *** Quivermesh data file',
  'cmas 0.1', 'elas 0.333333333333333314829616256247', 'kspr 1e-310', 'kdmp -0',
  'fixm 0', 'shws 1', 'cent -1',
  'frce 0 1 9.99999999999999955e-5 0', 'frce 1 0 5 2', 'frce 2 0 20 0', 'frce 3 0 10000 1',
  'visc 0', 'stck 0', 'step 0.025', 'prec 1', 'adpt 1', 'gsnp 20 0', 'wall 1 1 1 1',
  'mass 1 100.000000000000014 200.99999999999997 4.9406564584124654e-324 -2.2250738585072011e-308 2 0.5',
  'mass 2 0.1000000000000000055511151231257827 1e-310 1e300 -1e-300 -3 1',
  'mass 3 123456789.123456789 0.3 -0 0 1.7976931348623157e308 0.99999999999999999',
  'mass 4 +12.5 1e-400 0 0 1 1',
  'mass 5 33.3333333333333357018 44.4 0 0 0.75 0.125',
  'spng 1 1 2 1.5 0.25 0.100000000000000006',
  'spng 2 2 3 1e-320 3.3333333333333335 123456789012345678901234567890',
  'spng 3 3 5 8 0.4 2.4703282292062328e-324',
].join('\n') + '\n';

const q = await loadQuivermesh(modulePath);

function wasmSave(text) {
  const w = q.world(642, 550);
  try {
    assert.equal(w.loadText(text), 0, 'the module did not load the file');
    const bytes = w.saveBytes();
    assert.notEqual(bytes, null, 'the module did not save');
    return Buffer.from(bytes);
  } finally {
    w.free();
  }
}

const cases = fs.readdirSync(examples).filter((f) => f.endsWith('.qmf')).sort()
  .map((f) => [path.basename(f, '.qmf'), fs.readFileSync(path.join(examples, f), 'utf8')]);
cases.push(['hard-numbers', hardNumbers]);

test('there are examples to compare', () => assert.ok(cases.length >= 5));

for (const [name, text] of cases) {
  test(`${name}: the module saves the bytes quivermesh-sim saves`, () => {
    const native = nativeSave(text, name);
    const wasm = wasmSave(text);
    assert.equal(wasm.toString('utf8'), native.toString('utf8'));
    // And what it wrote reads back to the same bytes.
    assert.ok(wasmSave(wasm.toString('utf8')).equals(wasm), 'a second save differs from the first');
  });
}
