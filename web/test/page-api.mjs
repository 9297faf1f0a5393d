// The module's entry points for the page, through the page's own wrapper
// (web/site/module.js): files with the X program's messages, the slider
// table, the gestures and undo, the keys and the run, and the rule of the
// copy the page keeps in the browser.
//
//   node web/test/page-api.mjs MODULE.js EXAMPLES-FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';

const [modulePath, examples] = process.argv.slice(2).map((p) => path.resolve(p));
if (!modulePath || !examples) {
  console.error('usage: node page-api.mjs MODULE.js EXAMPLES-FOLDER');
  process.exit(2);
}
globalThis.createQuivermesh = createRequire(import.meta.url)(modulePath);
const api = await import('../site/module.js');
const { AR_ALL, AR_DRAW, AR_REFUSED, AR_VALUES, WF_HANDLED, WF_HELP, KEY_DELETE, MODES } = api;
const quivermesh = await api.loadModule();
console.warn = () => {};  // the loads' warnings, expected below

const W = 642, H = 550;
// Each test starts on a world of its own, made by fresh(); the one before
// is freed.
let world = null;
const fresh = () => {
  if (world !== null)
    world.free();
  world = quivermesh.newWorld(W, H);
};
const bytes = (text) => new TextEncoder().encode(text);
const example = (name) => new Uint8Array(fs.readFileSync(path.join(examples, `${name}.qmf`)));
const counts = () => {
  const m = world.status().match(/masses (\d+)\s+springs (\d+)/);
  return [Number(m[1]), Number(m[2])];
};
const TAG = '#1.0 *** Quivermesh data file\n';

test('files: loads, inserts and refusals say what the X program says, under the file\'s own name', () => {
  const cases = [
    { name: 'bridge.qmf', data: example('bridge'), insert: false, flags: AR_ALL, message: 'Loaded bridge.qmf' },
    { name: 'bridge', data: example('bridge'), insert: true, flags: AR_ALL, message: 'Inserted bridge' },
    { name: 'notes.txt', data: bytes(TAG), insert: false, flags: AR_ALL, message: 'Loaded notes.txt' },
    { name: 'some/where/../x.qmf', data: bytes(TAG), insert: false, flags: AR_ALL, message: 'Loaded x.qmf' },
    { name: '~root.qmf', data: bytes(TAG), insert: false, flags: AR_ALL, message: 'Loaded _root.qmf' },
    { name: 'w.qmf', data: bytes(`${TAG}zzzz 1\n`), insert: false, flags: AR_ALL,
      message: 'Loaded w.qmf with 1 warning (see the browser console)' },
    { name: 'junk.qmf', data: bytes('hello\n'), insert: false, flags: AR_REFUSED,
      message: 'Cannot load junk.qmf: not a Quivermesh data file' },
    { name: 'empty.qmf', data: new Uint8Array(0), insert: true, flags: AR_REFUSED,
      message: 'Cannot insert empty.qmf: not a Quivermesh data file' },
    { name: '', data: bytes(TAG), insert: false, flags: AR_REFUSED, message: 'Cannot load: empty file name' },
  ];
  fresh();
  for (const c of cases) {
    const before = world.dataFile();
    const flags = world.openFile(c.name, c.data, c.insert);
    assert.equal(flags, c.flags, c.name);
    assert.equal(world.message(), c.message, c.name);
    if (flags & AR_REFUSED)
      assert.deepEqual(world.dataFile(), before, `${c.name}: a refused file changes nothing`);
  }
});

test('files: an insert adds to the structure; Save writes the same bytes under the given name', () => {
  fresh();
  world.openFile('bridge.qmf', example('bridge'), false);
  const [m, s] = counts();
  world.openFile('bridge.qmf', example('bridge'), true);
  assert.deepEqual(counts(), [2 * m, 2 * s]);
  const saved = world.saveFile('my structure');
  assert.equal(saved.name, 'my structure.qmf');
  assert.equal(world.message(), 'Saved my structure.qmf');
  assert.deepEqual(saved.bytes, world.dataFile());
});

