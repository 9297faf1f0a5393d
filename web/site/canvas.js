// The drawing area: the world's pixels (642 x 550 by default) scaled to the
// canvas's size on the page, drawn sharp at the screen's devicePixelRatio
// from the core's scene (which mass and spring goes where) and the gesture's
// overlay, with the X program's looks: black on white, selected discs and
// rings stippled, selected springs dashed, the rubber box green.

const OV_BOX = 1, OV_MASS = 2, OV_SPRING = 3;
const BOX_COLOUR = '#00a000';
// The lab's marks over the structure: the probes' rings in their graphs'
// colours and dashes (the module's looks), the ruler in Okabe and Ito's
// blue.
const RULER_COLOUR = '#0072B2';
const STIPPLE = 'stipple';
// Discs and rings up to this side (world pixels) are drawn as their blocks;
// bigger ones as circles.
const BLOCK_SIDE_MAX = 40;
// Discs in one path (see fillDiscs); measured best between 10 and 100.
const DISCS_PER_PATH = 48;

import { PROBE_LOOK } from './graphs.js';

export class WorldCanvas {
  constructor(canvas, box, world) {
    this.canvas = canvas;
    this.box = box;
    this.world = world;
    // Opaque: the drawing covers all of it, and the page composites it
    // without blending.
    this.ctx = canvas.getContext('2d', { alpha: false });
    this.width = Number(canvas.dataset.worldWidth);
    this.height = Number(canvas.dataset.worldHeight);
    this.stipple = null;
    this.blockCache = new Map();
    this.probeLooks = world.looks().slice(PROBE_LOOK);
    // As the page's style sheet: below this width the panel goes under the
    // drawing.
    this.narrow = window.matchMedia('(max-width: 760px)');
    this.stage = box.parentElement;
    this.strip = box.nextElementSibling;
    // The fit waits for the next frame: resizing the canvas inside the
    // observer's callback would resize what it observes in the same round.
    this.fitPending = false;
    const later = () => {
      if (this.fitPending)
        return;
      this.fitPending = true;
      requestAnimationFrame(() => {
        this.fitPending = false;
        this.fit();
      });
    };
    const watch = new ResizeObserver(later);
    for (const e of [this.stage, this.strip])
      watch.observe(e);
    window.addEventListener('resize', later);
    this.onresize = null;
    this.fit();
  }

