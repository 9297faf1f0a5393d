// The state hash in the page: the page's own module runs the scene table
// (tests/scenes) to the hashes the same module gives under Node and every
// target gives (tests/scenes/expected.txt), and a
// structure opened and stepped by real input shows in the help the hash
// that quivermesh-sim --hash prints for the same file and steps.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as t from 'node:test';

import { loadQuivermesh } from '../quivermesh.mjs';
import { repo, siteDir, useSession } from './harness.mjs';

const session = useSession(t);
const scenesDir = path.join(repo, 'tests/scenes');
const table = fs.readFileSync(path.join(scenesDir, 'table.txt'), 'utf8').trim().split('\n')
  .map((l) => l.trim().split(/\s+/)).map(([name, steps]) => ({ name, steps: Number(steps) }));
const sceneText = (name) => fs.readFileSync(path.join(scenesDir, `${name}.qmf`), 'utf8');

t.test('the page\'s module runs the scene table to the hashes of the module under Node', async () => {
  const q = await session.s.open();
  const scenes = table.map((s) => ({ ...s, text: sceneText(s.name) }));
  const inPage = await q.page.evaluate(async (list) => {
    const api = await import('./module.js');
    const qm = await api.loadModule();
    const out = [];
    for (const s of list) {
      const world = qm.newWorld(642, 550);
      const flags = world.openFile(`${s.name}.qmf`, new TextEncoder().encode(s.text), false);
      if (flags & api.AR_REFUSED) throw new Error(`${s.name}: ${world.message()}`);
      world.steps(s.steps);
      out.push(`${s.name} ${world.stateHash()}`);
      world.free();
    }
    return out;
  }, scenes);

  const node = await loadQuivermesh(path.join(siteDir, 'quivermesh.js'));
  const inNode = scenes.map((s) => {
    const world = node.world(642, 550);
    assert.equal(world.loadText(s.text), 0, s.name);
    world.step(s.steps);
    const line = `${s.name} ${world.stateHash()}`;
    world.free();
    return line;
  });
  assert.equal(inPage.length, table.length);
  assert.deepEqual(inPage, inNode);
  const expected = fs.readFileSync(path.join(scenesDir, 'expected.txt'), 'utf8').trim().split('\n');
  assert.deepEqual(inPage, expected, 'the hashes every target gives');
  assert.equal(new Set(inPage.map((l) => l.split(' ')[1])).size, table.length, 'every scene ends elsewhere');
  q.assertNoErrors();
});

t.test('a file dropped on the page and stepped with "." shows quivermesh-sim\'s --hash in the help', async () => {
  // scripts/test-web builds it there and names it.
  const sim = process.env.QM_SIM || path.join(repo, 'build/web-native/quivermesh-sim');
  assert.ok(fs.existsSync(sim), `no quivermesh-sim at ${sim}`);
  const q = await session.s.open();
  const file = path.join(scenesDir, 'tilted-gravity.qmf');
  const steps = 12;
  await q.dropFile(file);
  await q.waitMessage((m) => m.startsWith('Loaded'), 'the "Loaded" message');
  for (let i = 0; i < steps; i++) await q.key('.');
  await q.key('?');
  await q.waitFor(async () => !(await q.page.$eval('#help', (e) => e.hidden)), 'the help to open');
  const shown = await q.text('#state-hash');
  const printed = execFileSync(sim, ['--steps', String(steps), '--hash', file], { encoding: 'utf8' }).trim();
  assert.match(shown, /^[0-9a-f]{16}$/);
  assert.equal(shown, printed);
  const before = execFileSync(sim, ['--steps', String(steps - 1), '--hash', file], { encoding: 'utf8' }).trim();
  assert.notEqual(shown, before, 'one step fewer gives another hash');
  // '#' says it in the message line, as the X program's strip does.
  await q.key('Escape');
  await q.key('#');
  await q.waitMessage((m) => m === `State hash ${printed}`, 'the hash in the message line');
  q.assertNoErrors();
});