// 4 M masses of a file that is nothing but the bare word: more than the
// module's memory holds.  The load fails as any other does and the module
// goes on: the structure, the undo steps and the browser's copy are as they
// were.
test('files: a file that needs more memory than the page has is refused and changes nothing', () => {
  const masses = 12000000;
  const pair = bytes(`${TAG}mass 1 10 10 0 0 1 1\nmass 2 20 20 0 0 1 1\n`);
  fresh();
  assert.equal(world.openFile('bridge.qmf', example('bridge'), false), AR_ALL);
  const bridge = world.dataFile();
  assert.equal(world.openFile('pair.qmf', pair, false), AR_ALL);
  // The bridge is live, with an undo step (the empty world) and a redo
  // step (the pair) around it, and counts as kept.
  assert.ok(world.undo() & AR_ALL);
  world.keepDone(0, true);
  const words = bytes(TAG + 'mass\n'.repeat(masses));
  for (const insert of [false, true]) {
    const verb = insert ? 'insert' : 'load';
    assert.equal(world.openFile('words.qmf', words, insert), AR_REFUSED, verb);
    assert.equal(world.message(), `Cannot ${verb} words.qmf: not enough memory for ${masses} masses`);
    assert.deepEqual(world.dataFile(), bridge, `a refused ${verb} changes nothing`);
    assert.ok(!world.keepDue(1e6, true), `a refused ${verb} leaves the browser's copy as it is`);
    assert.ok(world.canRedo(), `a refused ${verb} keeps the redo step`);
  }
  // The steps are those from before: redo, undo, undo.
  assert.ok(world.redo() & AR_ALL);
  assert.deepEqual(counts(), [2, 0]);
  assert.ok(world.undo() & AR_ALL);
  assert.deepEqual(world.dataFile(), bridge);
  assert.ok(world.undo() & AR_ALL);
  assert.deepEqual(counts(), [0, 0]);
  // The module still works: a file that fits loads.
  assert.equal(world.openFile('w.qmf', bytes(`${TAG}mass\nmass\n`), false), AR_ALL);
  assert.equal(world.message(), 'Loaded w.qmf with 1 warning (see the browser console)');
  assert.deepEqual(counts(), [2, 0]);
});

test('sliders: the table, the force labels, clamping and non-numbers', () => {
  fresh();
  assert.equal(world.sliderCount(), 11);
  assert.deepEqual([0, 1, 2, 3, 6, 7, 8, 9].map((i) => world.slider(i).label),
    ['Mass', 'Elasticity', 'Kspring', 'Kdamp', 'Viscosity', 'Stickiness', 'Time Step', 'Precision']);
  const labels = [['Gravity', 'Direction'], ['Magnitude', 'Damping'], ['Magnitude', 'Exponent'],
    ['Magnitude', 'Exponent']];
  for (let f = 0; f < 4; f++) {
    world.selectForce(f);
    assert.deepEqual([world.slider(4).label, world.slider(5).label], labels[f]);
  }
  world.selectForce(0);
  assert.equal(world.slider(5).min, -360);
  assert.equal(world.slider(5).max, 360);
  const cases = [
    [0, 1e12, 1e7, '10000000.00'], [0, -5, 0.01, '0.01'], [1, 0.5, 0.5, '0.500'],
    [8, 0.0123, 0.0123, '0.0123'], [5, 400, 360, '360.00'], [10, 0, 1, '1'],
  ];
  for (const [i, v, want, text] of cases) {
    assert.ok(world.setSlider(i, v) & AR_VALUES, `slider ${i} <- ${v} says the panel changed`);
    assert.equal(world.slider(i).value, want, `slider ${i} <- ${v}`);
    assert.equal(world.slider(i).text, text);
  }
  world.setSlider(0, NaN);
  world.setSlider(0, Infinity);
  assert.equal(world.slider(0).value, 0.01, 'no finite number changes nothing');
});

