// The WebAssembly module behind small JavaScript functions: strings and
// bytes in and out of its memory.  Every model decision is the module's;
// this file only moves data.

// Flags the module's calls return (core/actions.h, web/qm_web.cpp).
export const AR_DRAW = 1;
export const AR_ALL = 2;
export const AR_REFUSED = 4;
export const AR_VALUES = 8;   // the panel's values changed
export const AR_FORCE = 16;   // the force sliders show another force
export const WF_HANDLED = 64;
export const WF_HELP = 128;
// The lab's g key: fold or unfold the graphs (web/qm_lab.cpp).
export const WF_GRAPHS = 256;

// The command keys' code for Delete and BackSpace (core/actions.h).
export const KEY_DELETE = -1;

// Editing modes (core/gesture.h).
export const MODES = { edit: 0, mass: 1, spring: 2 };

// Which module the page runs.  The threaded one shares its memory with
// worker threads, which a browser allows only to a page that is
// cross-origin isolated (served with Cross-Origin-Opener-Policy: same-origin
// and Cross-Origin-Embedder-Policy: require-corp); anywhere else the page
// runs the module that steps on one thread.  Both step to the same bits.
export const THREADED = globalThis.crossOriginIsolated === true;
const SCRIPT = THREADED ? 'quivermesh-threads.js' : 'quivermesh.js';

// The module's script, loaded once: a classic script, so that the threaded
// module finds its worker script and itself (for its workers) beside it.
let scriptLoaded = null;
function loadScript() {
  if (!scriptLoaded) {
    scriptLoaded = new Promise((resolve, reject) => {
      if (typeof globalThis.createQuivermesh === 'function') {
        resolve();
        return;
      }
      const script = document.createElement('script');
      script.src = new URL(SCRIPT, import.meta.url).href;
      script.onload = () => resolve();
      script.onerror = () => reject(new Error(`${SCRIPT} did not load`));
      document.head.append(script);
    });
  }
  return scriptLoaded;
}

export async function loadModule() {
  await loadScript();
  if (typeof globalThis.createQuivermesh !== 'function')
    throw new Error(`${SCRIPT} did not load`);
  const warnings = [];
  const m = await globalThis.createQuivermesh({
    print: (text) => console.log(text),
    // A load's warnings come on standard error: kept for the page.
    printErr: (text) => { warnings.push(text); console.warn(text); },
  });
  return new Quivermesh(m, warnings);
}

// The module: what is the process's (its threads, its memory) and the
// worlds made in it.
class Quivermesh {
  constructor(m, warnings) {
    this.m = m;
    this.warnings = warnings;
  }

  str(ptr) { return this.m.UTF8ToString(ptr); }

  // Calls f with a C string copy of text, freed afterwards.
  withString(text, f) {
    const n = this.m.lengthBytesUTF8(text) + 1;
    const p = this.m._malloc(n);
    try {
      this.m.stringToUTF8(text, p, n);
      return f(p);
    } finally {
      this.m._free(p);
    }
  }

  withBytes(bytes, f) {
    const p = this.m._malloc(Math.max(1, bytes.length));
    // Out of memory: nothing may be copied to address 0.
    if (!p)
      throw new Error('there is not enough memory');
    try {
      this.m.HEAPU8.set(bytes, p);
      return f(p, bytes.length);
    } finally {
      this.m._free(p);
    }
  }

  // A new empty world with a drawing area of width × height pixels, as the
  // programs start before their first load.  It lives until its free().
  newWorld(width, height) { return new World(this, width, height); }

  // The threads a large structure's step is shared among (1 for the
  // module without threads).
  threads() { return this.m._qm_threads(); }
  // The bytes of the module's memory in use, and the size it has grown to.
  memoryInUse() { return this.m._qm_memory_in_use(); }
  memorySize() { return this.m._qm_memory_size(); }
}

