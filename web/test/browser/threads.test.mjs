// The page's two modules: served cross-origin isolated it steps on worker
// threads (quivermesh-threads.js), served as any static server serves it on
// one thread (quivermesh.js).  The help says which; a structure large enough
// for its step to be shared, dropped on the page and stepped with ".", shows
// the same state hash either way, the one quivermesh-sim --hash prints.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as t from 'node:test';

import { repo, useSession } from './harness.mjs';

// scripts/test-web builds both there and names quivermesh-sim.
const sim = process.env.QM_SIM || path.join(repo, 'build/web-native/quivermesh-sim');
const gridTool = process.env.QM_GRID || path.join(path.dirname(sim), 'quivermesh-grid');
const STEPS = 20;
// The most threads a step is shared among (core/phys_pool.h).
const MAX_THREADS = 16;

const isolated = useSession(t, { isolated: true });
const plain = useSession(t, { isolated: false });

// The 100 x 100 grid: about 50 000 masses and springs, a step shared among
// up to nine threads (core/phys.h, phys_default_items_per_thread).
function writeGrid(dir) {
  assert.ok(fs.existsSync(gridTool), `no quivermesh-grid at ${gridTool}`);
  const file = path.join(dir, 'grid.qmf');
  execFileSync(gridTool, ['100', '5', file]);
  return file;
}

// Opens the page, drops the grid, steps it and opens the help: what the
// help says of the threads, the state hash it shows, what the browser says
// of the page, and the workers the page runs.
async function stepped(session, grid) {
  const q = await session.open();
  const page = await q.page.evaluate(() => ({
    isolated: globalThis.crossOriginIsolated === true,
    processors: navigator.hardwareConcurrency,
  }));
  await q.dropFile(grid);
  await q.waitCounts(10000, (await q.counts())?.springs ?? -1);
  const before = await q.counts();
  assert.equal(before.masses, 10000, `the grid did not load: "${await q.status()}"`);
  assert.equal(before.t, 0);
  for (let i = 0; i < STEPS; i++) await q.key('.');
  const after = await q.counts();
  assert.ok(after.t > 0, 'the steps did not run');
  await q.key('?');
  await q.waitFor(async () => !(await q.page.$eval('#help', (e) => e.hidden)), 'the help to open');
  const shown = {
    ...page,
    threads: await q.text('#threads'),
    hash: await q.text('#state-hash'),
    workers: q.page.workers().length,
    springs: before.springs,
  };
  q.assertNoErrors();
  await q.close();
  return shown;
}

t.test('isolated, the page steps on worker threads; not isolated, on one; to the same state hash', async () => {
  assert.ok(fs.existsSync(sim), `no quivermesh-sim at ${sim}`);
  const grid = writeGrid(isolated.s.scratch);
  const threaded = await stepped(isolated.s, grid);
  const single = await stepped(plain.s, grid);

  assert.equal(threaded.isolated, true, 'the page served with the headers is cross-origin isolated');
  assert.equal(single.isolated, false, 'the page served without them is not');

  const threads = Math.min(MAX_THREADS, threaded.processors);
  if (threads > 1) {
    assert.match(threaded.threads, new RegExp(`^Stepping on ${threads} threads\\b`));
    // The pool's workers, one for each thread beside the page's own.
    assert.ok(threaded.workers >= threads - 1, `${threaded.workers} workers for ${threads} threads`);
  } else {
    assert.equal(threaded.threads, 'Stepping on one thread (the browser reports one processor).');
  }
  assert.equal(single.threads, 'Stepping on one thread (the page is not cross-origin isolated).');
  assert.equal(single.workers, 0, 'the module without threads starts no worker');

  const printed = execFileSync(sim, ['--steps', String(STEPS), '--hash', grid], { encoding: 'utf8' }).trim();
  assert.match(printed, /^[0-9a-f]{16}$/);
  assert.equal(threaded.hash, printed, 'the threaded page\'s hash is quivermesh-sim\'s');
  assert.equal(single.hash, printed, 'the one-thread page\'s hash is quivermesh-sim\'s');
  const fewer = execFileSync(sim, ['--steps', String(STEPS - 1), '--hash', grid], { encoding: 'utf8' }).trim();
  assert.notEqual(printed, fewer, 'one step fewer gives another hash');
});
