// The kept copy: the structure's data file in the browser's storage, so
// that a closed or reloaded tab loses nothing, as the desktop program's
// recovery file does.  The module says when a write is due (the recovery
// file's rule); this file writes and reads the one storage entry.  Nothing
// is loaded unless the user asks (the Recover button).

export const RECOVERY_KEY = 'quivermesh.recovery';
export const RECOVERY_NAME = 'recovery.qmf';

// Data files are bytes: one character per byte, so that any byte comes
// back as it went.
function toText(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return s;
}

function fromText(text) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c > 255)
      return null;
    out[i] = c;
  }
  return out;
}

// Why the browser would not keep it, in the user's words.
function storageFailure(e) {
  const name = e && e.name;
  if (name === 'QuotaExceededError')
    return 'its storage for this page is full';
  if (name === 'SecurityError')
    return 'its storage is disabled for this page';
  return (e && e.message) || String(e);
}

// localStorage, or an exception when the browser refuses it (disabled
// storage throws on the mere access).
function storage() {
  const s = window.localStorage;
  if (!s)
    throw new Error('it has no storage for pages');
  return s;
}

export class Keeper {
  // world: the page's world in the module; say(text): the message line;
  // name(): the file name the structure goes by; onchange(): told when what
  // is kept may have changed.
  constructor(world, say, name, onchange) {
    this.world = world;
    this.say = say;
    this.name = name;
    this.onchange = onchange;
    // The last write failed and said so: the next failures are quiet
    // until a write takes again.
    this.failing = false;
    // The data file this page last kept, or null before its first write.
    this.keptText = null;
  }

  // What is kept: { state: 'none' }, { state: 'damaged', why } or
  // { state: 'kept', bytes, name, when (a Date or null) }.
  read() {
    let raw;
    try {
      raw = storage().getItem(RECOVERY_KEY);
    } catch {
      return { state: 'none' };
    }
    if (raw === null)
      return { state: 'none' };
    let record;
    try {
      record = JSON.parse(raw);
    } catch {
      return { state: 'damaged', why: 'it is not a record of this page' };
    }
    if (!record || typeof record !== 'object' || typeof record.file !== 'string')
      return { state: 'damaged', why: 'it holds no data file' };
    const bytes = fromText(record.file);
    if (bytes === null)
      return { state: 'damaged', why: 'its data file is not bytes' };
    const when = Number.isFinite(record.kept) ? new Date(record.kept) : null;
    const name = typeof record.name === 'string' && record.name ? record.name : RECOVERY_NAME;
    return { state: 'kept', bytes, name, when };
  }

  // Writes the structure when the module says a write is due; atOnce (the
  // page is being left or hidden) does not wait out the interval.  Never
  // throws: a failure is said once.
  keep(atOnce = false) {
    const world = this.world;
    const now = performance.now() / 1000;
    let text = null;
    if (!world.keepDue(now, atOnce)) {
      // On the way out, what the history does not count (a parameter, a
      // run's motion) is kept too, once this page has kept something: a
      // page only opened and closed leaves the last one alone.
      if (!atOnce || this.keptText === null)
        return;
      const bytes = world.dataFile();
      text = bytes === null ? null : toText(bytes);
      if (text === null || text === this.keptText)
        return;
    }
    let ok = false;
    try {
      if (text === null) {
        const bytes = world.dataFile();
        if (bytes === null)
          throw new Error('the structure cannot be written');
        text = toText(bytes);
      }
      const record = JSON.stringify({ kept: Date.now(), name: this.name(), file: text });
      storage().setItem(RECOVERY_KEY, record);
      this.keptText = text;
      ok = true;
    } catch (e) {
      if (!this.failing)
        this.say(`Cannot keep the structure in this browser: ${storageFailure(e)}; save it as a file`);
    }
    world.keepDone(now, ok);
    this.failing = !ok;
    if (ok && this.onchange)
      this.onchange();
  }

  // Counts the structure as it is now as kept, without writing it: a page
  // opened at a link or an example leaves the kept structure alone until
  // the user changes something.
  baseline() {
    this.world.keepDone(performance.now() / 1000, true);
  }

  // Keeps the structure on the way out of the page and when it is hidden
  // (a tab put away may be closed without another word), and follows
  // other tabs' writes.
  install() {
    window.addEventListener('pagehide', () => this.keep(true));
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden')
        this.keep(true);
    });
    window.addEventListener('storage', (e) => {
      if ((e.key === RECOVERY_KEY || e.key === null) && this.onchange)
        this.onchange();
    });
  }
}

// The Recover button's state and tooltip for what is kept.
export function describeKept(kept) {
  if (kept.state === 'none')
    return { enabled: false, title: 'Nothing is kept in this browser yet: the structure is kept here as you work' };
  if (kept.state === 'damaged')
    return { enabled: true, title: `Open the structure kept in this browser (the kept copy is damaged: ${kept.why})` };
  const when = kept.when ? `, as it was on ${kept.when.toLocaleString()}` : '';
  return {
    enabled: true,
    title: `Open the structure kept in this browser: ${kept.name}${when} (loaded as ${RECOVERY_NAME})`,
  };
}
