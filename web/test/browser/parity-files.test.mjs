// Files cross between the page and the X program unchanged: what the page
// saves, the X program loads (Load File, the name typed on its file-name
// line) and saves again byte for byte; every example and files of awkward
// numbers load and save alike on both sides.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as t from 'node:test';

import { SPOTS, examplesDir, placeStructure, useSession } from './harness.mjs';
import { startXProgram } from './xprogram.mjs';

const session = useSession(t);
const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');

// The first line where two files differ, for a message that shows it.
function firstDifference(a, b) {
  const la = a.split('\n'), lb = b.split('\n');
  for (let i = 0; i < Math.max(la.length, lb.length); i++) {
    if (la[i] !== lb[i]) return `line ${i + 1}: ${JSON.stringify(la[i])} against ${JSON.stringify(lb[i])}`;
  }
  return 'none';
}

function assertSameBytes(got, want, what) {
  const g = Buffer.from(got).toString('latin1'), w = Buffer.from(want).toString('latin1');
  assert.ok(g === w, `${what}: the bytes differ, first at ${firstDifference(g, w)}`);
}

// Each file loaded in one X program session, then saved after each count
// of single steps of steps (0: saved as loaded): saved[file][save].  A file
// given as [file, ...more] is loaded and has the others inserted.
async function xRoundTrips(files, steps = [0]) {
  const p = await startXProgram();
  try {
    assert.equal(p.drawH, 550, 'the X program\'s default drawing area');
    const saved = [];
    for (const [i, entry] of files.entries()) {
      const [f, ...inserted] = [entry].flat();
      await p.load(f);
      for (const g of inserted) await p.insert(g);
      const mine = [];
      for (const [j, n] of steps.entries()) {
        await p.press(...Array(n).fill('period'));
        mine.push(await p.save(`saved-${i}-${j}`));
      }
      saved.push(mine);
    }
    await p.quit();
    return { saved, stderr: p.stderr() };
  } finally {
    await p.close();
  }
}

// The same with each file dropped on one page: the downloads.
async function pageRoundTrips(files, steps = [0]) {
  const q = await session.s.open();
  const saved = [];
  for (const entry of files) {
    const [f, ...inserted] = [entry].flat();
    const name = path.basename(f);
    await q.dropFile(f);
    await q.waitMessage((m) => m.startsWith(`Loaded ${name}`), `the page to load ${name}`);
    for (const g of inserted) {
      // Shift held: an insert.
      await q.dropFile(g, { shift: true });
      const other = path.basename(g);
      await q.waitMessage((m) => m.startsWith(`Inserted ${other}`), `the page to insert ${other}`);
    }
    const mine = [];
    for (const n of steps) {
      if (n > 0) {
        const before = await q.status();
        for (let k = 0; k < n; k++) await q.key('.');
        await q.waitFor(async () => (await q.status()) !== before, `the steps after ${name} to show`);
      }
      const d = await q.save();
      assert.equal(d.name, name, 'the download is named after the loaded file');
      mine.push(d.bytes);
    }
    saved.push(mine);
  }
  q.assertNoErrors();
  await q.close();
  return saved;
}

// Both at once (the X program and the page are separate processes): the X
// program's { saved, stderr } and the page's saves.
async function bothRoundTrips(files, steps) {
  const [x, web] = await Promise.allSettled([xRoundTrips(files, steps), pageRoundTrips(files, steps)]);
  for (const r of [x, web]) if (r.status === 'rejected') throw r.reason;
  return { x: x.value, web: web.value };
}

const fixedMass = '[data-toggle=fixed-mass]';
const force = (f) => `[data-force="${f}"] input[type=checkbox]`;

