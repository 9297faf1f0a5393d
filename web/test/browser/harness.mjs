// Drives the web edition in headless Chromium as a user would: the built site
// served from this process on a free 127.0.0.1 port, the system's Chromium
// over the DevTools protocol (puppeteer-core), real mouse, key and drop
// events, and only what a user sees or gets read back: the DOM, the canvas's
// pixels (from a screenshot), downloaded files, the address.
//
// The site is build/web/site (QM_WEB_SITE overrides it); the browser is the
// first chromium or chromium-browser on PATH (QM_CHROMIUM overrides it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../../..');
export const siteDir = path.resolve(process.env.QM_WEB_SITE || path.join(repo, 'build/web/site'));
export const examplesDir = path.join(repo, 'examples');
const chromium = process.env.QM_CHROMIUM || findOnPath(['chromium', 'chromium-browser']) || '/usr/bin/chromium';

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir || '.', name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        if (fs.statSync(file).isFile()) return file;
      } catch { /* not here */ }
    }
  }
  return null;
}

// Generous: a loaded machine runs four builds beside the browser.
export const TIMEOUT = 30000;

// ------------------------------------------------------------ the server

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.json': 'application/json',
  '.qmf': 'text/plain; charset=utf-8', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon', '.txt': 'text/plain; charset=utf-8',
};

// A plain static server, as the page must work from any: files only, no
// index listing, nothing outside the root.  isolated adds the headers that
// make the page cross-origin isolated, as scripts/serve-web sends them, so
// that it steps on worker threads.
export const ISOLATION_HEADERS = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};

export async function serveSite(root = siteDir, { isolated = false } = {}) {
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      res.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
        ...(isolated ? ISOLATION_HEADERS : {}),
      });
      res.end(body);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

// ------------------------------------------------------------ the browser

// Chromium makes its single-instance socket in a folder under TMPDIR and
// stops at start-up when that path is longer than a socket's address may
// be (about 108 bytes); a long TMPDIR is then replaced by /tmp for it.
function browserEnv() {
  const env = { ...process.env };
  if (path.join(os.tmpdir(), 'org.chromium.Chromium.XXXXXX', 'SingletonSocket').length > 100) env.TMPDIR = '/tmp';
  return env;
}

export async function launchBrowser() {
  assert.ok(fs.existsSync(chromium), `no browser at ${chromium} (scripts/setup installs chromium)`);
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-extensions', '--hide-scrollbars', '--mute-audio'];
  // Chromium refuses to run as root with its sandbox on.
  if (process.geteuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args,
    env: browserEnv(),
    defaultViewport: null,
    protocolTimeout: 120000,
  });
}

// One test's world: a server, a browser, a scratch folder for downloads and
// files to drop.  close() ends all of them.  The site is served cross-origin
// isolated when opts.isolated says so, or else when QM_WEB_ISOLATED=1.
export async function startSession({ isolated = process.env.QM_WEB_ISOLATED === '1' } = {}) {
  assert.ok(fs.existsSync(path.join(siteDir, 'index.html')),
    `no page at ${siteDir}/index.html: scripts/build-web assembles the site there`);
  const site = await serveSite(siteDir, { isolated });
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    await site.close();
    throw e;
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-browser-'));
  const pages = [];
  return {
    url: site.url,
    browser,
    scratch,
    pages,
    // A page in a browser context of its own (no shared storage), opened at
    // the site's address plus suffix and ready.
    async open(suffix = '', opts = {}) {
      const p = await QmPage.open(this, site.url + suffix, opts);
      pages.push(p);
      return p;
    },
    async close() {
      try {
        await browser.close();
      } finally {
        await site.close();
        fs.rmSync(scratch, { recursive: true, force: true });
      }
    },
  };
}

// ------------------------------------------------------------ PNG decoding

