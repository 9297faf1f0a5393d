// The kept copy: the page keeps the structure in the browser's storage, and
// after a reload or a closed tab the Recover button opens it (never the page
// by itself).  A damaged kept copy and a browser whose storage refuses
// writes are said in the message line and leave the page working.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { placeStructure, useSession } from './harness.mjs';

const session = useSession(t);

const RECOVER = 'button[data-action=recover]';
const KEY = 'quivermesh.recovery';
const OFFERED = 'Your last structure is kept: press Recover to open it';

async function recoverState(q) {
  return q.page.$eval(RECOVER, (b) => ({ disabled: b.disabled, title: b.title }));
}

async function waitRecoverEnabled(q) {
  return q.waitFor(async () => {
    const s = await recoverState(q);
    return s.disabled ? null : s;
  }, 'the Recover button to be enabled');
}

// The user switches to another tab of the same browser and back: the page
// is hidden meanwhile.
async function switchAway(q) {
  const other = await q.context.newPage();
  await other.bringToFront();
  await q.page.waitForFunction(() => document.visibilityState === 'hidden');
  await q.page.bringToFront();
  await q.page.waitForFunction(() => document.visibilityState === 'visible');
  await other.close();
  await q.settle();
}

// Presses Recover and returns the message it gave.
async function recover(q, pred, what) {
  await q.action('recover');
  return q.waitMessage(pred, what);
}

t.test('a structure left by a reload comes back with Recover: one undo step, the same saved bytes', async () => {
  const q = await session.s.open();
  const fresh = await recoverState(q);
  assert.ok(fresh.disabled, 'Recover is enabled in a fresh browser context');
  assert.equal(await q.message(), '', 'a fresh page says something');

  await placeStructure(q);
  // The first change is kept at once.
  await waitRecoverEnabled(q);
  // A parameter is not a change of the history: the way out keeps it too.
  await q.toggle('[data-force="0"] input[type=checkbox]', true);
  const before = await q.save();
  assert.equal(before.name, 'structure.qmf');

  await q.reload();
  await q.waitCounts(0, 0);
  assert.equal(await q.message(), OFFERED, 'the reloaded page does not offer the kept structure');
  const offered = await recoverState(q);
  assert.ok(!offered.disabled, 'Recover is disabled while a structure is kept');
  assert.match(offered.title, /kept in this browser: structure\.qmf, as it was on /,
    'the tooltip does not say what is kept and when');
  // Nothing loads unasked.
  assert.equal(await q.checked('[data-force="0"] input[type=checkbox]'), false);
  assert.ok(await q.page.$eval('button[data-action=undo]', (b) => b.disabled));

  assert.equal(await recover(q, (m) => m.startsWith('Loaded'), 'a "Loaded" message'), 'Loaded recovery.qmf');
  await q.waitCounts(3, 2);
  assert.equal(await q.checked('[data-force="0"] input[type=checkbox]'), true, 'gravity was not kept');
  const after = await q.save();
  assert.equal(after.name, 'recovery.qmf');
  assert.equal(after.bytes.toString('latin1'), before.bytes.toString('latin1'),
    'the recovered structure saves other bytes');

  // One undo step: back to the empty world, and forward again.
  await q.action('undo');
  await q.waitCounts(0, 0);
  assert.ok(await q.page.$eval('button[data-action=undo]', (b) => b.disabled), 'more than one undo step');
  await q.action('redo');
  await q.waitCounts(3, 2);
  q.assertNoErrors();
  await q.close();
});

t.test('a tab closed and another opened in the same browser offers the kept structure; a link does not', async () => {
  const context = await session.s.browser.createBrowserContext();
  try {
    const first = await session.s.open('', { context });
    assert.ok((await recoverState(first)).disabled, 'Recover is enabled in a fresh browser context');
    await placeStructure(first);
    const before = await first.save();
    first.assertNoErrors();
    await first.close();

    // A page opened with an example to show shows it and offers nothing;
    // left without a change, it leaves the kept structure as it was.
    const linked = await session.s.open('#example=pendulum', { context });
    assert.equal(await linked.page.$eval('select#examples', (e) => e.value), 'pendulum');
    assert.notEqual(await linked.message(), OFFERED, 'a page opened at an example offers the kept structure');
    assert.ok(!(await recoverState(linked)).disabled, 'Recover is disabled while a structure is kept');
    linked.assertNoErrors();
    await linked.close();

    const second = await session.s.open('', { context });
    await second.waitCounts(0, 0);
    assert.equal(await second.message(), OFFERED);
    await recover(second, (t) => t === 'Loaded recovery.qmf', 'the "Loaded recovery.qmf" message');
    await second.waitCounts(3, 2);
    assert.equal((await second.save()).bytes.toString('latin1'), before.bytes.toString('latin1'),
      'the structure of the closed tab saves other bytes');
    second.assertNoErrors();
    await second.close();
  } finally {
    await context.close();
  }
});