// Structures made in the page, each with what its saved file must hold (so
// that a panel change that did not reach the model is caught too).
const pageMade = [
  {
    name: 'a structure built with the mouse, centre of mass on, viscosity 2.5, the top wall off',
    make: async (q) => {
      await q.setSlider('kspring', 123.45);
      await placeStructure(q);
      await q.toggle(fixedMass, true);
      await q.mode('mass');
      await q.click(200, 300);
      await q.waitCounts(4, 2);
      await q.toggle(force(1), true);
      await q.setSlider('viscosity', 2.5);
      await q.toggle('[data-toggle=wall-top]', false);
    },
    holds: [/^kspr 123\.45$/m, /^fixm 1$/m, /^frce 1 1 /m, /^visc 2\.5$/m, /^wall 0 1 1 1$/m,
      /^mass 4 200 250 0 0 -1 1$/m],
  },
  {
    name: 'hard numbers typed into the number fields, and masses moved by gravity',
    make: async (q) => {
      await q.setSlider('mass', '1234567.89012345678');
      await q.setSlider('kdamp', '1.23456789012345e-310');
      await q.setSlider('viscosity', '-0');
      await q.setSlider('stickiness', '9999999.99999999');
      await q.setSlider('timestep', '0.000123456789012345');
      await q.setSlider('precision', '999.999999999999');
      await placeStructure(q);
      await q.toggle(force(0), true);
      await q.clickSelector('button[data-force-select="0"]');
      await q.setSlider('force1', '9.87654321098765e-3');
      await q.mode('edit');
      await q.action('select-all');
      // A throw gives the masses velocities with many digits.
      await q.drag(SPOTS[1].x, SPOTS[1].y, SPOTS[1].x + 37, SPOTS[1].y - 23, 3);
      const before = await q.status();
      for (let i = 0; i < 5; i++) await q.key('.');
      await q.waitFor(async () => (await q.status()) !== before, 'the single steps to show');
    },
    holds: [/^cmas 1234567\.89012$/m, /^kdmp 1\.23456789012e-310$/m, /^visc -0$/m, /^stck 10000000$/m,
      /^step 0\.000123456789012$/m, /^prec 1000$/m, /^frce 0 1 0\.00987654321099 /m,
      /^mass 1 (\S+ ){2}(?!0 )\S+ (?!0 )/m],
  },
];

t.test('files saved by the page load in the X program, which saves the same bytes', async () => {
  const files = [];
  for (const [i, c] of pageMade.entries()) {
    const q = await session.s.open();
    await c.make(q);
    const d = await q.save();
    q.assertNoErrors();
    await q.close();
    const text = d.bytes.toString('latin1');
    for (const re of c.holds) assert.match(text, re, `${c.name}: the saved file`);
    // As a user keeps the download: a .qmf file of its own.
    files.push(path.join(session.s.scratch, `page-made-${i}.qmf`));
    fs.writeFileSync(files[i], d.bytes);
  }
  const x = await xRoundTrips(files);
  assert.equal(x.stderr, '', 'the X program warned while loading the page\'s files');
  for (const [i, c] of pageMade.entries()) assertSameBytes(x.saved[i][0], fs.readFileSync(files[i]), c.name);
});

t.test('every example loaded and saved, then moved by five single steps and saved, in the X program and in the page: the same bytes', async () => {
  // blow-up.qmf runs into infinities, and its masses are removed.
  const files = fs.readdirSync(examplesDir).filter((n) => n.endsWith('.qmf')).sort()
    .map((n) => path.join(examplesDir, n)).concat([path.join(fixtures, 'blow-up.qmf')]);
  assert.ok(files.length > 1, 'no examples');
  const { x, web } = await bothRoundTrips(files, [0, 5]);
  assert.equal(x.stderr, '', 'the X program warned while loading the examples');
  for (const [i, f] of files.entries()) {
    const name = path.basename(f);
    assertSameBytes(web[i][0], x.saved[i][0], `${name} as loaded: the page against the X program`);
    assert.notDeepEqual(x.saved[i][1], x.saved[i][0], `${name}: the steps changed nothing`);
    assertSameBytes(web[i][1], x.saved[i][1], `${name} after five steps: the page against the X program`);
  }
});

