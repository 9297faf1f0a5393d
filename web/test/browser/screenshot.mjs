// The README's picture of the web edition: the page in headless Chromium at
// 1280 × 800, an example running for a moment after Go!, taken the way a
// user would get there (the examples link, a click on Go!).
//   node web/test/browser/screenshot.mjs OUTPUT [EXAMPLE]
import fs from 'node:fs';

import { parseStatus, startSession } from './harness.mjs';

const [out, example = 'bridge'] = process.argv.slice(2);
if (!out) {
  console.error('usage: screenshot.mjs OUTPUT [EXAMPLE]');
  process.exit(2);
}

const session = await startSession();
try {
  const q = await session.open(`#example=${example}`, {
    viewport: { width: 1280, height: 800, deviceScaleFactor: 1 },
  });
  await q.clickSelector('button[data-action=go]');
  // A second and a half of simulated motion at the default speed.
  await q.waitFor(async () => (parseStatus(await q.text('#status'))?.t ?? 0) >= 15, 'the run to reach t 15');
  await q.clickSelector('button[data-action=go]');
  await q.page.mouse.move(0, 0);
  await q.settle();
  q.assertNoErrors();
  fs.writeFileSync(out, await q.page.screenshot({ type: 'png' }));
  console.log(`screenshot: wrote ${out}`);
} finally {
  await session.close();
}
