// The module's lab calls through the page's wrapper (web/site/module.js):
// the graphs' window over the recording, the sample under the pointer, the
// probes, the stopwatch and the lab's keys, the period table, the ruler
// following its masses, and each world's lab its own.
//
//   node web/test/lab-api.mjs MODULE.js EXAMPLES-FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';

const [modulePath, examples] = process.argv.slice(2).map((p) => path.resolve(p));
if (!modulePath || !examples) {
  console.error('usage: node lab-api.mjs MODULE.js EXAMPLES-FOLDER');
  process.exit(2);
}
globalThis.createQuivermesh = createRequire(import.meta.url)(modulePath);
const api = await import('../site/module.js');
const { AR_DRAW, AR_REFUSED, WF_GRAPHS, WF_HANDLED } = api;
const quivermesh = await api.loadModule();

const W = 642, H = 550;
const spring = new Uint8Array(fs.readFileSync(path.join(examples, 'spring.qmf')));
const code = (c) => c.charCodeAt(0);

// A world with the mass on a spring, its bob (mass 2) selected.
function springWorld() {
  const w = quivermesh.newWorld(W, H);
  w.openFile('spring.qmf', spring, false);
  w.pointerDown(321, H - 350, 1, false);
  w.pointerUp(321, H - 350, 1);
  assert.match(w.readout(), /^mass 2\n/);
  return w;
}

// n single steps ('.').
function steps(w, n) {
  for (let i = 0; i < n; i++)
    w.key(code('.'));
}

function rows(s) {
  const out = [];
  for (let r = 0; r < s.rows; r++)
    out.push(Array.from(s.data.subarray(r * s.width, (r + 1) * s.width)));
  return out;
}

test('the series is the samples of the window, every s-th of them counted back from the newest', () => {
  const w = springWorld();
  assert.equal(w.recording().count, 0);
  assert.equal(w.series(1, 1, 100, 1).rows, 0, 'a series before any sample');
  steps(w, 1000);
  const r = w.recording();
  assert.equal(r.every, 10);
  assert.equal(r.count, 101);
  assert.ok(Math.abs(r.spacing - 0.01) < 1e-12);
  assert.equal(r.oldest, 0);
  assert.equal(w.recordingLine(), 'Samples every 10 steps (0.01), 101 kept');

  const all = rows(w.series(r.newest, r.newest, 1000, 1));
  assert.equal(all.length, 101);
  all.forEach((row, i) => assert.equal(row[0], 10 * i, `row ${i}'s step`));
  assert.equal(all[100][1], r.newest);
  // A window of 0.25 from t 0.5 holds the samples from 0.25 to 0.5 alone.
  const win = rows(w.series(all[50][1], all[50][1] - all[25][1], 1000, 1));
  assert.deepEqual(win.map((x) => x[0]), all.slice(25, 51).map((x) => x[0]));
  // At most 7 rows of the 101: every 15th, the newest among them.
  const few = rows(w.series(r.newest, r.newest, 7, 1));
  assert.ok(few.length <= 7 && few.length >= 6, `${few.length} rows`);
  assert.equal(few[few.length - 1][0], 1000);
  for (let i = 1; i < few.length; i++)
    assert.equal(few[i][0] - few[i - 1][0], few[1][0] - few[0][0], 'the stride is not constant');
  // No probe: the probes' columns are NaN; the energies are the sample's.
  assert.ok(all.every((row) => row.slice(6).every(Number.isNaN)));
  const csv = new TextDecoder().decode(w.exportCsv()).trim().split('\n');
  assert.equal(csv.length, 102);
  const last = csv[101].split(',').map(Number);
  assert.deepEqual(all[100].slice(0, 6), last, 'the newest row is not the export\'s');
  w.free();
});

test('the sample under the pointer is the nearest in time, with its values as a line', () => {
  const w = springWorld();
  w.labKey(code('p'));
  steps(w, 200);
  const s = rows(w.series(1, 1, 1000, 1));
  const t3 = s[3][1], t4 = s[4][1];
  assert.equal(w.sampleAt(t3 + 0.4 * (t4 - t3)), 3);
  assert.equal(w.sampleAt(t3 + 0.6 * (t4 - t3)), 4);
  assert.equal(w.sampleAt(-5), 0);
  assert.equal(w.sampleAt(99), s.length - 1);
  const [step, time, K, S, G, E, y] = s[4];
  assert.equal(step, 40);
  const g = (v) => Number(v.toPrecision(6));
  const m = /^t (\S+)  K (\S+)  S (\S+)  G (\S+)  E (\S+)  y2 (\S+)$/.exec(w.sampleLine(4, 1));
  assert.ok(m, w.sampleLine(4, 1));
  assert.equal(m[1], time.toFixed(4));
  assert.deepEqual([m[2], m[3], m[4], m[5]].map(Number), [K, S, G, E].map(g));
  assert.equal(m[6], y.toFixed(3));
  assert.match(w.sampleLine(4, 4), /  speed2 \S+$/);
  assert.equal(w.sampleLine(999, 1), '');
  assert.equal(w.sampleAt(NaN), -1);
  w.free();
});

