// The lab panel beside the drawing: the graphs, the view's controls (the
// probe quantity, the window, the scroll back over the recording), the
// downloads, the stopwatch, the probes' periods, the period table with its
// T² against m, the ruler's reading and the selection's readout.  Every
// number comes from the module (web/qm_lab.cpp); this file lays it out.

import { el, section } from './dom.js';
import { AR_DRAW } from './module.js';
import { GRAPHS_HEIGHT, Graphs, PROBE_LOOK, drawTablePlot } from './graphs.js';

// The time graphs' window, in simulated time; 0 is the whole recording.
const SPANS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 0];
const DEFAULT_SPAN = 20;
const QUANTITIES = ['x', 'y', 'vx', 'vy', 'speed'];
const DEFAULT_QUANTITY = 1;


// Offers bytes (or a Blob) as a download named name.
export function offerDownload(name, data, type) {
  const blob = data instanceof Blob ? data : new Blob([data], { type });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export class Lab {
  // act(flags) shows what a call changed, as the panel's; say(text) puts a
  // message in the strip; fileName() is the structure's name, for the
  // downloads' names.
  constructor(root, world, act, say, fileName) {
    this.root = root;
    this.world = world;
    this.act = act;
    this.say = say;
    this.fileName = fileName;
    this.span = DEFAULT_SPAN;
    this.quantity = DEFAULT_QUANTITY;
    // The view's end: null follows the newest sample (always while running).
    this.end = null;
    this.cursor = null;  // the time the pointer points at
    this.rulerTool = false;
    this.plotShown = false;
    this.dirty = true;       // the graphs must be drawn again
    this.lastDrawn = null;   // what they were drawn from
    this.folded = false;
    this.probeLooks = world.looks().slice(PROBE_LOOK);
    this.build();
  }

  build() {
    const world = this.world;
    this.canvas = el('canvas', { id: 'graphs', class: 'graphs',
      'aria-label': 'Graphs: the energies now as bars, the energies and the probes against time' });
    this.canvas.style.height = `${GRAPHS_HEIGHT}px`;
    this.graphs = new Graphs(this.canvas, world);
    this.graphs.onresize = () => { this.dirty = true; };
    this.hover = el('div', { id: 'graph-values', class: 'lab-line graph-values', 'aria-live': 'off' });

    this.quantitySelect = el('select', { id: 'graph-quantity', 'aria-label': 'Probe quantity',
      title: 'The probes\' quantity the lower graph shows' });
    QUANTITIES.forEach((q, k) => this.quantitySelect.append(new Option(q, String(k))));
    this.quantitySelect.value = String(this.quantity);
    this.quantitySelect.addEventListener('change', () => {
      this.quantity = Number(this.quantitySelect.value);
      this.dirty = true;
    });
    this.spanSelect = el('select', { id: 'graph-span', 'aria-label': 'Time window',
      title: 'The simulated time the graphs show' });
    for (const s of SPANS)
      this.spanSelect.append(new Option(s === 0 ? 'whole run' : `${s} s`, String(s)));
    this.spanSelect.value = String(this.span);
    this.spanSelect.addEventListener('change', () => {
      this.span = Number(this.spanSelect.value);
      this.dirty = true;
      this.refreshScroll();
    });
    this.scroll = el('input', { type: 'range', id: 'graph-scroll', min: '0', max: '1', step: 'any',
      value: '1', 'aria-label': 'Scroll the graphs back in time',
      title: 'While stopped: scroll the graphs back over the recording' });
    this.scroll.addEventListener('input', () => {
      const r = world.recording();
      const v = Number(this.scroll.value);
      this.end = v >= r.newest ? null : v;
      this.dirty = true;
    });

    // Hovering or touching the graphs shows the values at that time; the
    // wheel scrolls them back while stopped.
    const point = (e) => {
      const r = this.canvas.getBoundingClientRect();
      const t = this.graphs.timeAt(e.clientX - r.left);
      this.setCursor(t);
    };
    this.canvas.addEventListener('pointermove', point);
    this.canvas.addEventListener('pointerdown', (e) => {
      point(e);
      try {
        this.canvas.setPointerCapture(e.pointerId);
      } catch {
        // gone already
      }
    });
    this.canvas.addEventListener('pointerleave', (e) => {
      if (e.pointerType === 'mouse')
        this.setCursor(null);
    });
    this.canvas.addEventListener('wheel', (e) => {
      if (world.running())
        return;
      const r = world.recording();
      if (r.count < 2)
        return;
      e.preventDefault();
      const span = this.viewSpan(r);
      const end = this.end === null ? r.newest : this.end;
      const next = Math.min(r.newest, Math.max(r.oldest + Math.min(span, r.newest - r.oldest),
        end + Math.sign(e.deltaY || e.deltaX) * span / 10));
      this.end = next >= r.newest ? null : next;
      this.dirty = true;
      this.refreshScroll();
    }, { passive: false });

    const button = (key, text, title, onclick) => {
      const b = el('button', { type: 'button', 'data-action': key, text, title });
      b.addEventListener('click', onclick);
      return b;
    };
    this.recordingText = el('div', { id: 'recording', class: 'lab-line muted' });
    const downloads = el('div', { class: 'row buttons' },
      button('download-data', 'Data (CSV)', 'Download the recorded samples as CSV, as quivermesh-sim --energy writes them',
        () => this.downloadData()),
      button('download-graph', 'Graphs (PNG)', 'Download the graphs as a picture', () => this.downloadGraph()));

    this.stopwatchText = el('div', { id: 'stopwatch', class: 'lab-line big' });
    this.stopwatchButton = button('stopwatch', 'Start', 'Start or stop the stopwatch (t): it runs only while the simulation runs',
      () => { world.stopwatchToggle(); this.refresh(); });
    const stopwatch = section('Stopwatch', this.stopwatchText, el('div', { class: 'row buttons' },
      this.stopwatchButton,
      button('stopwatch-reset', 'Reset', 'Stop the stopwatch at 0 (T)', () => { world.stopwatchReset(); this.refresh(); })));

    this.probeList = el('div', { id: 'probes', class: 'probes' });
    const probes = section('Probes and periods',
      el('div', { class: 'row buttons' },
        button('probes', 'Mark selected as probes', 'Mark the selected masses as probes, or unmark them (p)',
          () => this.act(world.toggleProbes()))),
      this.probeList);

    this.tableBody = el('tbody');
    this.table = el('table', { id: 'period-table', class: 'period-table' },
      el('thead', {}, el('tr', {}, ...['m', 'k', 'T', 'T²', 'periods'].map((h) => el('th', { text: h })))),
      this.tableBody);
    this.plotButton = button('table-plot', 'Plot T² against m', 'Show the table\'s rows as T² against m',
      () => { this.plotShown = !this.plotShown; this.refreshTable(); });
    this.plotCanvas = el('canvas', { id: 'table-plot', class: 'table-plot', hidden: true,
      'aria-label': 'The period table as T squared against m' });
    this.tableText = el('textarea', { id: 'table-text', class: 'table-text', readOnly: true, hidden: true,
      rows: 4, 'aria-label': 'The period table as text' });
    const table = section('Period table', this.table,
      el('div', { class: 'row buttons' },
        this.plotButton,
        button('table-copy', 'Copy as text', 'Copy the table as CSV text', () => this.copyTable()),
        button('table-clear', 'Clear', 'Remove every row', () => { world.tableClear(); this.refreshTable(); })),
      this.plotCanvas, this.tableText);

    this.rulerButton = button('ruler', 'Ruler tool', 'Measure on the drawing: drag from one point to another (or Ctrl + drag with any tool); the ends snap to masses',
      () => this.setRulerTool(!this.rulerTool));
    this.rulerButton.setAttribute('aria-pressed', 'false');
    this.rulerText = el('div', { id: 'ruler-reading', class: 'lab-line' });
    const ruler = section('Ruler', el('div', { class: 'row buttons' }, this.rulerButton,
      button('ruler-clear', 'Clear', 'Take the ruler away (Esc)', () => { world.rulerClear(); this.act(AR_DRAW); })),
    this.rulerText);

    this.readoutText = el('pre', { id: 'readout', class: 'readout' });
    const readout = section('Selection', this.readoutText);

    const graphs = section('Graphs', this.canvas, this.hover,
      el('div', { class: 'row graph-controls' },
        el('label', { class: 'check' }, 'Probe ', this.quantitySelect),
        el('label', { class: 'check' }, 'Window ', this.spanSelect)),
      this.scroll, this.recordingText, downloads);
    this.root.append(graphs, stopwatch, probes, table, ruler, readout);
  }

  // ---------------------------------------------------------- the state

  setCursor(t) {
    this.cursor = t;
    if (t === null) {
      this.hover.textContent = '';
    } else {
      const i = this.world.sampleAt(t);
      this.hover.textContent = i < 0 ? '' : this.world.sampleLine(i, this.quantity);
    }
    this.dirty = true;
  }

  setRulerTool(on) {
    this.rulerTool = on;
    this.rulerButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    document.body.classList.toggle('ruler-tool', on);
  }

  // Folds the panel away (g), or opens it.
  setFolded(folded) {
    this.folded = folded;
    this.root.hidden = folded;
    const b = document.querySelector('button[data-action=graphs]');
    if (b)
      b.setAttribute('aria-expanded', folded ? 'false' : 'true');
    this.dirty = true;
    if (!folded)
      this.refresh();
  }

  // The time graphs' span for recording r.
  viewSpan(r) {
    return this.span === 0 ? Math.max(r.newest - r.oldest, 1e-6) : this.span;
  }

  // ---------------------------------------------------------- showing

  // The text of the panel as the model has it now: the recording, the
  // stopwatch, the probes' periods, the table, the ruler and the readout.
  refresh() {
    if (this.folded)
      return;
    const world = this.world;
    this.recordingText.textContent = world.recordingLine();
    this.stopwatchText.textContent = world.stopwatchLine();
    const started = world.stopwatchStarted();
    this.stopwatchButton.textContent = started ? 'Stop' : 'Start';
    this.stopwatchButton.setAttribute('aria-pressed', started ? 'true' : 'false');
    this.refreshProbes();
    const r = world.ruler();
    this.rulerText.textContent = r.shown ? `Ruler ${r.label}` : 'Ruler: Ctrl + drag on the drawing, or the Ruler tool';
    const lines = world.readout();
    this.readoutText.textContent = lines || 'Select one mass or one spring to read its values';
    if (this.tableShown !== world.tableSize())
      this.refreshTable();
    this.refreshScroll();
    this.dirty = true;
  }

  refreshProbes() {
    const world = this.world;
    const n = world.probeSlots();
    const rows = [];
    for (let k = 0; k < n; k++) {
      const m = world.probe(k);
      if (m < 0)
        continue;
      const swatch = el('span', { class: `swatch probe-${k}` });
      swatch.style.borderColor = this.probeLooks[k].colour;
      const add = el('button', { type: 'button', 'data-action': 'table-add', 'data-slot': String(k),
        text: 'Add row', title: 'Add this probe\'s mass, springs and period to the period table' });
      add.addEventListener('click', () => {
        const flags = world.tableAdd(k);
        this.act(flags);
        this.refreshTable();
      });
      rows.push(el('div', { class: 'probe', 'data-probe': String(m) }, swatch,
        el('span', { class: 'probe-name', text: `mass ${m}` }),
        el('span', { class: 'period', text: world.periodLine(k) }), add));
    }
    if (rows.length === 0)
      rows.push(el('div', { class: 'lab-line muted', text: 'No probes: select masses (Edit) and press p to follow them and time their period' }));
    // Rebuilt only when something changed, so that a button is not replaced
    // under the pointer between its press and its release.
    const key = rows.map((r) => r.textContent).join('|');
    if (key !== this.probeKey) {
      this.probeKey = key;
      const same = this.probeList.children.length === rows.length &&
        [...this.probeList.children].every((c, i) => c.dataset.probe === rows[i].dataset.probe && c.dataset.probe !== undefined);
      if (same) {
        rows.forEach((r, i) => {
          this.probeList.children[i].querySelector('.period').textContent = r.querySelector('.period').textContent;
        });
      } else {
        this.probeList.replaceChildren(...rows);
      }
    }
  }

  refreshTable() {
    const world = this.world;
    const n = world.tableSize();
    this.tableShown = n;
    const trs = [];
    for (let i = 0; i < n; i++)
      trs.push(el('tr', {}, ...[0, 1, 2, 3, 4].map((c) => el('td', { text: world.tableCell(i, c) }))));
    if (n === 0)
      trs.push(el('tr', { class: 'empty' }, el('td', { colSpan: 5, text: 'No rows: run a probe, then Add row' })));
    this.tableBody.replaceChildren(...trs);
    this.plotButton.setAttribute('aria-pressed', this.plotShown ? 'true' : 'false');
    this.plotCanvas.hidden = !this.plotShown;
    if (this.plotShown) {
      const rows = [];
      for (let i = 0; i < n; i++)
        rows.push(world.tableRow(i));
      drawTablePlot(this.plotCanvas, world, rows);
    }
  }

  refreshScroll() {
    const world = this.world;
    const r = world.recording();
    const running = world.running();
    if (running)
      this.end = null;
    const span = this.viewSpan(r);
    this.scroll.min = String(r.count > 0 ? Math.min(r.oldest + span, r.newest) : 0);
    this.scroll.max = String(r.count > 0 ? r.newest : 1);
    this.scroll.value = String(this.end === null ? r.newest : this.end);
    this.scroll.disabled = running || r.count < 2 || r.newest - r.oldest <= span;
  }

  // Draws the graphs when anything they show changed: called every frame.
  // structureChanged: the structure moved or was edited (the bars).
  frame(structureChanged) {
    if (this.folded)
      return;
    const world = this.world;
    const r = world.recording();
    if (this.end !== null && (world.running() || this.end > r.newest || r.count === 0))
      this.end = null;
    // Following the run, the window starts at the recording's start until
    // the run fills it, and then moves on with the newest sample.
    const span = this.viewSpan(r);
    const oldest = r.count > 0 ? r.oldest : 0;
    let t0, t1;
    if (this.end === null) {
      t0 = Math.max(oldest, (r.count > 0 ? r.newest : 0) - span);
      t1 = t0 + span;
    } else {
      t1 = this.end;
      t0 = t1 - span;
    }
    const key = `${r.count},${r.oldest},${r.newest},${t0},${t1}`;
    if (!this.dirty && !structureChanged && key === this.lastDrawn)
      return;
    this.lastDrawn = key;
    this.dirty = false;
    const probes = [];
    for (let k = 0; k < world.probeSlots(); k++)
      probes.push(world.probe(k));
    this.graphs.draw({
      now: world.energyNow(),
      view: { t0, t1 },
      quantity: this.quantity,
      quantityName: QUANTITIES[this.quantity],
      probes,
      cursor: this.cursor,
    });
    this.canvas.dataset.bars = JSON.stringify(this.graphs.barBox);
    this.canvas.dataset.samples = String(r.count);
  }

  // ---------------------------------------------------------- files

  baseName() {
    const name = this.fileName() || 'structure';
    return name.replace(/\.qmf$/i, '') || 'structure';
  }

  downloadData() {
    const bytes = this.world.exportCsv();
    offerDownload(`${this.baseName()}-data.csv`, bytes, 'text/csv');
    this.say(`Downloaded the recorded samples: ${this.world.recordingLine()}`);
  }

  downloadGraph() {
    // Drawn now, so that the picture is what is on the screen.
    this.dirty = true;
    this.frame(true);
    this.canvas.toBlob((blob) => {
      if (!blob) {
        this.say('Cannot make the picture of the graphs');
        return;
      }
      offerDownload(`${this.baseName()}-graphs.png`, blob, 'image/png');
    }, 'image/png');
  }

  async copyTable() {
    const text = this.world.tableCsv();
    this.tableText.value = text;
    this.tableText.hidden = false;
    let copied = false;
    try {
      if (navigator.clipboard && window.isSecureContext) {
        await navigator.clipboard.writeText(text);
        copied = true;
      }
    } catch {
      // Not allowed here: the text is in the field to copy by hand.
    }
    if (!copied) {
      this.tableText.focus();
      this.tableText.select();
    }
    this.say(copied ? 'The period table is copied to the clipboard' : 'The period table is in the field below: copy it from there');
  }
}

