// Running: gravity on, Go! (or Space) runs and the masses fall, Space (or
// Go!) stops and the time stands still; undo while running stops the run
// and brings back the structure it started from.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { SPOTS, fileMasses, parseStatus, placeStructure, useSession } from './harness.mjs';

const session = useSession(t);

const GO = 'button[data-action=go]';
const GRAVITY = '[data-force="0"] input[type=checkbox]';

async function running(q) {
  return q.page.$eval(GO, (b) => b.getAttribute('aria-pressed'));
}

async function statusTime(q) {
  const s = parseStatus(await q.status());
  assert.ok(s, `the status line is not the core's: "${await q.status()}"`);
  return s.t;
}

const ways = [
  { name: 'Go! starts, Space stops', start: (q) => q.action('go'), stop: (q) => q.key(' ') },
  { name: 'Space starts, Go! stops', start: (q) => q.key(' '), stop: (q) => q.action('go') },
];

for (const way of ways) {
  t.test(`with gravity the masses fall (${way.name})`, async () => {
    const q = await session.s.open();
    await placeStructure(q);
    const { H } = await q.world();
    const start = fileMasses((await q.save()).bytes.toString('utf8'));
    const startRow = (await q.picture()).inkRow();

    await q.toggle(GRAVITY, true);
    assert.equal(await running(q), 'false', 'Go! shows a run before one was started');
    await way.start(q);
    await q.blur();
    assert.equal(await running(q), 'true', 'Go! does not show the run');
    await q.waitFor(async () => (await statusTime(q)) > 0.5, 'the simulated time to pass 0.5');
    await way.stop(q);
    await q.blur();
    assert.equal(await running(q), 'false', 'Go! still shows a run after the stop');

    // Stopped: the time and the picture stay as they are over some frames.
    const t1 = await statusTime(q);
    const p1 = await q.picture();
    for (let i = 0; i < 10; i++) await q.settle();
    assert.equal(await statusTime(q), t1, 'the time runs on after the stop');
    assert.deepEqual((await q.picture()).img.rgba, p1.img.rgba, 'the picture changes after the stop');

    // Every mass is lower than it was (the file's y points up) and the
    // ink has moved down the canvas.
    const end = fileMasses((await q.save()).bytes.toString('utf8'));
    assert.equal(end.length, 3);
    for (const [i, m] of end.entries()) {
      assert.ok(m.y < start[i].y - 1, `mass ${m.id} did not fall: y ${start[i].y} -> ${m.y}`);
      assert.ok(m.y >= 0 && m.y <= H, `mass ${m.id} left the world: y ${m.y}`);
    }
    assert.ok(p1.inkRow() > startRow + 1, `the picture did not move down: ink row ${startRow} -> ${p1.inkRow()}`);
    for (const s of SPOTS) assert.ok(p1.inkNear(s.x, s.y, 1) < 9, `a mass is still drawn at ${s.x},${s.y}`);
    q.assertNoErrors();
    await q.close();
  });
}

const undoWays = [
  { name: 'the Undo button', undo: (q) => q.action('undo') },
  { name: 'Ctrl+Z', undo: (q) => q.key('z', ['Control']) },
];

for (const way of undoWays) {
  t.test(`undo while running stops the run and brings back its start (${way.name})`, async () => {
    const q = await session.s.open();
    await placeStructure(q);
    await q.toggle(GRAVITY, true);
    const before = (await q.save()).bytes.toString('utf8');
    await q.action('go');
    await q.blur();
    await q.waitFor(async () => (await statusTime(q)) > 0.3, 'the simulated time to pass 0.3');
    await way.undo(q);
    await q.blur();
    assert.equal(await running(q), 'false', 'Go! still shows a run after the undo');
    assert.equal(await statusTime(q), 0, 'the time is not back at the start of the run');
    for (let i = 0; i < 10; i++) await q.settle();
    assert.equal(await statusTime(q), 0, 'the run went on after the undo');
    assert.equal((await q.save()).bytes.toString('utf8'), before, 'the file is not the one from before Go!');
    q.assertNoErrors();
    await q.close();
  });
}

// A running structure is drawn straight onto the canvas, frame after frame:
// no copy of a buffer as big as the canvas (which cost the most of every
// frame), and the falling masses are seen falling.
t.test('a run draws every frame onto the canvas itself, copying no canvas-sized buffer', async () => {
  const q = await session.s.open('', {
    beforeLoad: (page) => page.evaluateOnNewDocument(() => {
      window.bigCopies = 0;
      const draw = CanvasRenderingContext2D.prototype.drawImage;
      CanvasRenderingContext2D.prototype.drawImage = function (src, ...rest) {
        const w = src.width || 0, h = src.height || 0;
        if (w * h * 2 >= this.canvas.width * this.canvas.height)
          window.bigCopies++;
        return draw.call(this, src, ...rest);
      };
    }),
  });
  await placeStructure(q);
  await q.toggle(GRAVITY, true);
  const still = await q.picture();
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusTime(q)) > 0.5, 'the simulated time to pass 0.5');
  await q.action('go');
  await q.blur();
  const fallen = await q.picture();
  assert.ok(fallen.inkRow() > still.inkRow(), 'the drawing does not show the masses lower');
  assert.equal(await q.page.evaluate(() => window.bigCopies), 0, 'canvas-sized buffers were copied onto the canvas');
  q.assertNoErrors();
  await q.close();
});
