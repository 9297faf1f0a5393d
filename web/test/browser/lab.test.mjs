// The lab panel with real input: the graphs drawn at the device pixel
// ratio, the energy bars in proportion to the energies and moving with the
// run, the period of the mass on a spring against its closed form, the
// samples' download against quivermesh-sim's energy file, the graphs as a
// PNG, the keys g, p, t and T, the ruler by Ctrl + drag and by the Ruler
// tool with a finger, the selection's readout, and the values under the
// pointer and the scroll back over the recording.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { decodePng, fileMasses, useSession } from './harness.mjs';
import {
  SPRING_FILE, countColour, drawingY, dropSpring, elementPicture, lastStep, markBob, oscillator,
  runForPeriods, runLength, sampleEvery, simEnergy, statusOf,
} from './lab-steps.mjs';

const session = useSession(t);

// The graphs' colours (core/graph_look.h): Okabe and Ito's.
const K_COLOUR = '#E69F00';
const S_COLOUR = '#009E73';
const G_COLOUR = '#0072B2';
const E_COLOUR = '#000000';
// The first probe's, and the ruler's (web/site/canvas.js).
const PROBE_RGB = [0xD5, 0x5E, 0x00];
const RULER_RGB = [0x00, 0x72, 0xB2];
const near = (px, [r, g, b], tol = 40) => Math.abs(px[0] - r) < tol && Math.abs(px[1] - g) < tol && Math.abs(px[2] - b) < tol;

async function barBox(q) {
  const text = await q.page.$eval('#graphs', (c) => c.dataset.bars || '');
  assert.ok(text, 'the graphs tell no place of their bars');
  return JSON.parse(text);
}

// The lengths in CSS pixels of the four bars, read off the screen.
async function barLengths(q) {
  const pic = await elementPicture(q, '#graphs');
  const b = await barBox(q);
  const row = b.h / 4;
  return [K_COLOUR, S_COLOUR, G_COLOUR, E_COLOUR].map((c, i) =>
    runLength(pic, c, b.y + i * row + row / 2, b.x - 1, b.x + b.w + 1));
}

// The energies of the status line: "E 4750.0 = K 49.3 + S 1188.2 + G 3512.5".
async function statusEnergies(q) {
  const s = await q.status();
  const m = /E (\S+) = K (\S+) \+ S (\S+) \+ G (\S+)/.exec(s);
  assert.ok(m, `no energies in the status line "${s}"`);
  return { E: Number(m[1]), K: Number(m[2]), S: Number(m[3]), G: Number(m[4]) };
}

t.test('the graphs draw at the device pixel ratio, their bars in proportion to the energies and moving with the run', async () => {
  const q = await session.s.open('', { viewport: { width: 1400, height: 900, deviceScaleFactor: 2 } });
  const c = await q.page.$eval('#graphs', (e) => ({ w: e.width, h: e.height, cw: e.clientWidth, ch: e.clientHeight,
    shown: !e.closest('[hidden]') }));
  assert.ok(c.shown && c.cw > 200 && c.ch > 200, `the graphs are not shown open: ${JSON.stringify(c)}`);
  assert.equal(c.w, Math.round(c.cw * 2), 'the graphs\' canvas is not at the device pixel ratio across');
  assert.equal(c.h, Math.round(c.ch * 2), 'the graphs\' canvas is not at the device pixel ratio down');

  await dropSpring(q);
  // Every series is in the legend, in its colour.
  const legend = await elementPicture(q, '#graphs');
  for (const colour of [K_COLOUR, S_COLOUR, G_COLOUR, E_COLOUR])
    assert.ok(countColour(legend, colour, { h: 30 }) > 10, `no ${colour} in the legend`);

  // At rest the kinetic energy is 0: no K bar; the others are as long as
  // their energies make them.
  const check = async (what) => {
    const e = await statusEnergies(q);
    const len = await barLengths(q);
    const full = (await barBox(q)).w;
    assert.ok(Math.abs(len[3] - full) <= 2, `${what}: the E bar is ${len[3]} px of ${full}`);
    [e.K, e.S, e.G].forEach((v, i) => {
      const want = (v / e.E) * full;
      assert.ok(Math.abs(len[i] - want) <= 2.5, `${what}: bar ${'KSG'[i]} is ${len[i]} px, ${v} of ${e.E} makes ${want}`);
    });
    return len;
  };
  const atRest = await check('at rest');
  assert.ok(atRest[0] < 1, 'a K bar before the run');

  // While running the bars move: looks at them over the run find the K
  // and S bars at lengths half their range apart (K and S trade places
  // between 0 and 800 of the 4750 E has, twice a period).
  await q.action('go');
  await q.blur();
  const seen = [];
  const spread = (i) => Math.max(...seen.map((l) => l[i])) - Math.min(...seen.map((l) => l[i]));
  const full = (await barBox(q)).w;
  await q.waitFor(async () => {
    seen.push(await barLengths(q));
    return spread(0) > 0.08 * full && spread(1) > 0.08 * full;
  }, 'the bars to move while running').catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
  });
  await q.action('go');
  await q.blur();
  await check('stopped');

  // The energy graph has the run's lines in the energies' colours.
  const pic = await elementPicture(q, '#graphs');
  const b = await barBox(q);
  const below = { y: b.y + b.h + 30, h: 150 };
  for (const colour of [K_COLOUR, S_COLOUR, G_COLOUR, E_COLOUR])
    assert.ok(countColour(pic, colour, below) > 20, `no ${colour} line in the energy graph`);
  q.assertNoErrors();
  await q.close();
});