// One world of the module: its structure, its panel's values, its run, its
// gestures, its message and its kept copy's schedule.  Each call names the
// world's handle, so that worlds of one module never see each other's.
class World {
  constructor(q, width, height) {
    this.q = q;
    this.m = q.m;
    this.handle = this.m._qm_world_new(width, height);
    if (!this.handle)
      throw new Error('there is not enough memory for a world');
  }

  // The handle every call takes; a world freed has none.
  get h() {
    if (!this.handle)
      throw new Error('the world was freed');
    return this.handle;
  }

  // Ends the world and gives back its memory; the others go on.
  free() {
    if (this.handle)
      this.m._qm_world_free(this.handle);
    this.handle = 0;
  }

  str(ptr) { return this.q.str(ptr); }

  message() { return this.str(this.m._qm_message(this.h)); }
  status() { return this.str(this.m._qm_status(this.h)); }
  liveMasses() { return this.m._qm_live_masses(this.h); }
  // The hash of the present state, as quivermesh-sim --hash prints it.
  stateHash() { return this.str(this.m._qm_state_hash(this.h)); }
  // n animation steps at once, outside any run (for the scene table).
  steps(n) { return this.m._qm_step(this.h, n); }

  // The panel.
  sliderCount() { return this.m._qm_slider_count(this.h); }
  slider(i) {
    const m = this.m;
    const h = this.h;
    return {
      label: this.str(m._qm_slider_label(h, i)),
      format: this.str(m._qm_slider_format(h, i)),
      min: m._qm_slider_min(h, i),
      max: m._qm_slider_max(h, i),
      step: m._qm_slider_step(h, i),
      value: m._qm_slider_value(h, i),
      text: this.str(m._qm_slider_text(h, i)),
    };
  }
  setSlider(i, v) { return this.m._qm_set_slider(this.h, i, v); }
  // A typed value, read by the core as the X panel reads it.
  setSliderText(i, text) {
    return this.q.withString(text, (p) => this.m._qm_set_slider_text(this.h, i, p));
  }
  typedChar(c) { return this.m._qm_typed_char(this.h, c) !== 0; }
  toggle(k) { return this.m._qm_toggle(this.h, k) !== 0; }
  setToggle(k, on) { return this.m._qm_set_toggle(this.h, k, on ? 1 : 0); }
  forceOn(f) { return this.m._qm_force_on(this.h, f) !== 0; }
  currentForce() { return this.m._qm_current_force(this.h); }
  setForce(f, on) { return this.m._qm_set_force(this.h, f, on ? 1 : 0); }
  selectForce(f) { return this.m._qm_select_force(this.h, f); }
  command(k) { return this.m._qm_command(this.h, k); }
  undo() { return this.m._qm_undo(this.h); }
  redo() { return this.m._qm_redo(this.h); }
  canUndo() { return this.m._qm_can_undo(this.h) !== 0; }
  canRedo() { return this.m._qm_can_redo(this.h) !== 0; }

  // The run.
  running() { return this.m._qm_running(this.h) !== 0; }
  run(on) { return this.m._qm_run(this.h, on ? 1 : 0); }
  runFrame(budgetMs) { return this.m._qm_run_frame(this.h, budgetMs); }
  speed() { return this.m._qm_speed(this.h); }
  key(code) { return this.m._qm_key(this.h, code); }

  // The gestures.
  mode() { return this.m._qm_mode(this.h); }
  setMode(mode) { this.m._qm_set_mode(this.h, mode); }
  pointerDown(x, y, button, shift) { return this.m._qm_pointer_down(this.h, x, y, button, shift ? 1 : 0); }
  pointerMove(x, y, t) { return this.m._qm_pointer_move(this.h, x, y, t | 0); }
  pointerUp(x, y, button) { return this.m._qm_pointer_up(this.h, x, y, button); }
  gestureActive() { return this.m._qm_gesture_active(this.h) !== 0; }

