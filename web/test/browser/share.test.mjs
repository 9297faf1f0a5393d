// Share links: a structure sent in the address and opened in a fresh page
// saves the same bytes; hostile links are refused with a message and leave
// the page working.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import * as t from 'node:test';
import zlib from 'node:zlib';

import { base64url, fromBase64url, placeStructure, useSession } from './harness.mjs';

const session = useSession(t);

const REFUSED = 'Cannot open the shared link';
const LIMIT = 32768;

async function share(q) {
  await q.action('share');
  return q.waitFor(async () => q.page.$eval('input#share-link', (e) => e.value), 'a link in #share-link');
}

t.test('a shared link opened in a fresh page loads the structure: its save has the same bytes', async () => {
  const q = await session.s.open();
  await placeStructure(q);
  // A parameter away from its default travels with the structure.
  await q.toggle('[data-force="0"] input[type=checkbox]', true);
  const saved = (await q.save()).bytes;

  const link = await share(q);
  const readOnly = await q.page.$eval('input#share-link', (e) => e.readOnly);
  assert.ok(readOnly, '#share-link is not read-only');
  const prefix = `${q.session.url}#qm=`;
  assert.ok(link.startsWith(prefix), `the link "${link.slice(0, 80)}" does not start with ${prefix}`);
  const data = link.slice(prefix.length);
  assert.match(data, /^[A-Za-z0-9_-]+$/, 'the link is not base64url without padding');
  assert.ok(data.length <= LIMIT);
  // The fragment is the data file, deflated raw.
  assert.equal(zlib.inflateRawSync(fromBase64url(data)).toString('utf8'), saved.toString('utf8'));
  q.assertNoErrors();

  // A fresh page (a browser context of its own) opened at the link.
  const fresh = await session.s.open(link.slice(q.session.url.length));
  await fresh.waitCounts(3, 2);
  assert.equal((await fresh.save()).bytes.toString('utf8'), saved.toString('utf8'));
  fresh.assertNoErrors();
  await fresh.close();

  // A page already open that is sent to the link (a hashchange) loads it too.
  const open = await session.s.open();
  await open.waitCounts(0, 0);
  await open.page.goto(link);
  await open.waitCounts(3, 2);
  assert.equal((await open.save()).bytes.toString('utf8'), saved.toString('utf8'));
  open.assertNoErrors();
  await open.close();
  await q.close();
});

t.test('a structure too big for a link is not shared: the page says to share it as a file', async () => {
  const q = await session.s.open();
  await q.dropFile(q.scratchFile('big.qmf', bigFile(4000)));
  await q.waitCounts(4000, 0);
  await q.page.$eval('input#share-link', (e) => e.value).then((v) => assert.equal(v, '', 'a link before Share'));
  await q.action('share');
  const m = await q.waitMessage((m) => /file/i.test(m) && m !== '' && !m.startsWith('Loaded'), 'a message saying to share it as a file');
  assert.ok(/share/i.test(m), `the message "${m}" does not speak of sharing`);
  const link = await q.page.$eval('input#share-link', (e) => e.value);
  assert.ok(!link.includes('#qm=') || link.length - link.indexOf('#qm=') - 4 <= LIMIT, 'an oversize link was made');
  q.assertNoErrors();
  await q.close();
});

// A valid data file of n masses at random places: its deflated, encoded form
// is far longer than a link may be.
function bigFile(n) {
  const lines = ['#1.0 *** Quivermesh data file'];
  let seed = Buffer.from('quivermesh');
  for (let i = 1; i <= n; i++) {
    seed = crypto.createHash('sha256').update(seed).digest();
    const x = 10 + (seed.readUInt32LE(0) % 620000) / 1000, y = 10 + (seed.readUInt32LE(4) % 530000) / 1000;
    lines.push(`mass ${i} ${x} ${y} 0 0 1 1`);
  }
  return lines.join('\n') + '\n';
}

// Each link holds data that the page must refuse.
const hostile = [
  ['garbage that is not base64url', () => '!!not*base64~~%%'],
  ['base64url of bytes that are not a deflate stream', () => base64url(Buffer.concat([Buffer.from([0xff, 0xff]), Buffer.from('plain text, never deflated')]))],
  ['a decompression bomb: a small link that expands to about 24 MB', () => base64url(zlib.deflateRawSync(Buffer.alloc(24 << 20), { level: 9 }))],
  ['a link over 32768 characters', () => base64url(zlib.deflateRawSync(Buffer.from(bigFile(4000)), { level: 9 }))],
  ['a deflated file the reader refuses', () => base64url(zlib.deflateRawSync(Buffer.from('this is no data file\nmass x y z\n')))],
  ['a deflate stream cut short', () => base64url(zlib.deflateRawSync(Buffer.from(bigFile(50))).subarray(0, 200))],
];

for (const [name, make] of hostile) {
  const data = make();
  t.test(`hostile link, ${name}: refused at start with a message`, async () => {
    if (name.includes('over 32768')) assert.ok(data.length > LIMIT, `the oversize case is only ${data.length} long`);
    if (name.includes('bomb')) assert.ok(data.length <= LIMIT, `the bomb is ${data.length} long`);
    const q = await session.s.open(`#qm=${data}`);
    await q.waitMessage((m) => m.startsWith(REFUSED), `a message beginning "${REFUSED}"`);
    await q.waitCounts(0, 0);
    // The page still works.
    await q.mode('mass');
    await q.click(320, 275);
    await q.waitCounts(1, 0);
    q.assertNoErrors();
    await q.close();
  });

  t.test(`hostile link, ${name}: refused in an open page, the world left as it is`, async () => {
    const q = await session.s.open();
    await placeStructure(q);
    const before = (await q.save()).bytes.toString('utf8');
    await q.page.goto(`${q.session.url}#qm=${data}`);
    await q.waitMessage((m) => m.startsWith(REFUSED), `a message beginning "${REFUSED}"`);
    await q.waitCounts(3, 2);
    assert.equal((await q.save()).bytes.toString('utf8'), before, 'the refused link changed the world');
    await q.mode('mass');
    await q.click(500, 400);
    await q.waitCounts(4, 2);
    q.assertNoErrors();
    await q.close();
  });
}
