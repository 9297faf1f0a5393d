// Building and editing with the mouse and keys: masses and springs placed in
// Mass and Spring mode, a selected mass deleted and brought back by undo, a
// slider's change undone and redone, a selected mass's value on the panel,
// the panel's layout the same in every mode, and the same with a finger on
// a touch screen.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { SPOTS, fileMasses, placeStructure, useSession } from './harness.mjs';

const session = useSession(t);

// The world's pixels must land where the pointer was at any scale of the
// canvas and any device pixel ratio.
const viewports = [
  { width: 1280, height: 900, deviceScaleFactor: 1 },
  { width: 900, height: 700, deviceScaleFactor: 2 },
];

for (const viewport of viewports) {
  t.test(`three masses and two springs placed with the mouse (${viewport.width}x${viewport.height} at ${viewport.deviceScaleFactor}x)`, async () => {
    const q = await session.s.open('', { viewport });
    const w = await q.world();
    assert.equal(w.W, 642, 'the default world width');
    assert.equal(w.H, 550, 'the default world height');
    // Sharp at the device's pixel ratio: a backing pixel per device pixel.
    assert.equal(w.backingW, Math.round(w.width * w.dpr), 'canvas backing width');
    assert.equal(w.backingH, Math.round(w.height * w.dpr), 'canvas backing height');
    assert.ok(Math.abs(w.width / w.height - 642 / 550) < 0.01, 'the canvas keeps the world\'s aspect ratio');

    // A new page draws nothing; over the empty world a hint tells a newcomer
    // where to start, and it goes once there is a mass.
    const hint = await q.page.$eval('#empty-hint', (e) => {
      const r = e.getBoundingClientRect();
      return { shown: !e.hidden && r.width > 0, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    assert.ok(hint.shown, 'no hint over the empty world');
    // The hint and the help warn that the start-up springs are soft.
    const soft = 'Springs are soft at Kspring 1: try 100 for a stiff structure';
    for (const where of ['#empty-hint', '#help']) {
      const said = await q.page.$eval(where, (e) => e.textContent.replace(/\s+/g, ' '));
      assert.ok(said.includes(soft), `${where} does not say "${soft}"`);
    }
    const toWorld = (px, py) => [Math.floor(((px - w.left) * w.W) / w.width), Math.floor(((py - w.top) * w.H) / w.height)];
    const [hx0, hy0] = toWorld(hint.left, hint.top);
    const [hx1, hy1] = toWorld(hint.right, hint.bottom);
    const empty = await q.picture();
    const inkOutsideHint = empty.inkIn(0, 0, w.W - 1, w.H - 1) - empty.inkIn(hx0 - 1, hy0 - 1, hx1 + 1, hy1 + 1);
    assert.equal(inkOutsideHint, 0, 'a new page draws nothing');

    await placeStructure(q);
    assert.ok(await q.page.$eval('#empty-hint', (e) => e.hidden), 'the hint stays over a structure');
    const pic = await q.picture();
    for (const s of SPOTS) assert.equal(pic.inkNear(s.x, s.y, 1), 9, `no solid mass at ${s.x},${s.y}`);
    // The springs: ink on the lines between the masses, none far off.
    for (let i = 0; i < 2; i++) {
      const mx = Math.round((SPOTS[i].x + SPOTS[i + 1].x) / 2), my = Math.round((SPOTS[i].y + SPOTS[i + 1].y) / 2);
      assert.ok(pic.inkNear(mx, my, 2) > 0, `no spring drawn through ${mx},${my}`);
    }
    assert.equal(pic.inkIn(400, 300, 600, 500), 0, 'ink where nothing was placed');

    // The file holds the masses where they were placed (its y points up).
    const { bytes } = await q.save();
    const masses = fileMasses(bytes.toString('utf8'));
    assert.deepEqual(masses.map((m) => [m.x, m.y]), SPOTS.map((s) => [s.x, w.H - s.y]));
    q.assertNoErrors();
    await q.close();
  });
}

for (const key of ['Delete', 'Backspace']) {
  t.test(`a selected mass removed by ${key} comes back with Ctrl+Z and goes again with Ctrl+Y`, async () => {
    const q = await session.s.open();
    await placeStructure(q);
    const mid = SPOTS[1];
    const before = await q.picture();

    await q.mode('edit');
    await q.click(mid.x, mid.y);
    const selected = await q.picture();
    assert.notEqual(selected.inkNear(mid.x, mid.y, 3), 0, 'the selected mass is not drawn');
    assert.notDeepEqual(pixelsNear(selected, mid), pixelsNear(before, mid), 'the selection does not show');
    assert.deepEqual(pixelsNear(selected, SPOTS[0]), pixelsNear(before, SPOTS[0]), 'an unselected mass changed');

    await q.key(key);
    // The mass goes with both of its springs.
    await q.waitCounts(2, 0);
    let pic = await q.picture();
    assert.equal(pic.inkNear(mid.x, mid.y, 3), 0, 'the deleted mass is still drawn');
    assert.equal(pic.inkNear(SPOTS[0].x, SPOTS[0].y, 1), 9);

    await q.key('z', ['Control']);
    await q.waitCounts(3, 2);
    pic = await q.picture();
    for (const s of SPOTS) assert.ok(pic.inkNear(s.x, s.y, 1) > 0, `no mass at ${s.x},${s.y} after the undo`);

    await q.key('y', ['Control']);
    await q.waitCounts(2, 0);
    await q.key('z', ['Control']);
    await q.waitCounts(3, 2);
    await q.key('z', ['Shift', 'Control']);
    await q.waitCounts(2, 0);
    q.assertNoErrors();
    await q.close();
  });
}

// A slider changed either way is one step: Undo brings back the file from
// before, Redo the one after.
const sliderWays = [
  { name: 'a value typed into its box', set: (q) => q.setSlider('viscosity', 2.5) },
  {
    name: 'a click on its range',
    set: async (q) => {
      const range = await q.page.waitForSelector('[data-slider=viscosity] input[type=range]', { visible: true });
      const box = await range.boundingBox();
      await range.dispose();
      await q.page.mouse.click(box.x + box.width * 0.8, box.y + box.height / 2);
      await q.blur();
      await q.settle();
    },
  },
];

for (const way of sliderWays) {
  t.test(`a slider changed by ${way.name} is one undo step`, async () => {
    const q = await session.s.open();
    await placeStructure(q);
    const before = (await q.save()).bytes.toString('utf8');
    await way.set(q);
    const after = (await q.save()).bytes.toString('utf8');
    assert.notEqual(after, before, 'the slider changed nothing in the file');
    await q.action('undo');
    assert.equal((await q.save()).bytes.toString('utf8'), before, 'Undo did not bring back the file from before the slider');
    await q.action('redo');
    assert.equal((await q.save()).bytes.toString('utf8'), after, 'Redo did not bring back the slider\'s change');
    q.assertNoErrors();
    await q.close();
  });
}

// A click that selects a mass brings its values to the panel, as in the X
// program: the Mass field shows the mass's own value, not the one set for
// new masses.
t.test('a mass selected by a click shows its value in the Mass field', async () => {
  const q = await session.s.open();
  await placeStructure(q);
  const field = () => q.page.$eval('[data-slider=mass] input.slider-number', (e) => e.value);
  const placed = await field();
  await q.setSlider('mass', 2.5);
  const shown = await field();
  assert.notEqual(shown, placed, 'the Mass field does not show the value set');
  const mid = fileMasses((await q.save()).bytes.toString('utf8'))[1];
  assert.notEqual(mid.m, 2.5, 'the value for new masses changed a placed one');
  await q.mode('edit');
  await q.click(SPOTS[1].x, SPOTS[1].y);
  await q.waitFor(async () => (await field()) === placed, `the Mass field to show ${placed} (it shows ${shown})`);
  q.assertNoErrors();
  await q.close();
});

// The picture's pixels around a spot, for comparing two pictures there.
function pixelsNear(pic, s, half = 4) {
  const v = [];
  for (let y = s.y - half; y <= s.y + half; y++) for (let x = s.x - half; x <= s.x + half; x++) v.push(pic.dark(x, y) ? 1 : 0);
  return v;
}

// The "Left button / finger" choice belongs to Edit mode, but its room is
// kept in every mode: nothing on the panel or the stage moves when the mode
// changes, and in the other modes the choice can be neither seen nor clicked.
const layoutViewports = [
  { width: 1280, height: 900, deviceScaleFactor: 1 },
  { width: 420, height: 860, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
];
for (const viewport of layoutViewports) {
  t.test(`the panel keeps its layout when the mode changes (${viewport.width}x${viewport.height})`, async () => {
    const q = await session.s.open('', { viewport });
    // Where every group of the panel, the panel itself, the drawing and the
    // status line are, in page coordinates (the page may scroll).
    const layout = () => q.page.evaluate(() => {
      const box = (e) => {
        const r = e.getBoundingClientRect();
        return [r.left + scrollX, r.top + scrollY, r.width, r.height].map((v) => Math.round(v * 100) / 100);
      };
      const out = { panel: box(document.querySelector('#panel')), world: box(document.querySelector('#world')),
        status: box(document.querySelector('#status')) };
      for (const g of document.querySelectorAll('#panel .group'))
        out[g.querySelector('legend').textContent] = box(g);
      return out;
    });
    // Whether a point of the Move choice is the choice a pointer there gets.
    const moveChoice = () => q.page.evaluate(() => {
      const label = document.querySelector('input[name=primary][value="2"]').closest('label');
      const r = label.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const hit = document.elementFromPoint(x, y);
      return { x, y, shown: getComputedStyle(label).visibility === 'visible' && r.height > 0,
        hit: Boolean(hit && label.contains(hit)) };
    });

    await q.mode('edit');
    const edit = await layout();
    const inEdit = await moveChoice();
    assert.ok(inEdit.shown && inEdit.hit, 'the Left button / finger choice is not there in Edit mode');
    for (const mode of ['mass', 'spring', 'edit', 'spring', 'mass']) {
      await q.mode(mode);
      assert.deepEqual(await layout(), edit, `the layout in ${mode} mode is not the one of Edit mode`);
      const choice = await moveChoice();
      if (mode === 'edit') {
        assert.ok(choice.shown && choice.hit, 'the choice is not back in Edit mode');
        continue;
      }
      assert.ok(!choice.shown && !choice.hit, `the Left button / finger choice shows in ${mode} mode`);
      // A click where it would be chooses nothing.
      await q.page.mouse.click(choice.x, choice.y);
      await q.settle();
      assert.equal(await q.checked('input[name=primary][value="1"]'), true,
        `a click on the hidden choice in ${mode} mode changed it`);
    }
    q.assertNoErrors();
    await q.close();
  });
}

// A touch screen has one "button", a finger: taps place masses, a drag from
// mass to mass joins them, and in Edit mode the finger does what the chosen
// mouse button would (here Move: a drag moves the selection).
t.test('a finger places, joins and moves masses on a touch screen', async () => {
  const q = await session.s.open('', { viewport: { width: 420, height: 860, deviceScaleFactor: 2, hasTouch: true, isMobile: true } });
  const touch = q.page.touchscreen;
  const drag = async (from, to) => {
    const a = await q.at(from.x, from.y), b = await q.at(to.x, to.y);
    await touch.touchStart(a.x, a.y);
    for (let i = 1; i <= 6; i++) await touch.touchMove(a.x + ((b.x - a.x) * i) / 6, a.y + ((b.y - a.y) * i) / 6);
    await touch.touchEnd();
    await q.settle();
  };
  const [p, r] = [{ x: 150, y: 200 }, { x: 400, y: 200 }];

  await q.mode('mass');
  for (const s of [p, r]) {
    const at = await q.at(s.x, s.y);
    await touch.tap(at.x, at.y);
  }
  await q.waitCounts(2, 0);
  await q.mode('spring');
  await drag(p, r);
  await q.waitCounts(2, 1);

  // Select all, then move everything 60 pixels down with the finger as the
  // middle button.
  await q.action('select-all');
  await q.mode('edit');
  await q.clickSelector('input[type=radio][name=primary][value="2"]');
  await drag({ x: 300, y: 300 }, { x: 300, y: 360 });
  const { bytes } = await q.save();
  const masses = fileMasses(bytes.toString('utf8'));
  const { H } = await q.world();
  // Touch points reach the page in whole CSS pixels, and a CSS pixel is more
  // than a world pixel on this narrow screen: within 2 world pixels.
  assert.equal(masses.length, 2);
  [p, r].forEach((s, i) => {
    const near = Math.abs(masses[i].x - s.x) <= 2 && Math.abs(masses[i].y - (H - (s.y + 60))) <= 2;
    assert.ok(near, `mass ${i} is at ${masses[i].x},${masses[i].y}, not 60 pixels below where it was placed`);
  });
  const pic = await q.picture();
  for (const s of [p, r]) {
    assert.ok(pic.inkNear(s.x, s.y + 60, 3) > 0, `no mass drawn near ${s.x},${s.y + 60}`);
    assert.equal(pic.inkNear(s.x, s.y, 3), 0, `a mass is still drawn at ${s.x},${s.y}`);
  }
  q.assertNoErrors();
  await q.close();
});
