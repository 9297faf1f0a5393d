// The README's picture of the page's lab: the mass on a spring timed at
// three masses, as a student does it (mark the mass with p, run, Add row,
// a new Mass, run again), the period table plotted as T² against m, the
// ruler laid along the spring and the pointer on the energy graph.
//   node web/test/browser/screenshot-lab.mjs OUTPUT
import fs from 'node:fs';

import { startSession } from './harness.mjs';
import { drawingY, markBob, oscillator, runForPeriods } from './lab-steps.mjs';

const [out] = process.argv.slice(2);
if (!out) {
  console.error('usage: screenshot-lab.mjs OUTPUT');
  process.exit(2);
}

const session = await startSession();
try {
  const q = await session.open('#example=spring', {
    viewport: { width: 1366, height: 1280, deviceScaleFactor: 1 },
  });
  const osc = oscillator();
  const id = osc.bob.id;
  await markBob(q);
  await q.key('*');
  for (const m of [1, 4, 9]) {
    if (m !== osc.bob.m)
      await q.setSlider('mass', m);
    // The stopwatch times the last run.
    if (m === 9)
      await q.key('t');
    await runForPeriods(q, id, 6);
    await q.clickSelector(`[data-probe="${id}"] button[data-action=table-add]`);
  }
  await q.page.select('#graph-span', '50');
  await q.action('table-plot');
  // The ruler along the spring where the last run stopped.
  await q.blur();
  const file = (await q.save()).bytes.toString('utf8');
  const [top, bob] = file.split('\n').filter((l) => l.startsWith('mass ')).map((l) => l.split(/\s+/).map(Number));
  await q.page.keyboard.down('Control');
  await q.drag(top[2], await drawingY(q, top[3]), bob[2], await drawingY(q, bob[3]));
  await q.page.keyboard.up('Control');
  // The pointer on the energy graph: the values at that time below it.
  const g = await q.page.$eval('#graphs', (c) => {
    const r = c.getBoundingClientRect();
    const b = JSON.parse(c.dataset.bars);
    return { x: r.left + r.width * 0.7, y: r.top + b.y + b.h + 80 };
  });
  await q.page.mouse.move(g.x, g.y);
  await q.settle();
  q.assertNoErrors();
  fs.writeFileSync(out, await q.page.screenshot({ type: 'png' }));
  console.log(`screenshot: wrote ${out}`);
} finally {
  await session.close();
}
