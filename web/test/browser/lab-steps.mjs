// Steps and readings the lab's browser tests share: the oscillator example
// and its closed form, the lab panel's text and pictures as a user sees
// them, and quivermesh-sim's energy file for the same run.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { decodePng, examplesDir, fileMasses, parseStatus, repo } from './harness.mjs';

export const SPRING_FILE = path.join(examplesDir, 'spring.qmf');
export const sim = process.env.QM_SIM || path.join(repo, 'build/web-native/quivermesh-sim');

// The springs of a data file: id, the two masses, ks, kd, rest length.
export function fileSprings(text) {
  return String(text).split('\n').filter((l) => l.startsWith('spng ')).map((l) => {
    const [, id, m1, m2, ks, kd, rest] = l.split(/\s+/);
    return { id: Number(id), m1: Number(m1), m2: Number(m2), ks: Number(ks), kd: Number(kd), rest: Number(rest) };
  });
}

// The oscillator of the example: the free mass hung on its one spring, and
// its period as the closed form gives it, 2π√(m/k).
export function oscillator(text = fs.readFileSync(SPRING_FILE, 'utf8')) {
  const masses = fileMasses(text);
  const [spring] = fileSprings(text);
  // A fixed mass is written with a negative mass value.
  const bob = masses.find((m) => m.m > 0);
  const top = masses.find((m) => m.m < 0);
  assert.ok(bob && top && spring, 'the example is not one free mass on one spring from a fixed one');
  return { bob, top, spring, period: (m = bob.m) => 2 * Math.PI * Math.sqrt(m / spring.ks) };
}

// The world's height, for the file's y-up positions as drawing pixels.
export async function drawingY(q, y) {
  const { H } = await q.world();
  return H - y;
}

// Drops the example on the page and waits for its two masses and spring.
export async function dropSpring(q) {
  await q.dropFile(SPRING_FILE);
  await q.waitCounts(2, 1);
}

// Selects the free mass in Edit mode and marks it as a probe with p.
export async function markBob(q) {
  const { bob } = oscillator();
  await q.mode('edit');
  await q.click(bob.x, await drawingY(q, bob.y));
  await q.waitFor(async () => (await q.text('#readout')).startsWith(`mass ${bob.id}\n`),
    'the readout to show the selected mass');
  await q.key('p');
  await q.waitFor(async () => (await q.text('#probes')).includes(`mass ${bob.id}`), 'the probe to be listed');
}

// "T = 6.28319 ± 0.00000 (6 periods)": T, the spread and the count, or
// null when there is no period yet.
export function parsePeriod(text) {
  const m = /T = (\S+) ± (\S+) \((\d+) periods?\)/.exec(text);
  return m ? { T: Number(m[1]), text: m[1], spread: Number(m[2]), count: Number(m[3]) } : null;
}

export async function periodOf(q, mass) {
  return parsePeriod(await q.text(`#probes [data-probe="${mass}"] .period`));
}

// Runs until the probe's period has been timed over at least n periods,
// then stops; the period.
export async function runForPeriods(q, mass, n = 6) {
  await q.action('go');
  await q.blur();
  let p = null;
  await q.waitFor(async () => {
    p = await periodOf(q, mass);
    return p && p.count >= n;
  }, `${n} periods of mass ${mass}`, 120000);
  await q.action('go');
  await q.blur();
  return periodOf(q, mass);
}

export async function statusOf(q) {
  const s = parseStatus(await q.status());
  assert.ok(s, `the status line is not the core's: "${await q.status()}"`);
  return s;
}

// K of "Samples every K steps (...)".
export async function sampleEvery(q) {
  const m = /Samples every (\d+) steps?/.exec(await q.text('#recording'));
  assert.ok(m, `the recording line is "${await q.text('#recording')}"`);
  return Number(m[1]);
}

// The last step of an energy file.
export function lastStep(csv) {
  const lines = String(csv).trim().split('\n');
  return Number(lines[lines.length - 1].split(',')[0]);
}

// Whether quivermesh-sim takes --probe.
export function simTakesProbes() {
  const help = execFileSync(sim, ['--help'], { encoding: 'utf8' });
  return help.includes('--probe');
}

// quivermesh-sim's --energy bytes for file run for steps, every K, with
// the given probes' columns.
export function simEnergy(scratch, file, steps, every, probes = []) {
  assert.ok(fs.existsSync(sim), `no quivermesh-sim at ${sim}`);
  const out = path.join(scratch, `energy-${process.hrtime.bigint()}.csv`);
  const args = ['--steps', String(steps), '--every', String(every), '--energy', out];
  for (const p of probes) args.push('--probe', String(p));
  execFileSync(sim, [...args, file]);
  const bytes = fs.readFileSync(out);
  fs.rmSync(out);
  return bytes;
}

// An element's pixels as a user sees them: a screenshot of its box, and
// the scale of device pixels to CSS pixels.
export async function elementPicture(q, selector) {
  const box = await q.page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height };
  });
  assert.ok(box.width > 0 && box.height > 0, `${selector} is not shown`);
  const png = await q.page.screenshot({ type: 'png', clip: { ...box, scale: 1 }, captureBeyondViewport: true });
  const img = decodePng(Buffer.from(png));
  return { img, box, s: img.width / box.width };
}

export function hexColour(hex) {
  const v = parseInt(hex.slice(1), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

// Pixels of pic within tol of colour in the CSS box (x, y, w, h) of it.
export function countColour(pic, colour, { x = 0, y = 0, w = pic.box.width, h = pic.box.height } = {}, tol = 24) {
  const [cr, cg, cb] = typeof colour === 'string' ? hexColour(colour) : colour;
  const { img, s } = pic;
  let n = 0;
  for (let py = Math.floor(y * s); py < Math.min(img.height, Math.ceil((y + h) * s)); py++) {
    for (let px = Math.floor(x * s); px < Math.min(img.width, Math.ceil((x + w) * s)); px++) {
      const o = (py * img.width + px) * 4;
      if (Math.abs(img.rgba[o] - cr) <= tol && Math.abs(img.rgba[o + 1] - cg) <= tol && Math.abs(img.rgba[o + 2] - cb) <= tol) n++;
    }
  }
  return n;
}

// The length in CSS pixels of the run of colour along the row at CSS y.
export function runLength(pic, colour, y, x0 = 0, x1 = pic.box.width, tol = 24) {
  return countColour(pic, colour, { x: x0, y, w: x1 - x0, h: 1 / pic.s }, tol) / pic.s;
}