t.test('hard numbers: the X program and the page write a file as they read it', async () => {
  // hard-numbers.qmf is as the writer writes (the least and the largest
  // doubles, subnormals, negative zero, every digit the fields keep), so a
  // round trip leaves it unchanged; odd-spellings.qmf is not (signs, hex,
  // overflow, underflow, infinities, not-a-number, long digit strings, a
  // number line that leaves the value before it), so both sides need only
  // agree.
  const canonical = path.join(fixtures, 'hard-numbers.qmf');
  const odd = path.join(fixtures, 'odd-spellings.qmf');
  // out-of-range.qmf holds values past the ends of the panel's ranges,
  // which both sides bring into range.
  const outside = path.join(fixtures, 'out-of-range.qmf');
  // odd-integers.qmf: identifiers and flags past an int, leading zeros, signs.
  const integers = path.join(fixtures, 'odd-integers.qmf');
  const { x, web } = await bothRoundTrips([canonical, odd, outside, integers]);
  assertSameBytes(x.saved[0][0], fs.readFileSync(canonical), 'hard-numbers.qmf saved by the X program');
  assertSameBytes(web[0][0], fs.readFileSync(canonical), 'hard-numbers.qmf saved by the page');
  assertSameBytes(web[1][0], x.saved[1][0], 'odd-spellings.qmf: the page against the X program');
  assertSameBytes(web[2][0], x.saved[2][0], 'out-of-range.qmf: the page against the X program');
  assert.match(web[2][0].toString('latin1'), /^cmas 10000000$/m, 'out-of-range.qmf: the mass brought into range');
  assertSameBytes(web[3][0], x.saved[3][0], 'odd-integers.qmf: the page against the X program');
});

t.test('files inserted into a loaded one (Insert File; a drop with Shift): the X program and the page save the same bytes', async () => {
  // The second and third files' masses join the first's and are numbered
  // after them; their parameter lines are passed over.
  const rounds = [
    [path.join(examplesDir, 'bridge.qmf'), path.join(examplesDir, 'pendulum.qmf'), path.join(fixtures, 'hard-numbers.qmf')],
    [path.join(fixtures, 'odd-integers.qmf'), path.join(fixtures, 'odd-integers.qmf')],
  ];
  const { x, web } = await bothRoundTrips(rounds);
  for (const [i, r] of rounds.entries()) {
    const name = r.map((f) => path.basename(f)).join(' + ');
    const counts = (b) => b.toString('latin1').split('\n').filter((l) => l.startsWith('mass ')).length;
    const alone = r.map((f) => counts(fs.readFileSync(f))).reduce((a, b) => a + b);
    assert.equal(counts(x.saved[i][0]), alone, `${name}: the X program's masses`);
    assertSameBytes(web[i][0], x.saved[i][0], `${name}: the page against the X program`);
  }
});

t.test('a load undone: both programs go back to the structure before it and save the same bytes', async () => {
  const first = path.join(examplesDir, 'bridge.qmf'), second = path.join(examplesDir, 'pendulum.qmf');
  const p = await startXProgram();
  let native, before;
  try {
    await p.load(first);
    before = await p.save('before');
    await p.load(second);
    await p.press('ctrl+z');
    native = await p.save('undone');
    await p.quit();
  } finally {
    await p.close();
  }
  const q = await session.s.open();
  await q.dropFile(first);
  await q.waitMessage((m) => m.startsWith('Loaded bridge.qmf'), 'the page to load bridge.qmf');
  await q.dropFile(second);
  await q.waitMessage((m) => m.startsWith('Loaded pendulum.qmf'), 'the page to load pendulum.qmf');
  await q.key('z', ['Control']);
  const web = (await q.save()).bytes;
  q.assertNoErrors();
  await q.close();
  assertSameBytes(native, before, 'the X program after the undo against before the second load');
  assertSameBytes(web, native, 'after the undo: the page against the X program');
});

// The C libraries differ on the sign of a "-nan" (glibc's scanf keeps it,
// the module's drops it); the reader gives it the text's sign itself.
t.test('a "-nan" in a file: the X program and the page write it alike', async () => {
  const file = path.join(fixtures, 'negative-nan.qmf');
  const { x, web } = await bothRoundTrips([file]);
  assertSameBytes(web[0][0], x.saved[0][0], 'negative-nan.qmf: the page against the X program');
});

// An adaptive step grows past the time step's range (to 4.5 from 0.5); the
// X program's panel brings the value back within it whenever it shows it,
// after every drawn step, and so does the page.
t.test('an adaptive step grown past the time step\'s range: the X program and the page save it alike', async () => {
  const file = path.join(fixtures, 'adaptive-growth.qmf');
  const { x, web } = await bothRoundTrips([file], [1]);
  assertSameBytes(web[0][0], x.saved[0][0], 'adaptive-growth.qmf after a step: the page against the X program');
});
