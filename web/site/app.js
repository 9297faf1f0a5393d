// The page: loads the module, builds the panel, and ties the drawing area,
// the keys, the files, the share links and the run loop to the core.

import { AR_ALL, AR_DRAW, AR_FORCE, AR_REFUSED, AR_VALUES, THREADED, WF_GRAPHS, WF_HELP, loadModule } from './module.js';
import { WorldCanvas } from './canvas.js';
import { Panel } from './panel.js';
import { Lab } from './lab.js';
import { installPointer } from './pointer.js';
import { installKeys } from './keys.js';
import { Files } from './files.js';
import { LinkError, decodeLink, encodeLink, linkData, pageAddress } from './share.js';
import { Keeper, RECOVERY_NAME, describeKept } from './recovery.js';

// Wall time one animation frame may spend on steps, so that the page keeps
// answering while a big structure runs unpaced.
const FRAME_BUDGET_MS = 12;
// The status line while running: a few times a second.
const STATUS_PERIOD_MS = 200;

const $ = (sel) => document.querySelector(sel);

async function main() {
  const quivermesh = await loadModule();
  const canvas = $('#world');
  // The page's one world: every call below goes to it.
  const world = quivermesh.newWorld(Number(canvas.dataset.worldWidth), Number(canvas.dataset.worldHeight));

  // The help tells which module steps: on how many threads, or why on one.
  const threads = quivermesh.threads();
  $('#threads').textContent = threads > 1 ?
    `Stepping on ${threads} threads: a large structure's step is shared among them, to the same bits as on one.` :
    `Stepping on one thread (${THREADED ? 'the browser reports one processor' : 'the page is not cross-origin isolated'}).`;

  const messageBox = $('#message');
  const statusBox = $('#status');
  const helpBox = $('#help');
  let dirty = true;        // the structure must be drawn again
  let overlayDirty = true; // the gesture's overlay must be drawn again
  let lastStatus = 0;

  const say = (text) => { messageBox.textContent = text; };
  const dismiss = () => { messageBox.textContent = ''; };
  const emptyHint = $('#empty-hint');
  const showStatus = () => {
    statusBox.textContent = world.status();
    emptyHint.hidden = world.liveMasses() > 0;
    lastStatus = performance.now();
  };

  const drawing = new WorldCanvas(canvas, $('#world-box'), world);
  drawing.onresize = () => { dirty = true; };

  let panel = null;
  let lab = null;
  const refreshButtons = () => {
    $('button[data-action=undo]').disabled = !world.canUndo();
    $('button[data-action=redo]').disabled = !world.canRedo();
  };
  // Shows what a module call changed; pointer gestures redraw only the
  // drawing area, and the panel when they changed its values (a selection
  // shows the values its objects share).
  const show = (flags, drawingOnly = false) => {
    const text = world.message();
    if (text)
      say(text);
    if (flags & (AR_DRAW | AR_ALL))
      dirty = true;
    if (!drawingOnly || flags & (AR_ALL | AR_VALUES | AR_FORCE))
      panel.refresh(Boolean(flags & AR_ALL));
    // A structure replaced (a load, an undo) has other masses under the
    // ruler's ends.
    if (flags & AR_ALL)
      world.rulerClear();
    lab.refresh();
    // The overlay follows every motion.
    overlayDirty = true;
    refreshButtons();
    showStatus();
    return flags;
  };
  panel = new Panel($('#panel'), world, (flags) => show(flags));

  const openBytes = (name, bytes, insert) => {
    let flags;
    try {
      flags = world.openFile(name, bytes, insert);
    } catch (e) {
      say(`Cannot ${insert ? 'insert' : 'load'} ${name}: ${e.message || e}`);
      return false;
    }
    return !(show(flags) & AR_REFUSED);
  };
  const files = new Files(world, openBytes, say);
  lab = new Lab($('#lab'), world, (flags) => show(flags), say, () => files.name);
  const foldGraphs = (folded) => {
    lab.setFolded(folded);
    dirty = true;
  };
  $('button[data-action=graphs]').addEventListener('click', () => foldGraphs(!lab.folded));

  // The kept copy and the Recover button.
  const recoverButton = $('button[data-action=recover]');
  let keeper = null;
  const showKept = () => {
    const d = describeKept(keeper.read());
    recoverButton.disabled = !d.enabled;
    recoverButton.title = d.title;
  };
  keeper = new Keeper(world, say, () => files.name, showKept);
  keeper.install();

  // Any press or key puts the last message away, as the X program's strip
  // does; what the press does may say something new.
  document.addEventListener('pointerdown', dismiss, true);

  installPointer(drawing, world, show, dismiss, () => panel.primaryButton(), () => lab.rulerTool);

  const setHelp = (open) => {
    if (open)
      $('#state-hash').textContent = world.stateHash();
    helpBox.hidden = !open;
    $('button[data-action=help]').setAttribute('aria-expanded', open ? 'true' : 'false');
  };
  installKeys((code) => {
    dismiss();
    let flags = world.key(code);
    if (!flags)
      flags = world.labKey(code);
    if (flags & WF_HELP)
      setHelp(helpBox.hidden);
    if (flags & WF_GRAPHS)
      foldGraphs(!lab.folded);
    if (!flags)
      return false;
    show(flags);
    return true;
  }, () => {
    setHelp(false);
    // Esc takes the ruler away too.
    if (world.ruler().shown) {
      world.rulerClear();
      show(0, true);
    }
  });
  helpBox.addEventListener('click', (e) => { if (e.target === helpBox) setHelp(false); });
  $('.help-close').addEventListener('click', () => setHelp(false));

  const action = (key, f) => $(`button[data-action=${key}]`).addEventListener('click', f);
  action('undo', () => show(world.undo()));
  action('redo', () => show(world.redo()));
  action('help', () => setHelp(helpBox.hidden));
  action('load', () => $('#load-file').click());
  action('insert', () => $('#insert-file').click());
  action('save', () => { files.save(); show(0); });
  action('recover', () => {
    const kept = keeper.read();
    showKept();
    if (kept.state === 'none') {
      say('Nothing is kept in this browser');
    } else if (kept.state === 'damaged') {
      say(`Cannot load ${RECOVERY_NAME}: the copy kept in this browser is damaged (${kept.why})`);
    } else if (openBytes(RECOVERY_NAME, kept.bytes, false)) {
      files.name = RECOVERY_NAME;
      showExample('');
    }
  });
  files.installPickers($('#load-file'), $('#insert-file'));
  files.installDrop(document);

  // Share links.
  const shareInput = $('#share-link');
  action('share', async () => {
    const bytes = world.dataFile();
    if (bytes === null) {
      say('Cannot make a link: the structure cannot be written');
      return;
    }
    try {
      const link = `${pageAddress()}#qm=${await encodeLink(bytes)}`;
      shareInput.value = link;
      shareInput.hidden = false;
      let copied = false;
      try {
        if (navigator.clipboard && window.isSecureContext) {
          await navigator.clipboard.writeText(link);
          copied = true;
        }
      } catch {
        // Not allowed here: the link is in the field to copy by hand.
      }
      say(copied ? 'Link made and copied to the clipboard' : 'Link made: copy it from the field above');
    } catch (e) {
      shareInput.value = '';
      shareInput.hidden = true;
      say(e instanceof LinkError ? `Cannot make a link: ${e.message}` :
        `Cannot make a link: ${e.message || e}`);
    }
  });
  const openLink = async (data) => {
    const refuse = (why) => say(`Cannot open the shared link: ${why}`);
    let bytes;
    try {
      bytes = await decodeLink(data);
    } catch (e) {
      refuse(e instanceof LinkError ? e.message : 'it is damaged');
      return false;
    }
    let flags;
    try {
      flags = world.openFile('shared-link.qmf', bytes, false);
    } catch (e) {
      refuse(e.message || String(e));
      return false;
    }
    const text = world.message();
    show(flags);
    if (flags & AR_REFUSED) {
      refuse(text.replace(/^Cannot load [^:]*: /, ''));
      return false;
    }
    const warned = text.match(/ with \d+ warnings? .*$/);
    say(`Opened the shared link${warned ? warned[0] : ''}`);
    showExample('');
    return true;
  };

  // The examples menu and #example=NAME.
  const examples = $('#examples');
  const exampleNames = await Files.exampleNames();
  if (exampleNames.length > 0)
    files.examples = exampleNames;
  for (const name of exampleNames)
    examples.append(new Option(name, name));
  // The menu names the example open; a file of the user's, a shared link
  // or Reset puts it back to the empty choice.
  let openExample = '';
  const showExample = (name) => {
    openExample = name || '';
    examples.value = openExample;
  };
  files.onload = showExample;
  action('reset', () => showExample(''));
  examples.addEventListener('change', async () => {
    const name = examples.value;
    if (!name) {
      examples.value = openExample;
      return;
    }
    dismiss();
    // A refused example leaves the world, and so the menu, as it was.
    if (!(await files.openExample(name)))
      examples.value = openExample;
    examples.blur();
  });

  const openFragment = async () => {
    const hash = window.location.hash;
    const data = linkData(hash);
    if (data !== null)
      return openLink(data);
    const m = hash.match(/^#example=(.*)$/);
    if (m) {
      let name;
      try {
        name = decodeURIComponent(m[1]);
      } catch {
        name = m[1];
      }
      return files.openExample(name);
    }
    return false;
  };
  window.addEventListener('hashchange', () => {
    openFragment().catch((e) => say(`Cannot open the page address: ${e.message || e}`));
  });

  // The run: the core's pacer says which steps are due in each frame.
  let shownRunning = false;
  const frame = () => {
    try {
      if (world.running()) {
        const flags = world.runFrame(FRAME_BUDGET_MS);
        if (flags & AR_DRAW)
          dirty = true;
        const text = world.message();
        if (text)
          say(text);
        if (performance.now() - lastStatus >= STATUS_PERIOD_MS) {
          showStatus();
          panel.refreshRun();
          lab.refresh();
        }
      }
      if (world.running() !== shownRunning) {
        shownRunning = world.running();
        panel.refresh();
        lab.refresh();
        showStatus();
      }
      // Not in the middle of a gesture: a press and drag stays smooth.
      if (!world.gestureActive())
        keeper.keep();
      // The overlay is drawn with the structure: drawing both is cheaper
      // than keeping a copy of the structure to draw the overlay over.
      const changed = dirty;
      if (dirty || overlayDirty) {
        drawing.draw();
        dirty = false;
        overlayDirty = false;
      }
      lab.frame(changed);
    } catch (e) {
      console.error(e);
    }
    requestAnimationFrame(frame);
  };

  panel.refresh(true);
  refreshButtons();
  showKept();
  const fragment = window.location.hash;
  await openFragment();
  // Opened with nothing else to show: the kept structure is offered, never
  // loaded unasked.
  if (linkData(fragment) !== null || /^#example=/.test(fragment))
    keeper.baseline();
  else if (keeper.read().state !== 'none')
    say('Your last structure is kept: press Recover to open it');
  panel.refresh(true);
  lab.refresh();
  showStatus();
  drawing.draw();
  dirty = false;
  requestAnimationFrame(frame);
  document.body.dataset.ready = '1';
}

main().catch((e) => {
  console.error(e);
  const box = document.querySelector('#message');
  if (box)
    box.textContent = `The simulator could not start: ${e.message || e}`;
});