  // The drawing: Int32Array views into the module's memory, valid until the
  // next call.
  scene() {
    const p = this.m._qm_scene(this.h) >> 2;
    const h = this.m.HEAP32;
    const head = h.subarray(p, p + 11);
    const total = 11 + 4 * (head[0] + head[1]) + 3 * (head[2] + head[3] + head[4] + head[5]);
    return h.subarray(p, p + total);
  }
  overlay() {
    const p = this.m._qm_overlay(this.h) >> 2;
    return this.m.HEAP32.subarray(p, p + 6);
  }

  // Files: the core's reader and writer.
  openFile(name, bytes, insert) {
    const h = this.h;
    this.q.warnings.length = 0;
    return this.q.withString(name, (n) =>
      this.q.withBytes(bytes, (p, len) => this.m._qm_open_file(h, n, p, len, insert ? 1 : 0)));
  }
  // The saved bytes and name, or null (the message says why).
  saveFile(name) {
    const len = this.q.withString(name, (n) => this.m._qm_save_file(this.h, n));
    if (len < 0)
      return null;
    const p = this.m._qm_saved_text(this.h);
    return { name: this.str(this.m._qm_saved_name(this.h)), bytes: this.m.HEAPU8.slice(p, p + len) };
  }
  // The kept copy's rule (web/qm_web.cpp): whether a write is due at now
  // (seconds), and the outcome of one.
  recoveryInterval() { return this.m._qm_recovery_interval(this.h); }
  keepDue(now, atOnce) { return this.m._qm_keep_due(this.h, now, atOnce ? 1 : 0) !== 0; }
  keepDone(now, ok) { this.m._qm_keep_done(this.h, now, ok ? 1 : 0); }