test('gestures, keys and undo: place, join, select all, delete, undo, redo', () => {
  fresh();
  world.setMode(MODES.mass);
  for (const [x, y] of [[100, 100], [200, 100]]) {
    world.pointerDown(x, y, 1, false);
    world.pointerUp(x, y, 1);
  }
  assert.deepEqual(counts(), [2, 0]);
  const s = world.scene();
  assert.equal(s[2], 2, 'two discs');
  const r = (s[11 + 2] - 1) / 2;
  assert.deepEqual([s[11], s[12]], [100 - r, 100 - r], 'the disc is centred on the press');
  world.setMode(MODES.spring);
  world.pointerDown(100, 100, 1, false);
  world.pointerMove(150, 110, 10);
  const o = world.overlay();
  assert.deepEqual([o[0], o[1], o[2], o[3], o[4]], [3, 100, 100, 150, 110], 'the rubber band shows');
  world.pointerUp(200, 100, 1);
  assert.deepEqual(counts(), [2, 1]);
  assert.equal(world.overlay()[0], 0);
  world.command(2);  // Select all
  assert.equal(world.key(KEY_DELETE), WF_HANDLED | AR_DRAW);
  assert.deepEqual(counts(), [0, 0]);
  assert.ok(world.key('Z'.charCodeAt(0) & 0x1f) & AR_ALL);
  assert.deepEqual(counts(), [2, 1]);
  assert.ok(world.redo() & AR_ALL);
  assert.deepEqual(counts(), [0, 0]);
  world.undo();
  world.undo();
  assert.deepEqual(counts(), [2, 0], 'the spring was one undo step');
});

test('keys and the run: help, Go!, the single step, the speed; Q is no command', () => {
  fresh();
  world.openFile('bridge.qmf', example('bridge'), false);
  assert.equal(world.key('?'.charCodeAt(0)), WF_HANDLED | WF_HELP);
  assert.equal(world.key('q'.charCodeAt(0)), 0);
  assert.equal(world.key('x'.charCodeAt(0)), 0);
  assert.match(world.status(), /x10 /);
  world.key('+'.charCodeAt(0));
  assert.match(world.status(), /x20 /);
  world.key('*'.charCodeAt(0));
  assert.match(world.status(), /^t 0\.000 /);
  world.key('.'.charCodeAt(0));
  assert.match(world.status(), /^t 0\.020 /, 'one step of the file\'s 0.02');
  world.key(' '.charCodeAt(0));
  assert.ok(world.running());
  assert.ok(world.runFrame(1) & AR_DRAW, 'unpaced, the first frame steps');
  world.key(' '.charCodeAt(0));
  assert.ok(!world.running());
  assert.equal(world.runFrame(1), 0, 'stopped, a frame steps nothing');
  assert.ok(world.undo() & AR_ALL, 'the run began with an undo step');
  assert.match(world.status(), /^t 0\.020 /);
});

test('the kept copy: due after a change, at most every interval, a failure waiting it out too', () => {
  fresh();
  const I = world.recoveryInterval();
  assert.equal(I, 30);
  assert.ok(!world.keepDue(0, false) && !world.keepDue(0, true), 'the empty world is due');
  world.openFile('bridge.qmf', example('bridge'), false);
  // The first change is due at once; a write that took is not due again.
  const cases = [
    // [now, atOnce, due, then the write took (true), failed (false) or none]
    [5, false, true, true],
    [6, false, false, null],
    ['change'],
    [6, false, false, null],
    [6, true, true, false],            // the way out waives the interval; the write failed
    [6 + I - 0.5, false, false, null], // the failure waits out the interval
    [6 + I, false, true, false],
    [6 + I, true, true, true],
    [6 + 3 * I, false, false, null],   // nothing changed since
    ['undo'],
    [6 + 3 * I, false, true, true],
  ];
  for (const [i, c] of cases.entries()) {
    if (c[0] === 'change') {
      world.openFile('b.qmf', example('bridge'), true);
      continue;
    }
    if (c[0] === 'undo') {
      world.undo();
      continue;
    }
    const [now, atOnce, due, took] = c;
    assert.equal(world.keepDue(now, atOnce), due, `case ${i}: due at ${now}${atOnce ? ' at once' : ''}`);
    if (took !== null)
      world.keepDone(now, took);
  }
});
