// The page's frame rate with the 100×100 benchmark grid running, in headless
// Chromium without a GPU (the harness's browser): the grid is dropped on the
// page, Go! pressed, and the animation frames the page gets through in a few
// seconds are counted, at a device pixel ratio of 1 and of 2, with the page
// served as a plain static server serves it (the step on one thread) and
// cross-origin isolated (on worker threads).  The grid is written by
// quivermesh-grid.
// Speed is measured, not tested: the script reports and fails only when the
// page does not run at all.
//
// WIDTH sets the window's width (1280 by default; the height is 900).
//
//   node web/test/fps.mjs QUIVERMESH-GRID [SECONDS] [WIDTH]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { startSession } from './browser/harness.mjs';

const gridPath = process.argv[2] && path.resolve(process.argv[2]);
const seconds = Number(process.argv[3] || 5);
const width = Number(process.argv[4] || 1280);
if (!gridPath || !(seconds > 0) || !(width >= 320)) {
  console.error('usage: node fps.mjs QUIVERMESH-GRID [SECONDS] [WIDTH]');
  process.exit(2);
}

for (const isolated of [false, true]) {
  const session = await startSession({ isolated });
  try {
    const grid = path.join(session.scratch, 'grid.qmf');
    execFileSync(gridPath, ['100', '5', grid]);
    for (const dpr of [1, 2]) {
      const q = await session.open('', { viewport: { width, height: 900, deviceScaleFactor: dpr } });
      const threads = await q.page.$eval('#threads', (e) => e.textContent.replace(/[:.(].*$/, '').trim());
      await q.dropFile(grid);
      await q.waitCounts(10000, (await q.counts())?.springs ?? -1);
      const before = await q.counts();
      assert.ok(before && before.masses === 10000, `the grid did not load: "${await q.status()}"`);
      await q.action('go');
      // A second to settle (the engine compiles the hot loops), then the count.
      const r = await q.page.evaluate((ms) => new Promise((resolve) => {
        let n = 0, t0 = 0;
        const tick = (t) => {
          if (t0 === 0 && n === 0) { t0 = t; }
          if (t - t0 >= ms) { resolve({ frames: n, ms: t - t0 }); return; }
          n++;
          requestAnimationFrame(tick);
        };
        setTimeout(() => requestAnimationFrame(tick), 1000);
      }), seconds * 1000);
      const after = await q.counts();
      // The run's speed as the status line shows it: set, and reached.
      assert.ok(after && after.t > before.t, 'the grid did not run');
      q.assertNoErrors();
      const w = await q.world();
      console.log(`page ${width}x900, ${isolated ? '' : 'not '}cross-origin isolated (${threads.toLowerCase()}), ` +
        `100x100 grid running, device pixel ratio ${dpr} (canvas ${w.backingW}x${w.backingH}): ` +
        `${(r.frames * 1000 / r.ms).toFixed(1)} frames/s (aim >= 30), run at ${after.speed}` +
        `${after.reached ? ` reaching ${after.reached}` : ''}`);
      await q.close();
    }
  } finally {
    await session.close();
  }
}