t.test('the period of the mass on a spring is 2π√(m/k) to six digits', async () => {
  const q = await session.s.open();
  const osc = oscillator();
  await dropSpring(q);
  await markBob(q);
  // The probe is ringed in its colour on the drawing.
  const ring = await q.picture();
  const bobAt = { x: osc.bob.x, y: await drawingY(q, osc.bob.y) };
  let ringed = 0;
  for (let y = bobAt.y - 14; y <= bobAt.y + 14; y++)
    for (let x = bobAt.x - 14; x <= bobAt.x + 14; x++) {
      if (near(ring.rgb(x, y), PROBE_RGB)) ringed++;
    }
  assert.ok(ringed > 10, 'the probe is not ringed on the drawing');

  await q.key('*');
  const p = await runForPeriods(q, osc.bob.id, 6);
  const want = osc.period();
  assert.equal(p.text, want.toPrecision(6), `the period shown is ${p.text}, 2π√(m/k) is ${want}`);
  assert.ok(Math.abs(p.T - want) / want < 1e-5, `T ${p.T} against ${want}`);
  assert.ok(p.spread < 1e-5, `the spread ${p.spread}`);
  q.assertNoErrors();
  await q.close();
});

t.test('the data download has the bytes of quivermesh-sim --energy --every K for the same file and steps', async () => {
  const q = await session.s.open();
  await dropSpring(q);
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusOf(q)).t > 1.2, 'the run to pass t 1.2');
  await q.action('go');
  await q.blur();
  // Single steps to a step between samples: the last row is then the
  // present state.
  const k = await sampleEvery(q);
  let d, steps;
  for (let tries = 0; tries < 3; tries++) {
    await q.key('.');
    d = await q.download(() => q.action('download-data'));
    steps = lastStep(d.bytes.toString('utf8'));
    if (steps % k !== 0) break;
  }
  assert.match(d.name, /^spring-data\.csv$/);
  assert.ok(steps > 1000 && steps % k !== 0, `the download ends at step ${steps}`);
  const want = simEnergy(session.s.scratch, SPRING_FILE, steps, k);
  assert.ok(d.bytes.equals(want), `the download differs from quivermesh-sim's for ${steps} steps every ${k}:\n` +
    `${d.bytes.toString('utf8').slice(0, 300)}\nagainst\n${want.toString('utf8').slice(0, 300)}`);
  q.assertNoErrors();
  await q.close();
});