// Chromium's screenshots: 8-bit RGB or RGBA, not interlaced.
export function decodePng(buf) {
  assert.ok(buf.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), 'not a PNG');
  let off = 8, width = 0, height = 0, depth = 0, ctype = 0, interlace = 0;
  const idat = [];
  while (off < buf.length) {
    const len = buf.readUInt32BE(off);
    const type = buf.toString('latin1', off + 4, off + 8);
    const data = buf.subarray(off + 8, off + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      ctype = data[9];
      interlace = data[12];
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      break;
    }
    off += 12 + len;
  }
  assert.equal(depth, 8, 'PNG bit depth');
  assert.equal(interlace, 0, 'interlaced PNG');
  const channels = { 2: 3, 6: 4 }[ctype];
  assert.ok(channels, `PNG colour type ${ctype}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      out[o] = line[x * channels];
      out[o + 1] = line[x * channels + 1];
      out[o + 2] = line[x * channels + 2];
      out[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}

// The canvas as a user sees it, sampled at world pixels: dark(x, y) says
// whether the world pixel (x, y) is drawn (dark ink on the white ground).
export class WorldPicture {
  constructor(png, box, worldW, worldH) {
    this.img = decodePng(png);
    this.box = box;
    this.W = worldW;
    this.H = worldH;
    this.sx = this.img.width / worldW;
    this.sy = this.img.height / worldH;
  }

  // The screenshot's pixel at the middle of world pixel (x, y).
  rgb(x, y) {
    const px = Math.min(this.img.width - 1, Math.floor((x + 0.5) * this.sx));
    const py = Math.min(this.img.height - 1, Math.floor((y + 0.5) * this.sy));
    const o = (py * this.img.width + px) * 4;
    return [this.img.rgba[o], this.img.rgba[o + 1], this.img.rgba[o + 2]];
  }

  dark(x, y) {
    if (x < 0 || y < 0 || x >= this.W || y >= this.H) return false;
    const [r, g, b] = this.rgb(x, y);
    return 0.299 * r + 0.587 * g + 0.114 * b < 128;
  }

  // Drawn world pixels in the square of the given half size around (x, y).
  inkNear(x, y, half = 1) {
    let n = 0;
    for (let j = y - half; j <= y + half; j++) for (let i = x - half; i <= x + half; i++) if (this.dark(i, j)) n++;
    return n;
  }

  inkIn(x0, y0, x1, y1) {
    let n = 0;
    for (let j = y0; j <= y1; j++) for (let i = x0; i <= x1; i++) if (this.dark(i, j)) n++;
    return n;
  }

  // The mean row of the drawn pixels (the picture's vertical centre of ink).
  inkRow() {
    let n = 0, sum = 0;
    for (let j = 0; j < this.H; j++) for (let i = 0; i < this.W; i++) if (this.dark(i, j)) {
      n++;
      sum += j;
    }
    return n ? sum / n : NaN;
  }
}

// ------------------------------------------------------------ the page

const BUTTONS = { 1: 'left', 2: 'middle', 3: 'right' };

export class QmPage {
  // A page in a browser context of its own, or in opts.context (shared
  // storage, as a second tab or a reopened one); opts.beforeLoad(page)
  // runs before the page's address is opened.
  static async open(session, url, { viewport = { width: 1280, height: 900, deviceScaleFactor: 1 },
    context = null, beforeLoad = null } = {}) {
    const ownContext = context === null;
    if (ownContext) context = await session.browser.createBrowserContext();
    const page = await context.newPage();
    const q = new QmPage(session, context, page, ownContext);
    await page.setViewport(viewport);
    await q.#watch();
    if (beforeLoad) await beforeLoad(page);
    await page.goto(url, { waitUntil: 'load', timeout: TIMEOUT });
    await q.waitReady();
    return q;
  }

  constructor(session, context, page, ownContext = true) {
    this.session = session;
    this.context = context;
    this.page = page;
    this.ownContext = ownContext;
    // Every console error and uncaught page error: each fails the test.
    this.errors = [];
    this.downloads = [];
    this.downloadDir = fs.mkdtempSync(path.join(session.scratch, 'downloads-'));
    this.#waiters = [];
  }

  #waiters;
  #cdp;

  async #watch() {
    const { page } = this;
    page.on('console', (msg) => {
      // The browser's own look for a site icon is no fault of the page.
      if (msg.type() === 'error' && !/\/favicon\.ico$/.test(msg.location()?.url || '')) {
        this.errors.push(`console error: ${msg.text()} (${msg.location()?.url || 'no location'})`);
      }
    });
    page.on('pageerror', (err) => this.errors.push(`page error: ${err?.message ?? err}`));
    page.on('crash', () => this.errors.push('the page crashed'));
    page.setDefaultTimeout(TIMEOUT);
    this.#cdp = await page.createCDPSession();
    // Downloads land in a folder of this page's, under their own guid;
    // the name the page suggested is kept beside.
    const bcdp = await this.session.browser.target().createCDPSession();
    this.browserCdp = bcdp;
    await bcdp.send('Browser.setDownloadBehavior', {
      behavior: 'allowAndName', downloadPath: this.downloadDir, browserContextId: this.context.id,
      eventsEnabled: true,
    });
    const begun = new Map();
    bcdp.on('Browser.downloadWillBegin', (e) => begun.set(e.guid, e.suggestedFilename));
    bcdp.on('Browser.downloadProgress', (e) => {
      if (e.state !== 'completed' && e.state !== 'canceled') return;
      if (!begun.has(e.guid)) return;
      const d = { name: begun.get(e.guid), state: e.state, file: path.join(this.downloadDir, e.guid) };
      begun.delete(e.guid);
      this.downloads.push(d);
      for (const w of this.#waiters.splice(0)) w();
    });
  }

  async waitReady() {
    await this.page.waitForFunction(() => document.body && document.body.dataset.ready === '1', { timeout: TIMEOUT });
    await this.settle();
  }

  // Returns once the page has handled the events sent so far and drawn a
  // frame after them: two animation frames (the input is dispatched before
  // the protocol answers).
  async settle() {
    await this.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
  }

  assertNoErrors(what = 'the page') {
    assert.deepEqual(this.errors, [], `${what} reported errors`);
  }

  // Closes the page, and its browser context when it has one of its own.
  async close() {
    if (this.ownContext) await this.context.close();
    else await this.page.close({ runBeforeUnload: false });
  }

  // The browser's reload, as a user's: the page is left and opened again.
  async reload() {
    await this.page.reload({ waitUntil: 'load', timeout: TIMEOUT });
    await this.waitReady();
  }

  // ---------------------------------------------------------- reading the DOM

  async text(selector) {
    return this.page.$eval(selector, (e) => e.textContent.trim());
  }

  status() {
    return this.text('#status');
  }

  message() {
    return this.text('#message');
  }

  // What the status line shows (parseStatus), or null.
  async counts() {
    this.lastStatus = await this.status();
    return parseStatus(this.lastStatus);
  }

  async waitFor(pred, what, timeout = TIMEOUT) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      last = await pred();
      if (last) return last;
      if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
      await this.settle();
    }
  }

  async waitCounts(masses, springs) {
    let seen;
    await this.waitFor(async () => {
      seen = await this.counts();
      return seen && seen.masses === masses && seen.springs === springs;
    }, `the status line to count ${masses} masses and ${springs} springs`).catch((e) => {
      throw new Error(`${e.message}; it shows ${JSON.stringify(seen)}: "${this.lastStatus}"`);
    });
  }

  async waitMessage(pred, what) {
    let m = '';
    try {
      await this.waitFor(async () => pred((m = await this.message())), what);
    } catch (e) {
      throw new Error(`${e.message}; the message is "${m}"`);
    }
    return m;
  }

  // ---------------------------------------------------------- the canvas

  // The canvas's content box in page coordinates and the world's size.
  async world() {
    const w = await this.page.$eval('canvas#world', (c) => {
      const r = c.getBoundingClientRect();
      const s = getComputedStyle(c);
      const px = (v) => parseFloat(v) || 0;
      const left = r.left + px(s.borderLeftWidth) + px(s.paddingLeft);
      const top = r.top + px(s.borderTopWidth) + px(s.paddingTop);
      const width = r.width - px(s.borderLeftWidth) - px(s.borderRightWidth) - px(s.paddingLeft) - px(s.paddingRight);
      const height = r.height - px(s.borderTopWidth) - px(s.borderBottomWidth) - px(s.paddingTop) - px(s.paddingBottom);
      return {
        left, top, width, height,
        W: Number(c.dataset.worldWidth), H: Number(c.dataset.worldHeight),
        backingW: c.width, backingH: c.height, dpr: devicePixelRatio,
        scrollX, scrollY,
      };
    });
    assert.ok(w.W > 0 && w.H > 0, 'canvas#world has no data-world-width/height');
    assert.ok(w.width > 0 && w.height > 0, 'canvas#world is not shown');
    return w;
  }

  // The page (viewport) point at the middle of world pixel (x, y).
  async at(x, y) {
    const w = await this.world();
    return { x: w.left + ((x + 0.5) * w.width) / w.W, y: w.top + ((y + 0.5) * w.height) / w.H };
  }

  async picture() {
    const w = await this.world();
    // A screenshot in CSS pixels of the canvas's box: what is on the screen.
    const png = await this.page.screenshot({
      type: 'png',
      clip: { x: w.left + w.scrollX, y: w.top + w.scrollY, width: w.width, height: w.height, scale: 1 },
      captureBeyondViewport: false,
    });
    return new WorldPicture(Buffer.from(png), w, w.W, w.H);
  }

  // ---------------------------------------------------------- input

  async move(x, y) {
    const p = await this.at(x, y);
    await this.page.mouse.move(p.x, p.y);
  }

  // A click of button 1, 2 or 3 (the X program's numbering) at world pixel
  // (x, y).
  async click(x, y, button = 1, { shift = false } = {}) {
    const p = await this.at(x, y);
    if (shift) await this.page.keyboard.down('Shift');
    await this.page.mouse.move(p.x, p.y);
    await this.page.mouse.down({ button: BUTTONS[button] });
    await this.page.mouse.up({ button: BUTTONS[button] });
    if (shift) await this.page.keyboard.up('Shift');
    await this.settle();
  }

  // Press at the start, steps motions along the line, release at the end.
  async drag(x0, y0, x1, y1, button = 1, steps = 8) {
    const a = await this.at(x0, y0);
    const b = await this.at(x1, y1);
    await this.page.mouse.move(a.x, a.y);
    await this.page.mouse.down({ button: BUTTONS[button] });
    for (let i = 1; i <= steps; i++) {
      await this.page.mouse.move(a.x + ((b.x - a.x) * i) / steps, a.y + ((b.y - a.y) * i) / steps);
    }
    await this.page.mouse.up({ button: BUTTONS[button] });
    await this.settle();
  }

  // A key with modifiers, e.g. key('z', ['Control']).  The pointer rests on
  // the page, no input has the focus.
  async key(name, modifiers = []) {
    await this.blur();
    for (const m of modifiers) await this.page.keyboard.down(m);
    await this.page.keyboard.press(name);
    for (const m of [...modifiers].reverse()) await this.page.keyboard.up(m);
    await this.settle();
  }

  // Gives the keys to the page rather than to a control that has the focus.
  async blur() {
    await this.page.evaluate(() => document.activeElement && document.activeElement.blur && document.activeElement.blur());
  }

  async clickSelector(selector) {
    const el = await this.page.waitForSelector(selector, { visible: true, timeout: TIMEOUT });
    assert.ok(el, `no ${selector} on the page`);
    await el.click();
    await el.dispose();
    await this.settle();
  }

  async mode(name) {
    await this.clickSelector(`input[type=radio][name=mode][value=${name}]`);
    const checked = await this.page.$eval(`input[type=radio][name=mode][value=${name}]`, (e) => e.checked);
    assert.ok(checked, `mode ${name} is not chosen after a click on it`);
  }

  action(key) {
    return this.clickSelector(`button[data-action=${key}]`);
  }

  async checked(selector) {
    return this.page.$eval(selector, (e) => e.checked);
  }

  // Sets a checkbox to on or off by clicking it when it is not.
  async toggle(selector, on) {
    if ((await this.checked(selector)) !== on) await this.clickSelector(selector);
    assert.equal(await this.checked(selector), on, `${selector} did not turn ${on ? 'on' : 'off'}`);
  }

  // Types a value into a slider's number box and commits it (change).
  async setSlider(key, value) {
    const sel = `[data-slider=${key}] input.slider-number`;
    const el = await this.page.waitForSelector(sel, { visible: true });
    await el.click({ count: 3 });
    await this.page.keyboard.down('Control');
    await this.page.keyboard.press('a');
    await this.page.keyboard.up('Control');
    await this.page.keyboard.type(String(value));
    await this.page.keyboard.press('Enter');
    await el.dispose();
    await this.blur();
    await this.settle();
  }

  // ---------------------------------------------------------- files

  // Runs act (which should make the page download a file) and returns the
  // download: { name, bytes }.
  async download(act) {
    const before = this.downloads.length;
    const done = new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error('no download arrived')), TIMEOUT);
      const check = () => {
        if (this.downloads.length > before) {
          clearTimeout(t);
          resolve();
        } else {
          this.#waiters.push(check);
        }
      };
      check();
    });
    await act();
    await done;
    const d = this.downloads[before];
    assert.equal(d.state, 'completed', `the download of ${d.name} did not complete`);
    return { name: d.name, bytes: fs.readFileSync(d.file) };
  }

  save() {
    return this.download(() => this.action('save'));
  }

  // Drops a file of the disk on the page at world pixel (x, y), as a file
  // manager does: drag enter, drag over, drop.
  async dropFile(file, { x = 320, y = 275, shift = false } = {}) {
    const p = await this.at(x, y);
    const data = { items: [], files: [path.resolve(file)], dragOperationsMask: 1 };
    const modifiers = shift ? 8 : 0;
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await this.#cdp.send('Input.dispatchDragEvent', { type, x: p.x, y: p.y, data, modifiers });
    }
    await this.settle();
  }

  // A file of the session's scratch folder with the given bytes.
  scratchFile(name, bytes) {
    const f = path.join(this.session.scratch, name);
    fs.writeFileSync(f, bytes);
    return f;
  }
}

// The core's status line, "t 12.350  dt 0.0250  x10  masses 120  springs 300
// E ...", with "x10 (x6.8)" for a run that falls behind: its time, speed,
// reached speed (null when not shown) and counts, or null when it is not
// such a line.
export function parseStatus(status) {
  const m = /^t (\S+)\s+dt (\S+)\s+(\S+)(?: \((x\S+)\))?\s+masses (\d+)\s+springs (\d+)\s+E /.exec(status);
  if (!m) return null;
  return {
    t: Number(m[1]), dt: Number(m[2]), speed: m[3], reached: m[4] ?? null,
    masses: Number(m[5]), springs: Number(m[6]),
  };
}

// The counts of a data file: its "mass" and "spng" lines.
export function fileCounts(text) {
  const lines = String(text).split('\n');
  return {
    masses: lines.filter((l) => l.startsWith('mass ')).length,
    springs: lines.filter((l) => l.startsWith('spng ')).length,
  };
}

// The masses of a data file: id, x, y, vx, vy, mass, elasticity.
export function fileMasses(text) {
  return String(text).split('\n').filter((l) => l.startsWith('mass ')).map((l) => {
    const [, id, x, y, vx, vy, m, e] = l.split(/\s+/);
    return { id: Number(id), x: Number(x), y: Number(y), vx: Number(vx), vy: Number(vy), m: Number(m), e: Number(e) };
  });
}

// ------------------------------------------------------------ shared steps

// Three masses and the two springs that join them in a row, at world
// pixels (drawing-area pixels, y down) — the X program's e2e spots.
export const SPOTS = [{ x: 100, y: 100 }, { x: 200, y: 150 }, { x: 300, y: 100 }];

export async function placeStructure(q) {
  await q.mode('mass');
  for (const [i, s] of SPOTS.entries()) {
    await q.click(s.x, s.y);
    await q.waitCounts(i + 1, 0);
  }
  await q.mode('spring');
  await q.drag(SPOTS[0].x, SPOTS[0].y, SPOTS[1].x, SPOTS[1].y);
  await q.waitCounts(3, 1);
  await q.drag(SPOTS[1].x, SPOTS[1].y, SPOTS[2].x, SPOTS[2].y);
  await q.waitCounts(3, 2);
}

// The session of a test file: started before its tests, closed after, and
// every page it opened checked for errors by the test that opened it.
export function useSession(t, opts = {}) {
  const box = {};
  t.before(async () => {
    box.s = await startSession(opts);
  });
  t.after(async () => {
    await box.s?.close();
  });
  return box;
}

// base64url without padding, as the share link holds it.
export function base64url(buf) {
  return Buffer.from(buf).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64url(s) {
  return Buffer.from(s.replace(/-/g, '+').replace(/_/g, '/'), 'base64');
}