  // The canvas as big as its box allows at the world's aspect ratio; the
  // backing store in device pixels.  The world itself never changes size.
  // On a wide screen the stage (the drawing and the status line under it)
  // has the window's height less the bar, and the canvas takes what the
  // status line leaves; on a narrow one the page scrolls, and the canvas
  // takes the width as long as it leaves the status line in the window.
  fit() {
    // Inside the box's padding, which leaves room for the canvas's ring.
    const cs = getComputedStyle(this.box);
    const padX = parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight);
    const padY = parseFloat(cs.paddingTop) + parseFloat(cs.paddingBottom);
    const availW = this.box.clientWidth - padX;
    const gap = parseFloat(getComputedStyle(this.stage).rowGap) || 0;
    // Narrow, the drawing is still kept within the window's height, so that
    // all of it can be seen at once.
    const availH = (this.narrow.matches ? window.innerHeight : this.stage.clientHeight) -
      this.strip.offsetHeight - gap - padY;
    let w = availW;
    if ((w * this.height) / this.width > availH)
      w = (availH * this.width) / this.height;
    w = Math.max(1, Math.floor(w));
    const h = Math.max(1, Math.floor((w * this.height) / this.width));
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    // The status line and the message below are as wide as the drawing.
    this.stage.style.setProperty('--canvas-width', `${w}px`);
    const dpr = window.devicePixelRatio || 1;
    const bw = Math.max(1, Math.round(w * dpr)), bh = Math.max(1, Math.round(h * dpr));
    if (this.canvas.width !== bw || this.canvas.height !== bh) {
      this.canvas.width = bw;
      this.canvas.height = bh;
      this.stipple = null;
      // A resized canvas is blank: drawn again at once, not a frame later.
      if (this.drawn)
        this.draw();
    }
    if (this.onresize)
      this.onresize();
  }

  // The world pixel under a pointer event (may lie outside the world while
  // a drag is captured).
  worldPoint(e) {
    const r = this.canvas.getBoundingClientRect();
    return {
      x: Math.floor(((e.clientX - r.left) * this.width) / r.width),
      y: Math.floor(((e.clientY - r.top) * this.height) / r.height),
    };
  }

  // The X program's selection stipple: every other world pixel, as a
  // pattern in world coordinates (filled under the world's transform, so
  // that its cells are world pixels whatever the device pixel ratio).
  stipplePattern() {
    if (!this.stipple) {
      const c = document.createElement('canvas');
      c.width = c.height = 2;
      const g = c.getContext('2d');
      g.fillStyle = '#000';
      g.fillRect(0, 0, 1, 1);
      g.fillRect(1, 1, 1, 1);
      this.stipple = this.ctx.createPattern(c, 'repeat');
    }
    return this.stipple;
  }

  // Draws the structure and the gesture's overlay on top.  Everything is
  // drawn straight onto the canvas in device pixels: a world pixel is the
  // block of device pixels between the roundings of its edges, discs and
  // rings are unions of such blocks, springs are one-device-pixel lines
  // laid side by side as many times as a world pixel is wide.  Lines that
  // thin and rectangles on whole device pixels are the renderer's cheapest
  // shapes, so the few paths below carry every mass and spring.
  draw() {
    this.drawn = true;
    const ctx = this.ctx;
    this.kx = this.canvas.width / this.width;
    this.ky = this.canvas.height / this.height;
    // Spring lines: as many device pixels wide as a world pixel is, at least one.
    this.lineW = Math.max(1, Math.round(Math.min(this.kx, this.ky)));
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    // The stipple's cells stay sharp world pixels when scaled.
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    ctx.lineWidth = 1;
    ctx.lineCap = 'butt';
    this.drawScene();
    this.drawOverlay();
    this.drawProbes();
    this.drawRuler();
  }

  // A ring round each probe, in its colour and dashes, a little outside
  // the mass's disc.
  drawProbes() {
    const ctx = this.ctx;
    const k = Math.min(this.kx, this.ky);
    ctx.lineWidth = Math.max(2, Math.round(1.5 * k));
    this.world.probeMarks().forEach((p, slot) => {
      if (p.mass < 0)
        return;
      const s = this.probeLooks[slot];
      ctx.strokeStyle = s.colour;
      ctx.setLineDash(s.dash.map((d) => d * k * 1.5));
      ctx.beginPath();
      ctx.arc((p.x + 0.5) * this.kx, (p.y + 0.5) * this.ky, (p.radius + 4) * k, 0, 2 * Math.PI);
      ctx.stroke();
    });
    ctx.setLineDash([]);
    ctx.lineWidth = 1;
  }

  // The ruler: a line between its ends with a tick across each, and its
  // reading in a box beside the middle.  It changes nothing in the world.
  drawRuler() {
    const r = this.world.ruler();
    if (!r.shown)
      return;
    const ctx = this.ctx;
    const k = Math.min(this.kx, this.ky);
    const x0 = (r.x0 + 0.5) * this.kx, y0 = (r.y0 + 0.5) * this.ky;
    const x1 = (r.x1 + 0.5) * this.kx, y1 = (r.y1 + 0.5) * this.ky;
    ctx.strokeStyle = RULER_COLOUR;
    ctx.lineWidth = Math.max(2, Math.round(1.5 * k));
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    const len = Math.hypot(x1 - x0, y1 - y0);
    const nx = len > 0 ? -(y1 - y0) / len : 0, ny = len > 0 ? (x1 - x0) / len : 1;
    const tick = 6 * k;
    for (const [x, y] of [[x0, y0], [x1, y1]]) {
      ctx.moveTo(x - nx * tick, y - ny * tick);
      ctx.lineTo(x + nx * tick, y + ny * tick);
    }
    ctx.stroke();
    ctx.lineCap = 'butt';
    ctx.lineWidth = 1;
    const font = Math.max(10, Math.round(12 * k));
    ctx.font = `${font}px system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif`;
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'left';
    const w = ctx.measureText(r.label).width + font;
    const h = font * 1.6;
    // Beside the middle, on the side the line leaves free, kept in the canvas.
    let lx = (x0 + x1) / 2 + nx * (h * 0.9) - w / 2, ly = (y0 + y1) / 2 + ny * (h * 0.9) - h / 2;
    lx = Math.min(this.canvas.width - w - 2, Math.max(2, lx));
    ly = Math.min(this.canvas.height - h - 2, Math.max(2, ly));
    ctx.fillStyle = 'rgba(255, 255, 255, 0.9)';
    ctx.fillRect(lx, ly, w, h);
    ctx.strokeStyle = RULER_COLOUR;
    ctx.strokeRect(Math.round(lx) + 0.5, Math.round(ly) + 0.5, Math.round(w) - 1, Math.round(h) - 1);
    ctx.fillStyle = '#000';
    ctx.fillText(r.label, lx + font / 2, ly + h / 2);
  }

  // World x or y to the device pixel where that world pixel begins.
  dx(x) { return Math.round(x * this.kx); }
  dy(y) { return Math.round(y * this.ky); }

  // Adds a world rectangle of whole pixels to the current path.
  rect(x, y, w, h) {
    const x0 = this.dx(x), y0 = this.dy(y);
    this.ctx.rect(x0, y0, this.dx(x + w) - x0, this.dy(y + h) - y0);
  }

  // Adds the lines from the middle of world pixel (x1, y1) to the middle of
  // (x2, y2), count of them from s[p], to the current path, pass j of the
  // line width: each pass is the same line moved by one device pixel across
  // its run (down for a flat line, right for a steep one).
  segmentsPass(s, p, count, j) {
    const ctx = this.ctx, kx = this.kx, ky = this.ky;
    const o = j - ((this.lineW - 1) >> 1);
    for (let i = 0; i < count; i++, p += 4) {
      const x1 = s[p], y1 = s[p + 1], x2 = s[p + 2], y2 = s[p + 3];
      const flat = Math.abs(x2 - x1) >= Math.abs(y2 - y1);
      const ox = flat ? 0.5 : o + 0.5, oy = flat ? o + 0.5 : 0.5;
      ctx.moveTo(Math.floor((x1 + 0.5) * kx) + ox, Math.floor((y1 + 0.5) * ky) + oy);
      ctx.lineTo(Math.floor((x2 + 0.5) * kx) + ox, Math.floor((y2 + 0.5) * ky) + oy);
    }
  }

  strokeSegments(s, p, count, style, dash = null) {
    if (count === 0)
      return;
    const ctx = this.ctx;
    ctx.strokeStyle = style;
    if (dash)
      ctx.setLineDash(dash);
    for (let j = 0; j < this.lineW; j++) {
      ctx.beginPath();
      this.segmentsPass(s, p, count, j);
      ctx.stroke();
    }
    if (dash)
      ctx.setLineDash([]);
  }

  // The blocks of a disc of the given side (or of its ring, one pixel wide)
  // as world rectangles relative to its square's corner: a pixel is in the
  // disc when its middle is within side / 2 of the square's middle.  A disc
  // is convex, so the rows at least as wide as one of its row widths are
  // one band: a rectangle for each width covers it (overlapping, the path
  // fills their union), three for the usual small disc.  A ring is its
  // rows' runs, equal runs of neighbouring rows as one rectangle.  Kept per
  // side and kind.
  blocks(side, ring) {
    const key = ring ? -side : side;
    let b = this.blockCache.get(key);
    if (b)
      return b;
    const inside = (sd, i, j) => {
      const c = sd / 2, dx = i + 0.5 - c, dy = j + 0.5 - c;
      return i >= 0 && j >= 0 && i < sd && j < sd && dx * dx + dy * dy <= c * c;
    };
    const pixel = (i, j) => inside(side, i, j) && !(ring && inside(side - 2, i - 1, j - 1));
    // Each row's runs of pixels, [start, end).
    const rows = [];
    for (let j = 0; j < side; j++) {
      const runs = [];
      for (let i = 0; i < side;) {
        if (!pixel(i, j)) {
          i++;
          continue;
        }
        let e = i;
        while (e < side && pixel(e, j))
          e++;
        runs.push([i, e]);
        i = e;
      }
      rows.push(runs);
    }
    b = [];
    if (!ring) {
      const widths = new Set(rows.filter((r) => r.length).map((r) => r[0][1] - r[0][0]));
      for (const w of widths) {
        const band = rows.map((r, j) => (r.length && r[0][1] - r[0][0] >= w ? j : -1)).filter((j) => j >= 0);
        const row = rows.find((r) => r.length && r[0][1] - r[0][0] === w);
        b.push([row[0][0], band[0], w, band[band.length - 1] - band[0] + 1]);
      }
    } else {
      let open = new Map();  // "start,end" of a run -> its rectangle
      rows.forEach((runs, j) => {
        const next = new Map();
        for (const [i, e] of runs) {
          const k = `${i},${e}`;
          let r = open.get(k);
          if (r)
            r[3]++;
          else
            b.push((r = [i, j, e - i, 1]));
          next.set(k, r);
        }
        open = next;
      });
    }
    this.blockCache.set(key, b);
    return b;
  }

  // Adds count discs (or rings) from s[p] to the current path: small ones
  // as their blocks, big ones as a circle through device pixels.
  discPath(s, p, count, ring) {
    const ctx = this.ctx, kx = this.kx, ky = this.ky;
    // Neighbouring discs mostly have the same side.
    let lastSide = -1, b = null;
    for (let i = 0; i < count; i++, p += 3) {
      const x = s[p], y = s[p + 1], side = s[p + 2];
      if (side <= BLOCK_SIDE_MAX) {
        if (side !== lastSide)
          b = this.blocks((lastSide = side), ring);
        for (let j = 0; j < b.length; j++) {
          const r = b[j];
          const x0 = Math.round((x + r[0]) * kx), y0 = Math.round((y + r[1]) * ky);
          ctx.rect(x0, y0, Math.round((x + r[0] + r[2]) * kx) - x0, Math.round((y + r[1] + r[3]) * ky) - y0);
        }
        continue;
      }
      const cx = (x + side / 2) * this.kx, cy = (y + side / 2) * this.ky;
      const r = (ring ? side / 2 - 0.5 : side / 2) * this.kx;
      ctx.moveTo(cx + r, cy);
      ctx.arc(cx, cy, r, 0, 2 * Math.PI);
    }
  }

  // Fills count discs (or rings) from s[p], a path for every few of them:
  // the renderer scans a path's edges row by row over the path's bounds,
  // so paths of neighbouring discs (the order they were made in) cost far
  // less than one path of all of them, which every row of the drawing
  // would cross.
  fillDiscs(s, p, count, ring, style) {
    for (let k = 0; k < count; k += DISCS_PER_PATH) {
      this.ctx.beginPath();
      this.discPath(s, p + 3 * k, Math.min(DISCS_PER_PATH, count - k), ring);
      this.fillWith(style);
    }
  }

  // Big rings (drawn as circles) are stroked, a world pixel wide.
  bigRings(s, p, count, style) {
    const ctx = this.ctx;
    let any = false;
    ctx.beginPath();
    for (let i = 0; i < count; i++, p += 3) {
      const x = s[p], y = s[p + 1], side = s[p + 2];
      if (side <= BLOCK_SIDE_MAX)
        continue;
      const cx = (x + side / 2) * this.kx, cy = (y + side / 2) * this.ky;
      const r = (side / 2 - 0.5) * this.kx;
      ctx.moveTo(cx + r, cy);
      ctx.arc(cx, cy, r, 0, 2 * Math.PI);
      any = true;
    }
    if (!any)
      return;
    ctx.lineWidth = this.lineW;
    this.fillWith(style, () => ctx.stroke());
    ctx.lineWidth = 1;
  }

  // Fills (or strokes) the current path with a colour, or with the stipple
  // under the world's transform.
  fillWith(style, paint = () => this.ctx.fill()) {
    const ctx = this.ctx;
    if (style === STIPPLE) {
      ctx.fillStyle = ctx.strokeStyle = this.stipplePattern();
      ctx.setTransform(this.kx, 0, 0, this.ky, 0, 0);
      paint();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    } else {
      ctx.fillStyle = ctx.strokeStyle = style;
      paint();
    }
  }

  drawScene() {
    const ctx = this.ctx;
    const s = this.world.scene();
    const n = [s[0], s[1], s[2], s[3], s[4], s[5]];
    let p = 11;

    // Springs, then selected springs: white under black dashes.
    this.strokeSegments(s, p, n[0], '#000');
    p += 4 * n[0];
    this.strokeSegments(s, p, n[1], '#fff');
    // Dashes of a world pixel.
    this.strokeSegments(s, p, n[1], '#000', [this.kx, this.kx]);
    p += 4 * n[1];

    const discs = (count, ring, style) => {
      if (count === 0)
        return;
      // White first, as the X program erases under selected and fixed ones.
      if (style !== '#000' || ring)
        this.fillDiscs(s, p, count, false, '#fff');
      this.fillDiscs(s, p, count, ring, style);
      if (ring)
        this.bigRings(s, p, count, style);
      p += 3 * count;
    };
    discs(n[2], false, '#000');
    discs(n[3], false, STIPPLE);
    discs(n[4], true, '#000');
    discs(n[5], true, STIPPLE);

    if (s[6])
      this.outline(s[7], s[8], s[9], s[10], '#000');
  }

  // The outline of the world rectangle from (x, y) to (x + w, y + h), both
  // corners' pixels included.
  outline(x, y, w, h, style) {
    const ctx = this.ctx;
    ctx.beginPath();
    this.rect(x, y, w + 1, 1);
    this.rect(x, y + h, w + 1, 1);
    this.rect(x, y, 1, h + 1);
    this.rect(x + w, y, 1, h + 1);
    this.fillWith(style);
  }

  drawOverlay() {
    const ctx = this.ctx;
    const [kind, x0, y0, x1, y1, radius] = this.world.overlay();
    if (kind === OV_BOX) {
      this.outline(Math.min(x0, x1), Math.min(y0, y1), Math.abs(x1 - x0), Math.abs(y1 - y0), BOX_COLOUR);
    } else if (kind === OV_MASS) {
      ctx.beginPath();
      this.discPath([x1 - radius, y1 - radius, 2 * radius + 1], 0, 1, false);
      this.fillWith('#000');
    } else if (kind === OV_SPRING) {
      this.strokeSegments([x0, y0, x1, y1], 0, 1, '#000');
    }
  }
}