t.test('the graphs download as a PNG of their canvas', async () => {
  const q = await session.s.open('', { viewport: { width: 1280, height: 900, deviceScaleFactor: 2 } });
  await dropSpring(q);
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusOf(q)).t > 0.5, 'the run to pass t 0.5');
  await q.action('go');
  const size = await q.page.$eval('#graphs', (c) => ({ w: c.width, h: c.height }));
  const d = await q.download(() => q.action('download-graph'));
  assert.match(d.name, /^spring-graphs\.png$/);
  const png = decodePng(d.bytes);
  assert.equal(png.width, size.w);
  assert.equal(png.height, size.h);
  let ink = 0, kinetic = 0;
  for (let i = 0; i < png.rgba.length; i += 4) {
    if (png.rgba[i] < 128) ink++;
    if (near([png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]], [0xE6, 0x9F, 0x00], 20)) kinetic++;
  }
  assert.ok(ink > 1000, 'the picture is blank');
  assert.ok(kinetic > 50, 'the picture has no kinetic energy in its colour');
  q.assertNoErrors();
  await q.close();
});

t.test('keys: p marks and unmarks probes, t and T run and reset the stopwatch, g folds the graphs; the help lists them', async () => {
  const q = await session.s.open();
  const osc = oscillator();
  await dropSpring(q);
  await q.key('p');
  await q.waitMessage((m) => /Select the masses/.test(m), 'p with nothing selected to say what to do');
  await markBob(q);
  await q.key('p');
  await q.waitFor(async () => !(await q.text('#probes')).includes(`mass ${osc.bob.id}`), 'p to unmark the probe');
  await q.key('p');

  const watch = () => q.text('#stopwatch');
  assert.equal(await watch(), 'Stopwatch 0.000 stopped');
  await q.key('t');
  assert.equal(await watch(), 'Stopwatch 0.000 running');
  // It counts only while the run runs: stopped, nothing passes.
  for (let i = 0; i < 10; i++) await q.settle();
  assert.equal(await watch(), 'Stopwatch 0.000 running');
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusOf(q)).t > 0.6, 'the run to pass t 0.6');
  await q.action('go');
  await q.blur();
  await q.settle();
  const time = (await statusOf(q)).t;
  assert.equal(await watch(), `Stopwatch ${time.toFixed(3)} running`, 'the stopwatch did not count the run');
  await q.key('t');
  await q.key('.');
  assert.equal(await watch(), `Stopwatch ${time.toFixed(3)} stopped`, 'a stopped stopwatch counted a step');
  await q.key('t');
  await q.key('.');
  await q.key('.');
  assert.equal(await watch(), `Stopwatch ${(time + 0.002).toFixed(3)} running`, 'the stopwatch missed single steps');
  await q.key('T', ['Shift']);
  assert.equal(await watch(), 'Stopwatch 0.000 stopped');

  // g folds the panel away, and the drawing takes the room; g opens it.
  const before = await q.world();
  await q.key('g');
  assert.equal(await q.page.$eval('#lab', (e) => e.hidden), true, 'g did not fold the graphs');
  assert.equal(await q.page.$eval('button[data-action=graphs]', (b) => b.getAttribute('aria-expanded')), 'false');
  await q.settle();
  const folded = await q.world();
  assert.ok(folded.width > before.width, `the drawing did not grow: ${before.width} -> ${folded.width}`);
  await q.key('g');
  assert.equal(await q.page.$eval('#lab', (e) => e.hidden), false, 'g did not open the graphs again');
  await q.action('graphs');
  assert.equal(await q.page.$eval('#lab', (e) => e.hidden), true, 'the Graphs button did not fold them');
  await q.action('graphs');

  await q.key('?');
  const help = await q.text('#help');
  for (const [key, what] of [['g', 'graphs'], ['p', 'probes'], ['t, T', 'stopwatch'], ['Ctrl + drag', 'ruler']]) {
    const listed = await q.page.$$eval('#help dl.keys dt', (dts) => dts.map((d) => [d.textContent.trim(), d.nextElementSibling.textContent]));
    assert.ok(listed.some(([k, d]) => k === key && d.includes(what)), `the help does not list ${key} (${what}): ${help.slice(0, 200)}`);
  }
  q.assertNoErrors();
  await q.close();
});

// The file's masses, as the drawing has them (y down).
async function drawnMasses(q) {
  const masses = fileMasses((await q.save()).bytes.toString('utf8'));
  const out = [];
  for (const m of masses) out.push({ ...m, dx: m.x, dy: await drawingY(q, m.y) });
  return out;
}

