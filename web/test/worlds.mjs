// Several worlds in one module, through the page's own wrapper
// (web/site/module.js): two worlds loaded with different files and stepped
// in turns end on the bits each file reaches alone in a module of its own,
// freeing one leaves the other going, and worlds made and freed by the
// thousand give back all the memory they took.
//
//   node web/test/worlds.mjs MODULE.js SCENES-FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';

const [modulePath, scenes] = process.argv.slice(2).map((p) => path.resolve(p));
if (!modulePath || !scenes) {
  console.error('usage: node worlds.mjs MODULE.js SCENES-FOLDER');
  process.exit(2);
}
globalThis.createQuivermesh = createRequire(import.meta.url)(modulePath);
const api = await import('../site/module.js');
const { AR_ALL, MODES } = api;

const W = 642, H = 550;
const scene = (name) => new Uint8Array(fs.readFileSync(path.join(scenes, `${name}.qmf`)));
const text = (bytes) => new TextDecoder().decode(bytes);

// A file stepped alone: a module of its own, one world in it, the steps
// at once.  The hash and the saved file after each count of steps asked.
async function alone(name, counts) {
  const module = await api.loadModule();
  const world = module.newWorld(W, H);
  assert.equal(world.openFile(`${name}.qmf`, scene(name), false), AR_ALL, name);
  const out = [];
  let done = 0;
  for (const n of counts) {
    world.steps(n - done);
    done = n;
    out.push({ hash: world.stateHash(), file: text(world.dataFile()) });
  }
  world.free();
  return out;
}

// The steps in uneven turns, so that neither world's steps line up with the
// other's.
const TURNS_A = [1, 7, 3, 40, 2, 90, 57];
const TURNS_B = [5, 1, 64, 11, 30, 2, 87];
const STEPS_A = TURNS_A.reduce((a, b) => a + b);  // 200
const STEPS_B = TURNS_B.reduce((a, b) => a + b);  // 200
const MORE = 120;

test('two worlds stepped in turns end each on the bits of its file stepped alone', async () => {
  // An adaptive step with every force on, and fixed steps of another file.
  const A = 'adaptive-everything', B = 'random-1';
  const [refA] = await alone(A, [STEPS_A]);
  const [refB, refBMore] = await alone(B, [STEPS_B, STEPS_B + MORE]);
  assert.notEqual(refA.hash, refB.hash);

  const module = await api.loadModule();
  const a = module.newWorld(W, H);
  const b = module.newWorld(W, H);
  assert.equal(a.openFile(`${A}.qmf`, scene(A), false), AR_ALL);
  const loadedA = a.stateHash();
  assert.equal(b.openFile(`${B}.qmf`, scene(B), false), AR_ALL);
  const loadedB = b.stateHash();
  // Each world keeps its own message, mode and history.
  assert.equal(a.message(), `Loaded ${A}.qmf`);
  assert.equal(b.message(), `Loaded ${B}.qmf`);
  b.setMode(MODES.spring);
  assert.equal(a.mode(), MODES.edit);
  b.command(7);  // Reset
  assert.equal(b.liveMasses(), 0);
  assert.ok(a.liveMasses() > 0, 'a Reset of one world leaves the other');
  assert.ok(b.undo() & AR_ALL);
  assert.equal(b.stateHash(), loadedB, 'the undo brings back the file');
  assert.equal(a.stateHash(), loadedA);

  for (let i = 0; i < TURNS_A.length; i++) {
    a.steps(TURNS_A[i]);
    // What the page asks of a world between frames, asked of the other.
    b.scene();
    b.status();
    b.steps(TURNS_B[i]);
    a.overlay();
    a.status();
  }
  assert.notEqual(a.stateHash(), loadedA, 'the steps moved the first world');
  assert.notEqual(b.stateHash(), loadedB, 'the steps moved the second world');
  assert.equal(a.stateHash(), refA.hash);
  assert.equal(text(a.dataFile()), refA.file);
  assert.equal(b.stateHash(), refB.hash);
  assert.equal(text(b.dataFile()), refB.file);

  // Freed, a world is gone; the other steps on to the same bits.
  a.free();
  assert.throws(() => a.stateHash(), /freed/);
  b.steps(MORE);
  assert.equal(b.stateHash(), refBMore.hash);
  assert.equal(text(b.dataFile()), refBMore.file);
  // A world made in the freed one's memory starts empty and steps as the
  // first did.
  const c = module.newWorld(W, H);
  assert.equal(c.liveMasses(), 0);
  assert.ok(!c.canUndo());
  assert.equal(c.openFile(`${A}.qmf`, scene(A), false), AR_ALL);
  c.steps(STEPS_A);
  assert.equal(c.stateHash(), refA.hash);
  assert.equal(b.stateHash(), refBMore.hash, 'the new world leaves the old one');
  b.free();
  c.free();
});

// One world's life as the page leads it: a file, steps, the panel, the
// drawing, a gesture, undo, the kept copy, a save.
function live(world, file) {
  assert.equal(world.openFile('random-2.qmf', file, false), AR_ALL);
  world.steps(20);
  for (let i = 0; i < world.sliderCount(); i++)
    world.slider(i);
  world.setSlider(0, 2.5);
  world.setSliderText(4, '12,5');
  world.setForce(2, true);
  world.scene();
  world.setMode(MODES.mass);
  world.pointerDown(100, 100, 1, false);
  world.pointerMove(120, 110, 5);
  world.overlay();
  world.pointerUp(120, 110, 1);
  world.key('#'.charCodeAt(0));
  world.undo();
  world.status();
  world.stateHash();
  world.keepDue(0, true);
  world.keepDone(0, true);
  assert.notEqual(world.saveFile('kept'), null);
}

test('a thousand worlds made and freed leave the module\'s memory as it was', async (t) => {
  const module = await api.loadModule();
  const file = scene('random-2');
  const ROUND = 10, ROUNDS = 100;
  // Ten worlds live at once, freed in another order than made.
  const round = () => {
    const worlds = [];
    for (let i = 0; i < ROUND; i++) {
      const w = module.newWorld(W, H);
      live(w, file);
      worlds.push(w);
    }
    const held = module.memoryInUse();
    for (let i = 0; i < ROUND; i++)
      worlds[(3 * i) % ROUND].free();
    return held;
  };
  // The first round grows the memory to what a round needs.
  round();
  const inUse = module.memoryInUse();
  const size = module.memorySize();
  let held = 0;
  for (let r = 0; r < ROUNDS; r++)
    held = round();
  t.diagnostic(`in use ${inUse} bytes after the first round, ${held} with ten worlds live, ` +
    `${module.memoryInUse()} after ${ROUND * ROUNDS} more; memory ${size} then ${module.memorySize()} bytes`);
  assert.ok(held > inUse + ROUND * 1000, `ten live worlds hold memory (${held} against ${inUse} bytes)`);
  assert.equal(module.memoryInUse(), inUse, 'every world freed gave back all it took');
  assert.equal(module.memorySize(), size, 'the module\'s memory did not grow');
});
