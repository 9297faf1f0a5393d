// Values typed into the panel's number fields, read by the core as the X
// panel reads them: a decimal comma, letters not taken, a number past the
// range set to the limit with a message, a text that is no number refused
// with a message while the field keeps it to be mended.
import assert from 'node:assert/strict';
import * as t from 'node:test';

import { useSession } from './harness.mjs';

const session = useSession(t);

const FIELD = '[data-slider=kspring] input.slider-number';

const cases = [
  { typed: '12,5', kspr: '12.5', message: '', open: false },
  { typed: '12.5', kspr: '12.5', message: '', open: false },
  { typed: '1a2', kspr: '12', message: '', open: false, field: '12' },
  { typed: '1e9', kspr: '10000000',
    message: 'Kspring: 1e9 is above the maximum 10000000.00; set to the maximum', open: false },
  { typed: '0', kspr: '0.01', message: 'Kspring: 0 is below the minimum 0.01; set to the minimum', open: false },
  { typed: '1..2', kspr: '1', message: 'Kspring: 1..2 is not a number', open: true, field: '1..2' },
];

for (const c of cases) {
  t.test(`"${c.typed}" typed into Kspring`, async () => {
    const q = await session.s.open();
    const el = await q.page.waitForSelector(FIELD, { visible: true });
    await el.click({ count: 3 });
    await q.page.keyboard.down('Control');
    await q.page.keyboard.press('a');
    await q.page.keyboard.up('Control');
    await q.page.keyboard.type(c.typed);
    if (c.field !== undefined)
      assert.equal(await q.page.$eval(FIELD, (e) => e.value), c.field, 'what the field took');
    await q.page.keyboard.press('Enter');
    await el.dispose();
    await q.settle();
    const message = await q.message();
    if (c.message) assert.equal(message, c.message);
    else assert.ok(!message.startsWith('Kspring:'), `a message for a good value: "${message}"`);
    const still = await q.page.$eval(FIELD, (e) => ({ focused: document.activeElement === e, value: e.value }));
    if (c.open) {
      assert.ok(still.focused, 'the refused field lost the focus');
      assert.equal(still.value, c.field, 'the refused text is not kept');
    }
    await q.blur();
    await q.settle();
    const saved = (await q.save()).bytes.toString('utf8');
    const line = /^kspr (.*)$/m.exec(saved);
    assert.ok(line, 'no kspr line in the saved file');
    assert.equal(line[1], c.kspr, `kspr after typing "${c.typed}"`);
    q.assertNoErrors();
    await q.close();
  });
}

// The two force fields hold the chosen force's values: a value typed past
// their range is set to that force's limit, and the message names that
// force's value and limit.
const forceCases = [
  { force: 0, slider: 'force2', typed: '1e9', line: 'frce 0 0 10 360',
    message: 'Direction: 1e9 is above the maximum 360.00; set to the maximum' },
  { force: 1, slider: 'force1', typed: '-1e9', line: 'frce 1 0 -10000000 2',
    message: 'Magnitude: -1e9 is below the minimum -10000000.00; set to the minimum' },
  { force: 1, slider: 'force2', typed: '1e9', line: 'frce 1 0 5 10000000',
    message: 'Damping: 1e9 is above the maximum 10000000.00; set to the maximum' },
  { force: 3, slider: 'force2', typed: '1e9', line: 'frce 3 0 10000 1000',
    message: 'Exponent: 1e9 is above the maximum 1000.00; set to the maximum' },
];

for (const c of forceCases) {
  t.test(`"${c.typed}" typed into ${c.slider} of force ${c.force}`, async () => {
    const q = await session.s.open();
    await q.clickSelector(`button[data-force-select="${c.force}"]`);
    await q.setSlider(c.slider, c.typed);
    assert.equal(await q.message(), c.message);
    const saved = (await q.save()).bytes.toString('utf8');
    const line = new RegExp(`^frce ${c.force} .*$`, 'm').exec(saved);
    assert.ok(line, `no frce ${c.force} line in the saved file`);
    assert.equal(line[0], c.line);
    q.assertNoErrors();
    await q.close();
  });
}