// What a ruler between a and b reads, as the file's numbers give it.
function reading(a, b) {
  const dx = b.x - a.x, dy = b.y - a.y;
  const angle = Math.atan2(dy, dx) * 180 / Math.PI;
  return `Ruler ${Math.hypot(dx, dy).toFixed(1)} px  ${angle.toFixed(1)}°`;
}

t.test('Ctrl + drag measures between two masses, snapping to them, drawn over the structure and never saved', async () => {
  const q = await session.s.open();
  await dropSpring(q);
  const saved = (await q.save()).bytes;
  const [top, bob] = await drawnMasses(q);
  // From beside the top mass to beside the bob: the ends snap to them.
  await q.page.keyboard.down('Control');
  await q.drag(top.dx + 4, top.dy - 3, bob.dx - 3, bob.dy + 4, 1);
  await q.page.keyboard.up('Control');
  assert.equal(await q.text('#ruler-reading'), reading(top, bob));
  // The ruler is drawn over the spring between them, with its label.
  const pic = await q.picture();
  let ruler = 0;
  for (let y = top.dy + 10; y < bob.dy - 10; y++) {
    if (near(pic.rgb(top.dx, y), RULER_RGB)) ruler++;
  }
  assert.ok(ruler > (bob.dy - top.dy - 20) * 0.8, `the ruler is not drawn over the spring (${ruler} pixels)`);
  // Nothing moved or was selected, and a save does not keep the ruler.
  assert.ok((await q.save()).bytes.equals(saved), 'the ruler changed the saved file');
  await q.key('Escape');
  assert.match(await q.text('#ruler-reading'), /^Ruler: /);
  const gone = await q.picture();
  let left = 0;
  for (let y = top.dy + 10; y < bob.dy - 10; y++) {
    if (near(gone.rgb(top.dx, y), RULER_RGB)) left++;
  }
  assert.equal(left, 0, 'Esc did not take the ruler away');

  // Away from any mass the ends stay where they are put.
  await q.page.keyboard.down('Control');
  await q.drag(100, 400, 160, 320, 1);
  await q.page.keyboard.up('Control');
  assert.equal(await q.text('#ruler-reading'), reading({ x: 100, y: -400 }, { x: 160, y: -320 }));
  q.assertNoErrors();
  await q.close();
});

t.test('the Ruler tool measures with a finger, whatever the mode', async () => {
  const q = await session.s.open('', { viewport: { width: 420, height: 860, deviceScaleFactor: 2, hasTouch: true, isMobile: true } });
  await dropSpring(q);
  const [top, bob] = await drawnMasses(q);
  await q.mode('mass');
  await q.clickSelector('button[data-action=ruler]');
  assert.equal(await q.page.$eval('button[data-action=ruler]', (b) => b.getAttribute('aria-pressed')), 'true');
  // Back up the page to the drawing, as the user scrolls.
  await q.page.evaluate(() => window.scrollTo(0, 0));
  await q.settle();
  const a = await q.at(bob.dx + 8, bob.dy + 6), b = await q.at(top.dx - 7, top.dy + 9);
  const touch = q.page.touchscreen;
  await touch.touchStart(a.x, a.y);
  for (let i = 1; i <= 6; i++) await touch.touchMove(a.x + ((b.x - a.x) * i) / 6, a.y + ((b.y - a.y) * i) / 6);
  await touch.touchEnd();
  await q.settle();
  assert.equal(await q.text('#ruler-reading'), reading(bob, top));
  // The finger placed no mass in Mass mode.
  await q.waitCounts(2, 1);
  await q.clickSelector('button[data-action=ruler]');
  await q.page.evaluate(() => window.scrollTo(0, 0));
  await q.settle();
  const at = await q.at(100, 100);
  await touch.tap(at.x, at.y);
  await q.waitCounts(3, 1);
  q.assertNoErrors();
  await q.close();
});

