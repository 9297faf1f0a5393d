// Opening files: an example dropped on the page, dropped with Shift (an
// insert), chosen in the examples menu, named in the address; a file the
// reader refuses.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as t from 'node:test';

import { examplesDir, fileCounts, placeStructure, useSession } from './harness.mjs';

const session = useSession(t);

const examples = fs.readdirSync(examplesDir).filter((f) => f.endsWith('.qmf')).sort().map((f) => path.basename(f, '.qmf'));
const counts = (name) => fileCounts(fs.readFileSync(path.join(examplesDir, `${name}.qmf`), 'utf8'));

t.test('there are examples to open', () => assert.ok(examples.length >= 5));

t.test('each example dropped on the page loads: the status line counts its masses and springs', async () => {
  const q = await session.s.open();
  for (const name of examples) {
    const c = counts(name);
    await q.dropFile(path.join(examplesDir, `${name}.qmf`));
    await q.waitCounts(c.masses, c.springs);
    const m = await q.waitMessage((m) => m.startsWith('Loaded'), `a "Loaded" message for ${name}`);
    assert.ok(m.includes(name), `the message "${m}" does not name ${name}`);
    const pic = await q.picture();
    assert.ok(pic.inkIn(0, 0, pic.W - 1, pic.H - 1) > 0, `${name} draws nothing`);
  }
  // Save names the download after the file loaded last.
  const { name } = await q.save();
  assert.equal(name, `${examples[examples.length - 1]}.qmf`);
  q.assertNoErrors();
  await q.close();
});

t.test('a file dropped with Shift held is inserted beside what is there', async () => {
  const q = await session.s.open();
  await placeStructure(q);
  const name = examples[0];
  const c = counts(name);
  await q.dropFile(path.join(examplesDir, `${name}.qmf`), { shift: true });
  await q.waitCounts(3 + c.masses, 2 + c.springs);
  q.assertNoErrors();
  await q.close();
});

t.test('a dropped file that is not a data file changes nothing and says so', async () => {
  const q = await session.s.open();
  await placeStructure(q);
  const bad = q.scratchFile('notes.qmf', 'these are not the masses you are looking for\n');
  await q.dropFile(bad);
  await q.waitMessage((m) => m.startsWith('Cannot load'), 'a "Cannot load" message');
  await q.waitCounts(3, 2);
  q.assertNoErrors();
  await q.close();
});

t.test('a dropped file too big for the page is refused before it is read, and the world stays', async () => {
  const q = await session.s.open();
  await placeStructure(q);
  // A sparse file: 300 MB long, next to nothing on the disk.
  const big = q.scratchFile('huge.qmf', '#1.0\n');
  fs.truncateSync(big, 300 << 20);
  await q.dropFile(big);
  const m = await q.waitMessage((m) => m.startsWith('Cannot load huge.qmf'), 'a "Cannot load huge.qmf" message');
  assert.match(m, /too big for the page/);
  await q.waitCounts(3, 2);
  q.assertNoErrors();
  await q.close();
});

// 60 MB of the bare word "mass" makes 12 M masses, more than the page's
// memory holds: the load fails as any other does, the page says why, and
// the structure and its undo step are as they were.
t.test('a dropped file that needs more memory than the page has says so, and the world stays', async () => {
  const q = await session.s.open();
  await placeStructure(q);
  const words = q.scratchFile('words.qmf', '#1.0\n' + 'mass\n'.repeat(12000000));
  await q.dropFile(words);
  await q.waitMessage((m) => m === 'Cannot load words.qmf: not enough memory for 12000000 masses',
    'a "Cannot load words.qmf: not enough memory for 12000000 masses" message');
  await q.waitCounts(3, 2);
  // The page goes on: Ctrl+Z takes back the last spring placed, as before.
  await q.key('z', ['Control']);
  await q.waitCounts(3, 1);
  q.assertNoErrors();
  await q.close();
});

t.test('the examples menu lists every example and opens the one chosen', async () => {
  const q = await session.s.open();
  const options = await q.page.$$eval('select#examples option', (os) => os.map((o) => o.value));
  assert.deepEqual(options, ['', ...examples]);
  const name = examples[examples.length - 1];
  await q.page.select('select#examples', name);
  await q.settle();
  const c = counts(name);
  await q.waitCounts(c.masses, c.springs);
  q.assertNoErrors();
  await q.close();
});

t.test('index.html#example=NAME opens the example at start', async () => {
  const name = examples[0];
  const q = await session.s.open(`index.html#example=${name}`);
  const c = counts(name);
  await q.waitCounts(c.masses, c.springs);
  q.assertNoErrors();
  await q.close();
});
