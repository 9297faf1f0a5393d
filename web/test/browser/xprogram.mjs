// The X program driven from outside as a user would: a private Xvfb server
// (a free display chosen by the server itself), the built quivermesh in a
// scratch folder of its own, real input through XTest with xdotool.
//
// The program is build/web-x/quivermesh (QM_X_PROGRAM overrides it).
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { TIMEOUT, repo } from './harness.mjs';

export const xProgram = path.resolve(process.env.QM_X_PROGRAM || path.join(repo, 'build/web-x/quivermesh'));

const until = async (pred, what, timeout = TIMEOUT) => {
  const end = Date.now() + timeout;
  for (;;) {
    const v = pred();
    if (v) return v;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
};

// The panel's controls at the program's scale 1 (panel pixels).
export const PANEL = {
  edit: [147, 29], mass: [52, 79], spring: [147, 79], gravity: [18, 243], go: [163, 243],
  insertFile: [148, 499], loadFile: [49, 524], saveFile: [148, 524], quit: [148, 549],
};

export async function startXProgram() {
  assert.ok(fs.existsSync(xProgram), `no X program at ${xProgram}`);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-xprog-'));
  for (const d of ['home', 'state']) fs.mkdirSync(path.join(scratch, d));
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let xlog = '';
  xvfb.stderr.on('data', (d) => { xlog += d; });
  let shown = '';
  xvfb.stdio[3].on('data', (d) => { shown += d; });
  await until(() => /^\d+\n/.test(shown) || xvfb.exitCode !== null, 'Xvfb to start');
  const display = `:${shown.trim()}`;
  assert.match(display, /^:\d+$/, `Xvfb did not start: ${xlog}`);

  const env = { PATH: process.env.PATH, DISPLAY: display, QUIVERMESHDIR: `${scratch}/`,
    HOME: path.join(scratch, 'home'), XDG_STATE_HOME: path.join(scratch, 'state') };
  const errFile = path.join(scratch, 'stderr.txt');
  const err = fs.openSync(errFile, 'w');
  const prog = spawn(xProgram, ['-geometry', '843x565+0+0', '-fg', 'black', '-bg', 'white', '-hl', 'green'],
    { cwd: scratch, env, stdio: ['ignore', 'ignore', err] });
  fs.closeSync(err);
  let exited = null;
  prog.on('exit', (code, sig) => { exited = code ?? 128 + (os.constants.signals[sig] || 0); });

  const x = (cmd, args) => execFileSync(cmd, args, { env, encoding: 'utf8', timeout: TIMEOUT });
  const tool = (...args) => x('xdotool', args.map(String));
  // The same without holding up this process, so that a page can be driven
  // meanwhile; the events still reach the program in the order sent.
  const run = promisify(execFile);
  const toolAsync = (...args) => run('xdotool', args.map(String), { env, encoding: 'utf8', timeout: TIMEOUT });

  // The main window, then the drawing area: its child at (201, 0).
  const main = await until(() => {
    if (exited !== null) assert.fail(`the X program ended (${exited}): ${fs.readFileSync(errFile, 'utf8')}`);
    try {
      return x('xdotool', ['search', '--onlyvisible', '--name', '^Quivermesh$']).trim().split('\n')[0];
    } catch {
      return '';
    }
  }, 'the X program\'s window');
  // The panel is the child at (0, 0), the drawing area the one at (201, 0);
  // points are given inside each (past its border).
  const tree = await until(() => {
    const t = x('xwininfo', ['-children', '-id', main]);
    return /\+0\+0 /.test(t) && / 642x\d+\+201\+0 /.test(t) ? t : '';
  }, 'the X program\'s panel and drawing area');
  const child = (re) => {
    const m = new RegExp(`^\\s*(0x[0-9a-f]+) .*${re}`, 'm').exec(tree);
    assert.ok(m, `no child window ${re} in\n${tree}`);
    // xwininfo gives the outer corner; the inside starts past the border.
    const info = x('xwininfo', ['-id', m[1]]);
    const b = Number(/Border width:\s+(\d+)/.exec(info)[1]);
    return {
      x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]) + b,
      y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]) + b,
      h: Number(/Height:\s+(\d+)/.exec(info)[1]),
    };
  };
  const pan = child(' \\d+x\\d+\\+0\\+0 ');
  const draw = child(' 642x\\d+\\+201\\+0 ');
  const drawH = draw.h;
  const dx = (v) => draw.x + v, dy = (v) => draw.y + v;
  const mid = () => ['mousemove', dx(321), dy(275)];

  return {
    scratch,
    drawH,
    // Panel and drawing-area points in root coordinates.
    panelClick(name, button = 1) {
      const [px, py] = PANEL[name];
      tool('mousemove', pan.x + px, pan.y + py, 'click', button);
    },
    click(x0, y0, button = 1) {
      tool('mousemove', dx(x0), dy(y0), 'click', button);
    },
    drag(x0, y0, x1, y1, button = 1, steps = 8) {
      const args = ['mousemove', dx(x0), dy(y0), 'mousedown', button];
      for (let i = 1; i <= steps; i++) {
        args.push('mousemove', dx(Math.round(x0 + ((x1 - x0) * i) / steps)), dy(Math.round(y0 + ((y1 - y0) * i) / steps)));
      }
      args.push('mouseup', button);
      tool(...args);
    },
    // Keys go to the window under the pointer: the drawing area's middle.
    // Several names: pressed one after the other.
    key(...names) {
      if (names.length) tool(...mid(), 'key', ...names);
    },
    // The keys without holding up this process (see toolAsync).
    async press(...names) {
      if (names.length) await toolAsync(...mid(), 'key', ...names);
    },
    // A file command (the Load File, Insert File or Save File button) with
    // the name typed on the file-name line as a user does: the line emptied,
    // the name, Enter.  The program handles its events in order, so what
    // comes after sees the command done.
    async fileCommand(button, name) {
      const [px, py] = PANEL[button];
      await toolAsync('mousemove', pan.x + px, pan.y + py, 'click', 1, ...mid(), 'key', 'ctrl+u',
        'type', '--delay', '1', name);
      await toolAsync('key', 'Return');
    },
    load(file) {
      return this.fileCommand('loadFile', path.resolve(file));
    },
    insert(file) {
      return this.fileCommand('insertFile', path.resolve(file));
    },
    // Save File as NAME, typed without the extension (the program adds it)
    // and so relative to the program's folder, the scratch folder; a new
    // name each time.  The file is complete once it is there, as a save
    // puts it in place by a rename.
    async save(name) {
      const file = path.join(scratch, `${name}.qmf`);
      assert.ok(!fs.existsSync(file), `${file} is there before the save`);
      await this.fileCommand('saveFile', name);
      await until(() => fs.existsSync(file), `the X program to save ${file}`);
      return fs.readFileSync(file);
    },
    async quit() {
      await toolAsync('mousemove', pan.x + PANEL.quit[0], pan.y + PANEL.quit[1], 'click', 1);
      await until(() => exited !== null, 'the X program to quit');
      assert.equal(exited, 0, `the X program ended with ${exited}: ${this.stderr()}`);
    },
    async saveAndQuit(name) {
      const bytes = await this.save(name);
      await this.quit();
      return bytes;
    },
    // What the program wrote on standard error so far (a load's warnings).
    stderr() {
      return fs.readFileSync(errFile, 'utf8');
    },
    async close() {
      if (exited === null) prog.kill('SIGKILL');
      await until(() => exited !== null, 'the X program to end');
      if (xvfb.exitCode === null) {
        const gone = new Promise((r) => xvfb.once('exit', r));
        xvfb.kill('SIGTERM');
        await gone;
      }
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}