t.test('the readout shows the selected mass or spring, and follows the run', async () => {
  const q = await session.s.open();
  await dropSpring(q);
  const [top, bob] = await drawnMasses(q);
  assert.match(await q.text('#readout'), /^Select one mass or one spring/);
  await q.mode('edit');
  await q.click(bob.dx, bob.dy);
  const lines = async () => (await q.text('#readout')).split('\n');
  assert.deepEqual((await lines()).slice(0, 2), [`mass ${bob.id}`, `x ${bob.x.toFixed(3)}  y ${bob.y.toFixed(3)}`]);
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusOf(q)).t > 0.3, 'the run to pass t 0.3');
  const seen = new Set();
  await q.waitFor(async () => {
    seen.add((await lines())[1]);
    return seen.size >= 3;
  }, 'the readout to change while running');
  await q.action('go');
  await q.blur();
  // Stopped, it shows the saved file's numbers.
  const [, now] = await drawnMasses(q);
  assert.equal((await lines())[1], `x ${now.x.toFixed(3)}  y ${now.y.toFixed(3)}`);

  // The spring: a click on its middle.
  await q.click(top.dx, Math.round((top.dy + now.dy) / 2));
  const s = await lines();
  const length = Math.hypot(now.x - top.x, now.y - top.y);
  assert.equal(s[0], 'spring 1');
  assert.equal(s[1], `length ${length.toFixed(3)}  rest 100.000`);
  assert.equal(s[3], 'ks 1  kd 0');
  q.assertNoErrors();
  await q.close();
});

t.test('pointing at the graphs shows a sample\'s values, and the graphs scroll back while stopped', async () => {
  const q = await session.s.open();
  await dropSpring(q);
  await q.page.select('#graph-span', '5');
  await q.key('*');
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusOf(q)).t > 30, 'the run to pass t 30');
  await q.action('go');
  await q.blur();
  assert.equal(await q.page.$eval('#graph-scroll', (e) => e.disabled), false, 'no scroll back while stopped');

  const g = await q.page.$eval('#graphs', (c) => {
    const r = c.getBoundingClientRect();
    const b = JSON.parse(c.dataset.bars);
    return { left: r.left, width: r.width, y: r.top + b.y + b.h + 90 };
  });
  const csv = (await q.download(() => q.action('download-data'))).bytes.toString('utf8').trim().split('\n').slice(1)
    .map((l) => l.split(','));
  const row = (t) => csv.find((r) => Number(r[1]).toFixed(4) === t);
  // The pointer at a fraction of the graphs' width.
  const pointAt = async (inData = true, at = 0.6) => {
    await q.page.mouse.move(g.left + g.width * at, g.y);
    await q.settle();
    const text = await q.text('#graph-values');
    const m = /^t (\S+)\s+K (\S+)\s+S (\S+)\s+G (\S+)\s+E (\S+)$/.exec(text);
    assert.ok(m, `the values under the pointer are "${text}"`);
    if (!inData)
      return Number(m[1]);
    const r = row(m[1]);
    assert.ok(r, `no sample at t ${m[1]} in the data`);
    // The same numbers as the download's row, six significant digits.
    for (let i = 2; i <= 5; i++) assert.equal(Number(m[i]), Number(Number(r[i]).toPrecision(6)), `column ${i} at t ${m[1]}`);
    return Number(m[1]);
  };
  const late = await pointAt();
  const end = (await statusOf(q)).t;
  assert.ok(late > end - 5 && late < end, `the pointer at 60% of a 5 s window shows t ${late}, the run is at ${end}`);
  // Time runs to the right, the window's 5 s over the graph's width.
  const left = await pointAt(true, 0.3), right = await pointAt(true, 0.9);
  assert.ok(right - left > 0.6 * 5 * 0.6 && right - left < 5, `from 30% to 90% of the width t goes ${left} -> ${right}`);
  // Scrolled back to the start of the recording.
  const scroll = await q.page.$('#graph-scroll');
  await scroll.focus();
  await q.page.keyboard.press('Home');
  await scroll.dispose();
  await q.settle();
  const early = await pointAt();
  assert.ok(early < 5, `scrolled back to the start the pointer shows t ${early}`);
  // A run follows the newest samples again.
  await q.action('go');
  await q.blur();
  await q.waitFor(async () => (await statusOf(q)).t > end + 5, 'the run to go on');
  await q.action('go');
  await q.blur();
  assert.ok((await pointAt(false)) > end, 'the graphs did not follow the run');
  q.assertNoErrors();
  await q.close();
});