test('the lab\'s keys: g folds the graphs, p marks the selection, t and T the stopwatch', () => {
  const w = springWorld();
  assert.equal(w.labKey(code('g')), WF_HANDLED | WF_GRAPHS);
  assert.equal(w.labKey(code('p')), WF_HANDLED | AR_DRAW);
  assert.equal(w.probe(0), 2);
  const marks = w.probeMarks();
  assert.deepEqual([marks[0].mass, marks[0].x, marks[0].y], [2, 321, H - 350]);
  assert.ok(marks[0].radius > 0);
  assert.deepEqual(marks.slice(1).map((p) => p.mass), [-1, -1, -1]);
  assert.equal(w.labKey(code('p')), WF_HANDLED | AR_DRAW);
  assert.equal(w.probe(0), -1);
  assert.equal(w.labKey(code('t')), WF_HANDLED);
  assert.ok(w.stopwatchStarted());
  steps(w, 5);
  assert.equal(w.stopwatchLine(), 'Stopwatch 0.005 running');
  assert.equal(w.labKey(code('T')), WF_HANDLED);
  assert.equal(w.stopwatchLine(), 'Stopwatch 0.000 stopped');
  assert.equal(w.labKey(code('x')), 0);
  assert.equal(w.labKey(code(' ')), 0, 'a command key taken as the lab\'s');
  // Nothing selected: p says what to do.
  w.command(2);  // Select all
  w.pointerDown(50, 50, 1, false);
  w.pointerUp(50, 50, 1);
  assert.equal(w.labKey(code('p')) & AR_REFUSED, AR_REFUSED);
  assert.equal(w.message(), 'Select the masses to mark as probes');
  w.free();
});

test('the period table takes a probe\'s period, and shows and writes its rows', () => {
  const w = springWorld();
  assert.equal(w.tableAdd(0) & AR_REFUSED, AR_REFUSED);
  assert.equal(w.message(), 'Mark a probe to measure its period');
  w.toggleProbes();
  assert.equal(w.tableAdd(0) & AR_REFUSED, AR_REFUSED);
  assert.match(w.message(), /^No period yet/);
  assert.equal(w.periodLine(0), 'T: fewer than two crossings');
  w.key(code('*'));
  w.run(true);
  while (!/\(([3-9]|\d\d+) periods\)/.test(w.periodLine(0)))
    w.runFrame(50);
  w.run(false);
  assert.equal(w.tableAdd(0), AR_DRAW);
  assert.equal(w.tableSize(), 1);
  const row = w.tableRow(0);
  assert.equal(row.mass, 1);
  assert.equal(row.massIndex, 2);
  assert.ok(Math.abs(row.period - 2 * Math.PI) < 1e-6, `T ${row.period}`);
  assert.equal(row.periodSquared, row.period * row.period);
  assert.deepEqual([0, 1, 2, 3].map((c) => w.tableCell(0, c)),
    ['1', '1', row.period.toPrecision(6), Number(row.periodSquared.toPrecision(6)).toString()]);
  assert.equal(w.tableCell(0, 4), String(row.count));
  assert.equal(w.tableCell(5, 0), '');
  assert.equal(w.tableRow(5), null);
  const csv = w.tableCsv().split('\n');
  assert.equal(csv[0], 'mass,spring_constants,period,period_squared,spread,periods');
  assert.equal(Number(csv[1].split(',')[2]), row.period);
  w.tableClear();
  assert.equal(w.tableSize(), 0);
  w.free();
});

test('the ruler snaps to masses, follows them as they move, and changes nothing', () => {
  const w = springWorld();
  const before = w.dataFile();
  assert.equal(w.ruler().shown, false);
  // A message of the last command goes with the first measure, as with
  // any other press.
  w.saveFile('x');
  assert.equal(w.message(), 'Saved x.qmf');
  assert.equal(w.ruler().label, '');
  // Beside the fixed mass, to beside the bob.
  w.rulerBegin(325, H - 497, false);
  assert.equal(w.message(), '');
  w.rulerTo(318, H - 354, false);
  let r = w.ruler();
  assert.deepEqual([r.shown, r.x0, r.y0, r.x1, r.y1, r.mass0, r.mass1], [true, 321, H - 500, 321, H - 350, 1, 2]);
  assert.equal(r.length, 150);
  assert.equal(r.angle, -90);
  assert.equal(r.label, '150.0 px  -90.0°');
  assert.deepEqual(w.dataFile(), before, 'the ruler changed the structure');
  // The bob falls and the ruler's end with it.
  steps(w, 300);
  r = w.ruler();
  const bob = w.readout().split('\n')[1].split(/\s+/);
  assert.ok(Math.abs(r.y1 - (H - Number(bob[3]))) < 5e-4, `the ruler's end at ${r.y1}, the bob at y ${bob[3]}`);
  assert.ok(r.length < 150, `the ruler did not follow the bob: ${r.length}`);
  // Farther than a mouse's reach a finger still snaps.
  w.toggleProbes();
  const radius = w.probeMarks()[0].radius;
  w.toggleProbes();
  w.rulerBegin(321 + radius + 12, H - 500, false);
  assert.equal(w.ruler().mass0, -1);
  w.rulerBegin(321 + radius + 12, H - 500, true);
  assert.equal(w.ruler().mass0, 1);
  // Both ends on one mass: the second stays where it was put.
  w.rulerTo(322, H - 501, false);
  r = w.ruler();
  assert.equal(r.mass1, -1);
  assert.deepEqual([r.x1, r.y1], [322, H - 501]);
  w.rulerClear();
  assert.equal(w.ruler().shown, false);
  w.free();
});

test('each world keeps a lab of its own', () => {
  const a = springWorld(), b = springWorld();
  a.toggleProbes();
  a.stopwatchToggle();
  steps(a, 30);
  assert.equal(a.recording().count, 4);
  assert.equal(b.recording().count, 0);
  assert.equal(b.probe(0), -1);
  assert.equal(b.stopwatchLine(), 'Stopwatch 0.000 stopped');
  b.rulerBegin(10, 10, false);
  assert.equal(a.ruler().shown, false);
  a.free();
  steps(b, 10);
  assert.equal(b.recording().count, 2);
  b.free();
});
