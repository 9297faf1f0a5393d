// The lab's graphs on a canvas of their own, drawn sharp at the screen's
// devicePixelRatio from what the module records: a bar chart of the
// energies now (K, S, G, E), the energies against time and a chosen probe
// quantity against time, with a legend, the time axis and a cursor at the
// time the pointer points at.  The series look as in every front end (the
// module's looks: Okabe and Ito's colours, told apart by readers with any
// common colour vision, and a line style each, so that the graphs read in
// grey too); the axes' ticks are the module's as well.

// The energies in the order the bars and the rows have them, by their
// number among the module's looks (E 0, K 1, S 2, G 3); the probes' looks
// start at PROBE_LOOK.
const ENERGY_LOOKS = [1, 2, 3, 0];
export const PROBE_LOOK = 4;

// The canvas's layout in CSS pixels, top to bottom.
const PAD = 8;
const LEGEND_H = 18;
const BAR_ROW = 19;
const GRAPH_H = 124;
const AXIS_H = 16;
const GAP = 10;
const LABEL_W = 46;  // the value axis's labels
export const GRAPHS_HEIGHT = PAD + LEGEND_H + 4 * BAR_ROW + GAP + LEGEND_H + GRAPH_H + AXIS_H + GAP +
  LEGEND_H + GRAPH_H + AXIS_H + PAD;

const FONT = '11px system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif';
const INK = '#1d2330';
const MUTED = '#5b6475';
const GRID = '#e4e8ef';

// A bar's value: three significant digits, without trailing zeros.
function barText(v) {
  if (v === 0)
    return '0';
  const a = Math.abs(v);
  if (a >= 1e5 || a < 1e-3)
    return v.toExponential(1).replace('.0e', 'e');
  return String(Number(v.toPrecision(3)));
}