t.test('a page put in the background keeps its structure at once: another tab recovers it', async () => {
  const context = await session.s.browser.createBrowserContext();
  try {
    const q = await session.s.open('', { context });
    await placeStructure(q);
    await switchAway(q);
    const before = await q.save();
    q.assertNoErrors();

    // Still open, the first tab's structure is in a second one's reach.
    const other = await session.s.open('', { context });
    assert.equal(await other.message(), OFFERED);
    await recover(other, (t) => t === 'Loaded recovery.qmf', 'the "Loaded recovery.qmf" message');
    await other.waitCounts(3, 2);
    assert.equal((await other.save()).bytes.toString('latin1'), before.bytes.toString('latin1'));
    other.assertNoErrors();
    await other.close();
    await q.close();
  } finally {
    await context.close();
  }
});

// Kept values another tab of a damaged profile could leave: each is refused
// with a message and the world stays as it was.
const DAMAGED = [
  { what: 'not a record', value: '{"kept": 17, "file": "#1.0' },
  { what: 'a record without a data file', value: '{"kept": 17, "name": "x.qmf"}' },
  { what: 'a data file with characters that are not bytes', value: JSON.stringify({ kept: 1, file: '#1.0 \u2603\n' }) },
  // The reader's refusal, as of any file Load is given (which takes its
  // undo step before reading, as the desktop program's Load does).
  { what: 'a data file the reader refuses', value: JSON.stringify({ kept: 1, file: 'not the masses you are looking for\n' }),
    reader: true },
  { what: 'a number', value: '42' },
];

for (const c of DAMAGED) {
  t.test(`a damaged kept copy (${c.what}) is refused with a message and the page goes on working`, async () => {
    const q = await session.s.open();
    await placeStructure(q);
    await waitRecoverEnabled(q);
    await q.page.evaluate((key, value) => localStorage.setItem(key, value), KEY, c.value);
    const m = await recover(q, (t) => t.startsWith('Cannot load recovery.qmf: '), 'a "Cannot load recovery.qmf" message');
    assert.ok(m.length > 'Cannot load recovery.qmf: '.length, 'the refusal gives no reason');
    await q.waitCounts(3, 2);

    // The page's own structure took its place on the way out.  Put back
    // in a page that changes nothing, it stays; opened again, the page
    // offers it, refuses it again, and works.
    await q.reload();
    await q.page.evaluate((key, value) => localStorage.setItem(key, value), KEY, c.value);
    await q.reload();
    assert.equal(await q.page.evaluate((key) => localStorage.getItem(key), KEY), c.value);
    assert.equal(await q.message(), OFFERED);
    await recover(q, (t) => t.startsWith('Cannot load recovery.qmf: '), 'a "Cannot load recovery.qmf" message');
    await q.waitCounts(0, 0);
    if (!c.reader)
      assert.ok(await q.page.$eval('button[data-action=undo]', (b) => b.disabled), 'a refusal made an undo step');
    await placeStructure(q);
    // The structure kept over it on the way out is recovered as usual.
    await q.reload();
    assert.equal(await q.message(), OFFERED);
    await recover(q, (t) => t === 'Loaded recovery.qmf', 'the "Loaded recovery.qmf" message');
    await q.waitCounts(3, 2);
    q.assertNoErrors();
    await q.close();
  });
}

// Browsers whose storage refuses every write, as one with storage disabled
// or full does.
const REFUSING = [
  { what: 'disabled', name: 'SecurityError', says: 'its storage is disabled for this page' },
  { what: 'full', name: 'QuotaExceededError', says: 'its storage for this page is full' },
];

for (const c of REFUSING) {
  t.test(`a browser whose storage is ${c.what} is told once: save it as a file`, async () => {
    const q = await session.s.open('', {
      beforeLoad: (page) => page.evaluateOnNewDocument((name) => {
        Storage.prototype.setItem = function setItem() {
          throw new DOMException('refused', name);
        };
        // Every text the message line takes, as the user would see them.
        window.__messages = [];
        document.addEventListener('DOMContentLoaded', () => {
          const box = document.querySelector('#message');
          new MutationObserver(() => window.__messages.push(box.textContent)).observe(box,
            { childList: true, characterData: true, subtree: true });
        });
      }, c.name),
    });
    assert.ok((await recoverState(q)).disabled);
    await placeStructure(q);
    // Put in the background, the page tries again at once, and quietly.
    await switchAway(q);
    const expected = `Cannot keep the structure in this browser: ${c.says}; save it as a file`;
    // Each press puts the message away: it was said at the first change.
    const said = (await q.page.evaluate(() => window.__messages)).filter((m) => m.startsWith('Cannot keep'));
    assert.deepEqual(said, [expected], 'the failure is not said exactly once');
    assert.ok((await recoverState(q)).disabled, 'Recover is enabled with nothing kept');
    // The page works on: Save still gives the structure.
    const saved = await q.save();
    assert.match(saved.bytes.toString('latin1'), /^#1\.0/);
    assert.equal(await q.message(), 'Saved structure.qmf');
    await q.action('undo');
    await q.waitCounts(3, 1);
    const again = (await q.page.evaluate(() => window.__messages)).filter((m) => m.startsWith('Cannot keep'));
    assert.deepEqual(again, [expected], 'the failure is said again before the interval');
    q.assertNoErrors();
    await q.close();
  });
}
