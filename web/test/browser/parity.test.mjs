// The same actions in the page and in the X program save the same bytes.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { SPOTS, useSession } from './harness.mjs';
import { startXProgram } from './xprogram.mjs';

const session = useSession(t);

// Each case: what the user does, in the page and in the X program.
const cases = [
  {
    name: 'three masses and two springs',
    page: async (q) => {
      await q.mode('mass');
      for (const s of SPOTS) await q.click(s.x, s.y);
      await q.mode('spring');
      await q.drag(SPOTS[0].x, SPOTS[0].y, SPOTS[1].x, SPOTS[1].y);
      await q.drag(SPOTS[1].x, SPOTS[1].y, SPOTS[2].x, SPOTS[2].y);
      await q.waitCounts(3, 2);
    },
    x: (p) => {
      p.panelClick('mass');
      for (const s of SPOTS) p.click(s.x, s.y);
      p.panelClick('spring');
      p.drag(SPOTS[0].x, SPOTS[0].y, SPOTS[1].x, SPOTS[1].y);
      p.drag(SPOTS[1].x, SPOTS[1].y, SPOTS[2].x, SPOTS[2].y);
    },
  },
  {
    name: 'the same with gravity on and three single steps',
    page: async (q) => {
      await cases[0].page(q);
      await q.toggle('[data-force="0"] input[type=checkbox]', true);
      const t0 = (await q.status());
      for (let i = 0; i < 3; i++) await q.key('.');
      await q.waitFor(async () => (await q.status()) !== t0, 'the single steps to show');
    },
    x: (p) => {
      cases[0].x(p);
      p.panelClick('gravity');
      for (let i = 0; i < 3; i++) p.key('period');
    },
  },
  {
    name: 'a mass selected in Edit mode, deleted, and the delete undone',
    page: async (q) => {
      await cases[0].page(q);
      await q.mode('edit');
      await q.click(SPOTS[0].x, SPOTS[0].y);
      await q.key('Delete');
      await q.waitCounts(2, 1);
      await q.key('z', ['Control']);
      await q.waitCounts(3, 2);
    },
    x: (p) => {
      cases[0].x(p);
      p.panelClick('edit');
      p.click(SPOTS[0].x, SPOTS[0].y);
      p.key('Delete');
      p.key('ctrl+z');
    },
  },
];

for (const c of cases) {
  t.test(`${c.name}: the page's download has the X program's saved bytes`, async () => {
    const q = await session.s.open();
    await c.page(q);
    const web = (await q.save()).bytes.toString('utf8');
    q.assertNoErrors();
    await q.close();

    const p = await startXProgram();
    try {
      assert.equal(p.drawH, 550, 'the X program\'s default drawing area');
      c.x(p);
      const native = (await p.saveAndQuit('same')).toString('utf8');
      assert.equal(web, native);
    } finally {
      await p.close();
    }
  });
}