// A range that holds every finite value of the rows' columns cols, padded a
// little, never empty.
function rangeOf(data, rows, width, cols, extra = []) {
  let lo = Infinity, hi = -Infinity;
  for (let r = 0; r < rows; r++) {
    const o = r * width;
    for (const c of cols) {
      const v = data[o + c];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  for (const v of extra) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (!Number.isFinite(lo) || !Number.isFinite(hi))
    return [0, 1];
  if (hi - lo < 1e-9 * Math.max(1, Math.abs(hi))) {
    const d = Math.max(1, Math.abs(hi) * 0.05);
    return [lo - d, hi + d];
  }
  const pad = (hi - lo) * 0.06;
  return [lo - pad, hi + pad];
}

export class Graphs {
  constructor(canvas, world) {
    this.canvas = canvas;
    this.world = world;
    const looks = world.looks();
    this.energy = ENERGY_LOOKS.map((i) => looks[i]);
    this.probeLooks = looks.slice(PROBE_LOOK);
    this.ctx = canvas.getContext('2d', { alpha: false });
    this.cssW = 1;
    this.cssH = GRAPHS_HEIGHT;
    // Where the time graphs are (CSS pixels): for the pointer.
    this.plot = { x0: 0, x1: 1 };
    this.view = { t0: 0, t1: 1 };
    const watch = new ResizeObserver(() => {
      if (this.fit() && this.onresize)
        this.onresize();
    });
    watch.observe(canvas);
    this.onresize = null;
    this.fit();
  }

  // The backing store in device pixels for the canvas's size on the page;
  // true when it changed.
  fit() {
    const w = Math.max(1, Math.round(this.canvas.clientWidth || this.canvas.getBoundingClientRect().width));
    this.canvas.style.height = `${GRAPHS_HEIGHT}px`;
    const dpr = window.devicePixelRatio || 1;
    const bw = Math.max(1, Math.round(w * dpr)), bh = Math.max(1, Math.round(GRAPHS_HEIGHT * dpr));
    this.cssW = w;
    this.cssH = GRAPHS_HEIGHT;
    this.dpr = dpr;
    if (this.canvas.width === bw && this.canvas.height === bh)
      return false;
    this.canvas.width = bw;
    this.canvas.height = bh;
    return true;
  }

  // The time at CSS x of the canvas, within the view; null off the graphs.
  timeAt(x) {
    const { x0, x1 } = this.plot;
    if (x < x0 - 4 || x > x1 + 4)
      return null;
    const f = Math.min(1, Math.max(0, (x - x0) / (x1 - x0)));
    return this.view.t0 + f * (this.view.t1 - this.view.t0);
  }

  // Draws everything: now ({ K, S, G, E }) for the bars, the view
  // ({ t0, t1 }), the probe quantity k and its name, the probes' masses by
  // slot (-1: none), and the cursor's time (null: none).
  draw({ now, view, quantity, quantityName, probes, cursor }) {
    const ctx = this.ctx;
    const W = this.cssW;
    this.view = view;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, W, this.cssH);
    ctx.font = FONT;
    ctx.textBaseline = 'middle';
    ctx.lineCap = 'butt';
    ctx.lineJoin = 'round';

    const span = Math.max(view.t1 - view.t0, 1e-9);
    const maxRows = Math.max(2, Math.round((W - LABEL_W - PAD) * this.dpr));
    const s = this.world.series(view.t1, span, maxRows, quantity);
    // Copied: the view is of the module's memory, which the next call may move.
    const data = Float64Array.from(s.data);
    const rows = s.rows, width = s.width;

    let y = PAD;
    this.legend(this.energy, y);
    y += LEGEND_H;
    this.bars(now, data, rows, width, y);
    y += 4 * BAR_ROW + GAP;

    this.plot = { x0: LABEL_W, x1: W - PAD };
    this.title('Energy against time', y);
    y += LEGEND_H;
    const eRange = rangeOf(data, rows, width, [2, 3, 4, 5]);
    this.graph(y, view, eRange, data, rows, width,
      this.energy.map((e, i) => ({ ...e, col: 2 + i })), cursor);
    y += GRAPH_H + AXIS_H + GAP;

    const probeLegend = [];
    const probeLines = [];
    probes.forEach((m, k) => {
      if (m < 0)
        return;
      const p = this.probeLooks[k];
      probeLegend.push({ ...p, label: `${quantityName}${m}` });
      probeLines.push({ ...p, col: 6 + k });
    });
    if (probeLegend.length)
      this.legend(probeLegend, y, `Probe ${quantityName}:`);
    else
      this.title('Probes: select masses and press p', y);
    y += LEGEND_H;
    const pRange = rangeOf(data, rows, width, probeLines.map((l) => l.col));
    this.graph(y, view, pRange, data, rows, width, probeLines, cursor);
  }

  title(text, y) {
    const ctx = this.ctx;
    ctx.fillStyle = MUTED;
    ctx.textAlign = 'left';
    ctx.fillText(text, PAD, y + LEGEND_H / 2);
  }

  // A row of swatches, each a short line in its colour and style, and
  // labels.
  legend(items, y, heading = '') {
    const ctx = this.ctx;
    let x = PAD;
    const my = y + LEGEND_H / 2;
    ctx.textAlign = 'left';
    if (heading) {
      ctx.fillStyle = MUTED;
      ctx.fillText(heading, x, my);
      x += ctx.measureText(heading).width + 6;
    }
    for (const it of items) {
      ctx.strokeStyle = it.colour;
      ctx.lineWidth = it.width;
      ctx.setLineDash(it.dash);
      ctx.beginPath();
      ctx.moveTo(x, my);
      ctx.lineTo(x + 15, my);
      ctx.stroke();
      ctx.setLineDash([]);
      x += 18;
      ctx.fillStyle = INK;
      ctx.fillText(it.label, x, my);
      x += ctx.measureText(it.label).width + 8;
    }
  }

  // The bars of K, S, G and E now, from a zero line, scaled to the largest
  // size any of them has in the samples shown or now, so that they keep
  // their scale as the structure moves.
  bars(now, data, rows, width, y) {
    const ctx = this.ctx;
    const W = this.cssW;
    const values = [now.K, now.S, now.G, now.E];
    let big = 0;
    for (const v of values)
      if (Number.isFinite(v)) big = Math.max(big, Math.abs(v));
    for (let r = 0; r < rows; r++)
      for (let c = 2; c < 6; c++) {
        const v = Math.abs(data[r * width + c]);
        if (v > big) big = v;
      }
    if (!(big > 0))
      big = 1;
    const anyNegative = values.some((v) => v < 0) || (() => {
      for (let r = 0; r < rows; r++)
        for (let c = 2; c < 6; c++) if (data[r * width + c] < 0) return true;
      return false;
    })();
    const valueW = 64;
    const x0 = PAD + 16, x1 = W - PAD - valueW;
    const zero = anyNegative ? (x0 + x1) / 2 : x0;
    const scale = (anyNegative ? (x1 - x0) / 2 : x1 - x0) / big;
    this.barBox = { x: x0, y, w: x1 - x0, h: 4 * BAR_ROW };
    this.energy.forEach((e, i) => {
      const top = y + i * BAR_ROW + 3, h = BAR_ROW - 6;
      const v = values[i];
      ctx.fillStyle = INK;
      ctx.textAlign = 'left';
      ctx.fillText(e.letter, PAD, top + h / 2);
      ctx.fillStyle = GRID;
      ctx.fillRect(x0, top, x1 - x0, h);
      if (Number.isFinite(v)) {
        const len = v * scale;
        ctx.fillStyle = e.colour;
        ctx.fillRect(len >= 0 ? zero : zero + len, top, Math.abs(len), h);
      }
      ctx.fillStyle = INK;
      ctx.textAlign = 'right';
      ctx.fillText(Number.isFinite(v) ? barText(v) : '–', W - PAD, top + h / 2);
    });
    ctx.fillStyle = INK;
    ctx.fillRect(Math.round(zero) - 0.5, y, 1, 4 * BAR_ROW);
  }

  // A time graph: its frame, grid, axes and the lines of the given
  // columns, and the cursor.
  graph(y, view, [lo, hi], data, rows, width, lines, cursor) {
    const ctx = this.ctx;
    const { x0, x1 } = this.plot;
    const y0 = y, y1 = y + GRAPH_H;
    const tx = (t) => x0 + ((t - view.t0) / (view.t1 - view.t0 || 1)) * (x1 - x0);
    const vy = (v) => y1 - ((v - lo) / (hi - lo)) * (y1 - y0);

    ctx.lineWidth = 1;
    ctx.setLineDash([]);
    ctx.strokeStyle = GRID;
    ctx.beginPath();
    const vt = this.world.ticks(lo, hi, 4);
    for (const v of vt.values) {
      const py = Math.round(vy(v)) + 0.5;
      ctx.moveTo(x0, py);
      ctx.lineTo(x1, py);
    }
    const tt = this.world.ticks(view.t0, view.t1, Math.max(2, Math.floor((x1 - x0) / 60)));
    for (const t of tt.values) {
      const px = Math.round(tx(t)) + 0.5;
      ctx.moveTo(px, y0);
      ctx.lineTo(px, y1);
    }
    ctx.stroke();

    ctx.fillStyle = MUTED;
    ctx.textAlign = 'right';
    vt.values.forEach((v, i) => ctx.fillText(vt.labels[i], x0 - 4, vy(v)));
    ctx.textAlign = 'center';
    tt.values.forEach((t, i) => ctx.fillText(tt.labels[i], tx(t), y1 + AXIS_H / 2 + 1));

    ctx.save();
    ctx.beginPath();
    ctx.rect(x0, y0, x1 - x0, y1 - y0);
    ctx.clip();
    if (lo < 0 && hi > 0) {
      ctx.fillStyle = '#9aa3b2';
      ctx.fillRect(x0, Math.round(vy(0)), x1 - x0, 1);
    }
    for (const l of lines) {
      ctx.strokeStyle = l.colour;
      ctx.lineWidth = l.width;
      ctx.setLineDash(l.dash);
      ctx.beginPath();
      let pen = false;
      for (let r = 0; r < rows; r++) {
        const o = r * width;
        const v = data[o + l.col];
        if (!Number.isFinite(v)) {
          pen = false;
          continue;
        }
        const px = tx(data[o + 1]), py = vy(v);
        if (pen)
          ctx.lineTo(px, py);
        else
          ctx.moveTo(px, py);
        pen = true;
      }
      ctx.stroke();
    }
    ctx.setLineDash([]);
    if (cursor !== null && cursor >= view.t0 && cursor <= view.t1) {
      ctx.fillStyle = 'rgba(29, 35, 48, 0.6)';
      ctx.fillRect(Math.round(tx(cursor)), y0, 1, y1 - y0);
    }
    ctx.restore();
    ctx.strokeStyle = '#9aa3b2';
    ctx.lineWidth = 1;
    ctx.strokeRect(x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
  }
}

// The period table's T² against m: the rows as points from the origin, in
// the first probe's colour, on a canvas of its own; the axes' ticks are
// world's.
export function drawTablePlot(canvas, world, rows) {
  const dpr = window.devicePixelRatio || 1;
  const cssW = Math.max(1, Math.round(canvas.clientWidth || 300));
  const cssH = Math.max(1, Math.round(canvas.clientHeight || 180));
  if (canvas.width !== Math.round(cssW * dpr) || canvas.height !== Math.round(cssH * dpr)) {
    canvas.width = Math.round(cssW * dpr);
    canvas.height = Math.round(cssH * dpr);
  }
  const ctx = canvas.getContext('2d', { alpha: false });
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, cssW, cssH);
  ctx.font = FONT;
  ctx.textBaseline = 'middle';
  const x0 = LABEL_W, x1 = cssW - PAD, y0 = PAD + 4, y1 = cssH - AXIS_H - 6;
  let mMax = 0, tMax = 0;
  for (const r of rows) {
    mMax = Math.max(mMax, r.mass);
    tMax = Math.max(tMax, r.periodSquared);
  }
  mMax = mMax > 0 ? mMax * 1.1 : 1;
  tMax = tMax > 0 ? tMax * 1.1 : 1;
  const px = (m) => x0 + (m / mMax) * (x1 - x0);
  const py = (t) => y1 - (t / tMax) * (y1 - y0);
  const tt = world.ticks(0, tMax, 4), mt = world.ticks(0, mMax, 4);
  ctx.strokeStyle = GRID;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (const v of tt.values) {
    ctx.moveTo(x0, Math.round(py(v)) + 0.5);
    ctx.lineTo(x1, Math.round(py(v)) + 0.5);
  }
  for (const v of mt.values) {
    ctx.moveTo(Math.round(px(v)) + 0.5, y0);
    ctx.lineTo(Math.round(px(v)) + 0.5, y1);
  }
  ctx.stroke();
  ctx.fillStyle = MUTED;
  ctx.textAlign = 'right';
  tt.values.forEach((v, i) => ctx.fillText(tt.labels[i], x0 - 4, py(v)));
  ctx.textAlign = 'center';
  mt.values.forEach((v, i) => ctx.fillText(mt.labels[i], px(v), y1 + AXIS_H / 2 + 2));
  ctx.textAlign = 'left';
  ctx.fillText('T²', 4, y0 + 2);
  ctx.textAlign = 'right';
  ctx.fillText('m', x1, y1 - 8);
  ctx.strokeStyle = '#9aa3b2';
  ctx.strokeRect(x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
  ctx.fillStyle = world.looks()[PROBE_LOOK].colour;
  for (const r of rows) {
    ctx.beginPath();
    ctx.arc(px(r.mass), py(r.periodSquared), 4, 0, 2 * Math.PI);
    ctx.fill();
  }
}