  // The lab (web/qm_lab.cpp): what the core records and measures, as
  // numbers and text; the page only draws them.
  f64(ptr, n) { return this.m.HEAPF64.subarray(ptr >> 3, (ptr >> 3) + n); }
  // { count, oldest, newest, every, spacing } of the recorded samples.
  recording() {
    const v = this.f64(this.m._qm_lab_recording(this.h), 5);
    return { count: v[0], oldest: v[1], newest: v[2], every: v[3], spacing: v[4] };
  }
  recordingLine() { return this.str(this.m._qm_lab_recording_line(this.h)); }
  // The samples in [end - span, end], at most maxRows, as a Float64Array
  // view of rows of rowValues numbers: step, time, K, S, G, E, then the
  // chosen quantity of each probe slot (NaN for none).  Valid until the
  // next call.
  series(end, span, maxRows, quantity) {
    const rows = this.m._qm_lab_series(this.h, end, span, maxRows, quantity);
    const width = this.m._qm_lab_row_values(this.h);
    return { rows, width, data: this.f64(this.m._qm_lab_series_data(this.h), rows * width) };
  }
  sampleAt(t) { return this.m._qm_lab_sample_at(this.h, t); }
  sampleLine(i, quantity) { return this.str(this.m._qm_lab_sample_line(this.h, i, quantity)); }
  quantityName(k) { return this.str(this.m._qm_lab_quantity_name(this.h, k)); }
  // { time, K, S, G, E } of the structure now.
  energyNow() {
    const v = this.f64(this.m._qm_lab_now(this.h), 5);
    return { time: v[0], K: v[1], S: v[2], G: v[3], E: v[4] };
  }
  // The recorded samples as quivermesh-sim --energy writes them.
  exportCsv() {
    const len = this.m._qm_lab_export(this.h);
    const p = this.m._qm_lab_text(this.h);
    return this.m.HEAPU8.slice(p, p + len);
  }
  // The graphs' looks, as every front end draws them: 0 to 3 the energies
  // E, K, S, G, 4 and on the probe slots; { colour, width, dash, label, letter }.
  looks() {
    const out = [];
    for (let i = 0; i < this.m._qm_lab_looks(this.h); i++) {
      const v = this.f64(this.m._qm_lab_look(this.h, i), 9);
      const hex = (x) => x.toString(16).padStart(2, '0');
      out.push({
        colour: `#${hex(v[0])}${hex(v[1])}${hex(v[2])}`, width: v[3], dash: Array.from(v.subarray(5, 5 + v[4])),
        label: this.str(this.m._qm_lab_look_label(this.h, i)), letter: this.str(this.m._qm_lab_look_letter(this.h, i)),
      });
    }
    return out;
  }
  // The ticks of an axis from lo to hi, about count of them: { values, labels }.
  ticks(lo, hi, count) {
    const n = this.m._qm_lab_ticks(this.h, lo, hi, count);
    const v = Array.from(this.f64(this.m._qm_lab_tick_data(this.h), n + 1));
    const step = v[0];
    const values = v.slice(1);
    return { values, labels: values.map((x) => this.str(this.m._qm_lab_tick_label(this.h, x, step))) };
  }
  probeSlots() { return this.m._qm_lab_probe_slots(this.h); }
  probe(slot) { return this.m._qm_lab_probe(this.h, slot); }
  // For each slot: { mass, x, y, radius } (mass -1: no probe).
  probeMarks() {
    const n = this.probeSlots();
    const v = this.f64(this.m._qm_lab_probe_marks(this.h), 4 * n);
    const out = [];
    for (let k = 0; k < n; k++)
      out.push({ mass: v[4 * k], x: v[4 * k + 1], y: v[4 * k + 2], radius: v[4 * k + 3] });
    return out;
  }
  toggleProbes() { return this.m._qm_lab_toggle_probes(this.h); }
  periodLine(slot) { return this.str(this.m._qm_lab_period_line(this.h, slot)); }
  stopwatchToggle() { this.m._qm_lab_stopwatch_toggle(this.h); }
  stopwatchReset() { this.m._qm_lab_stopwatch_reset(this.h); }
  stopwatchStarted() { return this.m._qm_lab_stopwatch_started(this.h) !== 0; }
  stopwatchLine() { return this.str(this.m._qm_lab_stopwatch_line(this.h)); }
  labKey(code) { return this.m._qm_lab_key(this.h, code); }
  tableAdd(slot) { return this.m._qm_lab_table_add(this.h, slot); }
  tableSize() { return this.m._qm_lab_table_size(this.h); }
  tableClear() { this.m._qm_lab_table_clear(this.h); }
  // Row i: { mass, period, periodSquared, spread, count, massIndex }.
  tableRow(i) {
    const p = this.m._qm_lab_table_row(this.h, i);
    if (!p)
      return null;
    const v = this.f64(p, 6);
    return { mass: v[0], period: v[1], periodSquared: v[2], spread: v[3], count: v[4], massIndex: v[5] };
  }
  tableCell(i, col) { return this.str(this.m._qm_lab_table_cell(this.h, i, col)); }
  tableCsv() {
    const len = this.m._qm_lab_table_csv(this.h);
    return this.str(this.m._qm_lab_text(this.h)).slice(0, len);
  }
  readout() { return this.str(this.m._qm_lab_readout(this.h)); }
  // A ruler's ends at world pixels, snapped to masses (farther for a finger).
  rulerBegin(x, y, touch) { this.m._qm_ruler_begin(this.h, x, y, touch ? 1 : 0); }
  rulerTo(x, y, touch) { this.m._qm_ruler_to(this.h, x, y, touch ? 1 : 0); }
  rulerClear() { this.m._qm_ruler_clear(this.h); }
  // { shown, x0, y0, x1, y1, mass0, mass1, length, angle, label }.
  ruler() {
    const v = this.f64(this.m._qm_ruler(this.h), 9);
    const r = { shown: v[0] !== 0, x0: v[1], y0: v[2], x1: v[3], y1: v[4], mass0: v[5], mass1: v[6],
      length: v[7], angle: v[8] };
    r.label = this.str(this.m._qm_ruler_label(this.h));
    return r;
  }

  // The data file as Save writes it, without a message (for links and the
  // kept copy).
  dataFile() {
    const len = this.m._qm_save_text(this.h);
    if (len < 0)
      return null;
    const p = this.m._qm_saved_text(this.h);
    return this.m.HEAPU8.slice(p, p + len);
  }
}
