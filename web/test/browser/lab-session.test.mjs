// A student's lab session with real input, start to end: drop the mass on
// a spring on the page, mark the mass as a probe, run it and read its
// period and energies, download the data (the bytes quivermesh-sim writes
// for the same file and steps), change the mass twice filling the period
// table, plot T² against m and copy the table, measure the spring with the
// ruler, and download the data and the graphs of the whole session.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { decodePng, fileMasses, useSession } from './harness.mjs';
import {
  SPRING_FILE, drawingY, dropSpring, elementPicture, lastStep, markBob, oscillator, runForPeriods,
  sampleEvery, simEnergy, simTakesProbes, statusOf,
} from './lab-steps.mjs';

const session = useSession(t);

// The columns of the probe named id (x2, y2, vx2, vy2, speed2) taken out of
// an energy file, for a quivermesh-sim that has no --probe.
function withoutProbe(csv, id) {
  const lines = csv.split('\n');
  const head = lines[0].split(',');
  const keep = head.map((h) => !new RegExp(`^(x|y|vx|vy|speed)${id}$`).test(h));
  return lines.map((l) => (l === '' ? l : l.split(',').filter((_, i) => keep[i]).join(','))).join('\n');
}

t.test('a lab session: the period of three masses on a spring, T² against m, the ruler and the data', async () => {
  const q = await session.s.open('', {
    viewport: { width: 1366, height: 900, deviceScaleFactor: 1 },
    beforeLoad: (page) => page.browserContext().overridePermissions(session.s.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']),
  });
  const osc = oscillator();
  const id = osc.bob.id;

  // 1. The mass on a spring, dropped on the page; the bob marked as a probe.
  await dropSpring(q);
  await markBob(q);

  // 2. Run it (as fast as it goes) until six periods are timed; read the
  // period, which is the closed form's to six digits.
  await q.key('*');
  const first = await runForPeriods(q, id, 6);
  assert.equal(first.text, osc.period().toPrecision(6), `T for m ${osc.bob.m}`);
  // The energies: the bars' total is the status line's.
  const e = /E (\S+) = K (\S+) \+ S (\S+) \+ G (\S+)/.exec(await q.status());
  assert.ok(e, 'no energies in the status line');
  assert.ok(Math.abs(Number(e[1]) - Number(e[2]) - Number(e[3]) - Number(e[4])) < 0.25, 'E is not K + S + G');
  await q.clickSelector(`[data-probe="${id}"] button[data-action=table-add]`);

  // 3. The data of this run: quivermesh-sim's energy file for the same file
  // and steps, the probe's columns with it.
  const k = await sampleEvery(q);
  const data = await q.download(() => q.action('download-data'));
  const csv = data.bytes.toString('utf8');
  assert.match(csv.split('\n')[0], new RegExp(`^step,time,kinetic,spring,gravity,total,x${id},y${id},vx${id},vy${id},speed${id}$`));
  const steps = lastStep(csv);
  if (simTakesProbes()) {
    assert.ok(data.bytes.equals(simEnergy(session.s.scratch, SPRING_FILE, steps, k, [id])),
      'the data differ from quivermesh-sim --energy --probe');
  } else {
    assert.equal(withoutProbe(csv, id), simEnergy(session.s.scratch, SPRING_FILE, steps, k).toString('utf8'),
      'the data\'s energies differ from quivermesh-sim --energy');
  }

  // 4. Twice a heavier mass: the bob is still selected, a new Mass applies
  // to it; run again, read the period, add the row.
  const masses = [osc.bob.m];
  for (const m of [4, 9]) {
    await q.setSlider('mass', m);
    assert.match(await q.text('#readout'), new RegExp(`mass ${m}$`), `the bob's mass is not ${m}`);
    const p = await runForPeriods(q, id, 6);
    assert.equal(p.text, osc.period(m).toPrecision(6), `T for m ${m}`);
    await q.clickSelector(`[data-probe="${id}"] button[data-action=table-add]`);
    masses.push(m);
  }
  const rows = await q.page.$$eval('#period-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.equal(rows.length, 3, `the table has ${rows.length} rows`);
  rows.forEach((r, i) => {
    assert.equal(Number(r[0]), masses[i], `row ${i}'s mass`);
    assert.equal(r[1], String(osc.spring.ks), `row ${i}'s spring constant`);
    assert.equal(r[2], osc.period(masses[i]).toPrecision(6), `row ${i}'s T`);
    // T² against m is a line through 0 of slope 4π²/k.
    assert.ok(Math.abs(Number(r[3]) / masses[i] - (4 * Math.PI ** 2) / osc.spring.ks) < 1e-4, `row ${i}'s T²`);
  });

  // 5. Plot T² against m: one point per row, rising with m.
  await q.action('table-plot');
  const plot = await elementPicture(q, '#table-plot');
  const points = [];
  const seen = new Uint8Array(plot.img.width * plot.img.height);
  const isPoint = (i) => {
    const o = i * 4;
    return Math.abs(plot.img.rgba[o] - 0xD5) < 30 && Math.abs(plot.img.rgba[o + 1] - 0x5E) < 30 && plot.img.rgba[o + 2] < 50;
  };
  for (let i = 0; i < seen.length; i++) {
    if (seen[i] || !isPoint(i)) continue;
    // Flood the blob.
    const stack = [i];
    seen[i] = 1;
    let n = 0, sx = 0, sy = 0;
    while (stack.length) {
      const j = stack.pop();
      const x = j % plot.img.width, y = (j - x) / plot.img.width;
      n++, sx += x, sy += y;
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        const nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= plot.img.width || ny >= plot.img.height) continue;
        const nj = ny * plot.img.width + nx;
        if (!seen[nj] && isPoint(nj)) {
          seen[nj] = 1;
          stack.push(nj);
        }
      }
    }
    if (n >= 6) points.push({ x: sx / n, y: sy / n });
  }
  points.sort((a, b) => a.x - b.x);
  assert.equal(points.length, 3, `the plot shows ${points.length} points`);
  // On a line through the origin: equal steps of m, equal steps of T².
  assert.ok(points[0].y > points[1].y && points[1].y > points[2].y, 'T² does not rise with m');
  const dx1 = points[1].x - points[0].x, dx2 = points[2].x - points[1].x;
  const dy1 = points[0].y - points[1].y, dy2 = points[1].y - points[2].y;
  assert.ok(Math.abs(dy1 / dx1 - dy2 / dx2) < 0.05 * (dy1 / dx1), 'the points are not on a line');

  // 6. Copy the table as text: the clipboard has the CSV, one line a row.
  await q.action('table-copy');
  await q.waitMessage((m) => /copied|copy it/.test(m), 'the copy to be told');
  const text = await q.page.$eval('#table-text', (e) => e.value);
  const lines = text.trim().split('\n');
  assert.equal(lines[0], 'mass,spring_constants,period,period_squared,spread,periods');
  assert.equal(lines.length, 4);
  lines.slice(1).forEach((l, i) => {
    const [m, ks, T] = l.split(',');
    assert.equal(Number(m), masses[i]);
    assert.equal(Number(ks), osc.spring.ks);
    assert.equal(Number(T).toPrecision(6), rows[i][2]);
  });
  const clip = await q.page.evaluate(() => navigator.clipboard.readText().catch((err) => `unread: ${err}`));
  assert.equal(clip, text, 'the clipboard does not hold the table');

  // 7. The ruler with the Ruler tool, from the fixed mass to the bob where
  // it stopped: the spring's length and angle, as the saved file gives them.
  const saved = (await q.save()).bytes;
  const [top, bob] = fileMasses(saved.toString('utf8'));
  await q.clickSelector('button[data-action=ruler]');
  await q.drag(top.x + 3, (await drawingY(q, top.y)) + 2, bob.x - 2, (await drawingY(q, bob.y)) - 4);
  const dx = bob.x - top.x, dy = bob.y - top.y;
  assert.equal(await q.text('#ruler-reading'),
    `Ruler ${Math.hypot(dx, dy).toFixed(1)} px  ${(Math.atan2(dy, dx) * 180 / Math.PI).toFixed(1)}°`);
  assert.ok((await q.save()).bytes.equals(saved), 'the ruler changed the structure');
  await q.clickSelector('button[data-action=ruler]');

  // 8. The whole session's data and graphs: every sample since the drop,
  // every K steps, up to the present step.
  const all = (await q.download(() => q.action('download-data'))).bytes.toString('utf8').trim().split('\n');
  const kept = Number(/(\d+) kept/.exec(await q.text('#recording'))[1]);
  const now = await statusOf(q);
  assert.equal(all.length, 1 + kept + (lastStep(all.join('\n')) % k === 0 ? 0 : 1));
  const stepsSeen = all.slice(1, 1 + kept).map((l) => Number(l.split(',')[0]));
  stepsSeen.forEach((s, i) => assert.equal(s, stepsSeen[0] + i * k, `sample ${i}`));
  assert.equal(Number(all[all.length - 1].split(',')[1]).toFixed(3), now.t.toFixed(3), 'the data end elsewhere than the run');
  const png = decodePng((await q.download(() => q.action('download-graph'))).bytes);
  assert.ok(png.width > 200 && png.height > 200, 'no picture of the graphs');
  q.assertNoErrors();
  await q.close();
});
