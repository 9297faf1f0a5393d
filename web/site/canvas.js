// The drawing area: the world's pixels (642 x 550 by default) scaled to the
// canvas's size on the page, drawn sharp at the screen's devicePixelRatio
// from the core's scene (which mass and spring goes where) and the gesture's
// overlay, with the X program's looks: black on white, selected discs and
// rings stippled, selected springs dashed, the rubber box green.

const OV_BOX = 1, OV_MASS = 2, OV_SPRING = 3;
const BOX_COLOUR = '#00a000';

export class WorldCanvas {
  constructor(canvas, box, qm) {
    this.canvas = canvas;
    this.box = box;
    this.qm = qm;
    this.ctx = canvas.getContext('2d');
    this.width = Number(canvas.dataset.worldWidth);
    this.height = Number(canvas.dataset.worldHeight);
    this.stipple = null;
    // The structure as last drawn, so that a gesture's overlay alone can be
    // redrawn over it without drawing every mass and spring again.
    this.base = document.createElement('canvas');
    this.baseCtx = this.base.getContext('2d');
    this.baseValid = false;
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
      this.base.width = bw;
      this.base.height = bh;
      this.stipple = null;
      this.baseValid = false;
      // A resized canvas is blank: drawn again at once, not a frame later.
      if (this.drawn)
        this.draw(true);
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
  // pattern in world coordinates.
  stipplePattern() {
    if (!this.stipple) {
      const c = document.createElement('canvas');
      c.width = c.height = 2;
      const g = c.getContext('2d');
      g.fillStyle = '#000';
      g.fillRect(0, 0, 1, 1);
      g.fillRect(1, 1, 1, 1);
      this.stipple = this.baseCtx.createPattern(c, 'repeat');
    }
    return this.stipple;
  }

  // Draws the structure (again when sceneChanged or the size changed) and
  // the gesture's overlay on top.
  draw(sceneChanged = true) {
    this.drawn = true;
    if (sceneChanged || !this.baseValid) {
      this.drawScene();
      this.baseValid = true;
    }
    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(this.base, 0, 0);
    ctx.setTransform(this.canvas.width / this.width, 0, 0, this.canvas.height / this.height, 0, 0);
    ctx.lineWidth = 1;
    this.drawOverlay();
  }

  drawScene() {
    const ctx = this.baseCtx;
    const sx = this.base.width / this.width, sy = this.base.height / this.height;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, this.base.width, this.base.height);
    ctx.setTransform(sx, 0, 0, sy, 0, 0);

    const s = this.qm.scene();
    const n = [s[0], s[1], s[2], s[3], s[4], s[5]];
    let p = 11;
    ctx.lineWidth = 1;
    ctx.lineCap = 'butt';

    const segments = (count) => {
      ctx.beginPath();
      for (let i = 0; i < count; i++, p += 4) {
        ctx.moveTo(s[p] + 0.5, s[p + 1] + 0.5);
        ctx.lineTo(s[p + 2] + 0.5, s[p + 3] + 0.5);
      }
    };
    // Springs, then selected springs: white under black dashes.
    ctx.strokeStyle = '#000';
    segments(n[0]);
    ctx.stroke();
    const selStart = p;
    segments(n[1]);
    ctx.strokeStyle = '#fff';
    ctx.stroke();
    p = selStart;
    segments(n[1]);
    ctx.strokeStyle = '#000';
    ctx.setLineDash([1, 1]);
    ctx.stroke();
    ctx.setLineDash([]);

    const discs = (count, filled, fill) => {
      if (count === 0)
        return;
      const start = p;
      // White first, as the X program erases under selected and fixed ones.
      ctx.beginPath();
      for (let i = 0; i < count; i++, p += 3) {
        const r = s[p + 2] / 2;
        ctx.moveTo(s[p] + 2 * r, s[p + 1] + r);
        ctx.arc(s[p] + r, s[p + 1] + r, r, 0, 2 * Math.PI);
      }
      if (fill !== '#000' || !filled) {
        ctx.fillStyle = '#fff';
        ctx.fill();
      }
      if (filled) {
        ctx.fillStyle = fill;
        ctx.fill();
        return;
      }
      p = start;
      ctx.beginPath();
      for (let i = 0; i < count; i++, p += 3) {
        const r = Math.max(0.5, (s[p + 2] - 1) / 2);
        const cx = s[p] + s[p + 2] / 2, cy = s[p + 1] + s[p + 2] / 2;
        ctx.moveTo(cx + r, cy);
        ctx.arc(cx, cy, r, 0, 2 * Math.PI);
      }
      ctx.strokeStyle = fill;
      ctx.stroke();
    };
    discs(n[2], true, '#000');
    discs(n[3], true, this.stipplePattern());
    discs(n[4], false, '#000');
    discs(n[5], false, this.stipplePattern());

    if (s[6]) {
      ctx.strokeStyle = '#000';
      ctx.strokeRect(s[7] + 0.5, s[8] + 0.5, s[9], s[10]);
    }
  }

  drawOverlay() {
    const ctx = this.ctx;
    const [kind, x0, y0, x1, y1, radius] = this.qm.overlay();
    if (kind === OV_BOX) {
      ctx.strokeStyle = BOX_COLOUR;
      ctx.strokeRect(Math.min(x0, x1) + 0.5, Math.min(y0, y1) + 0.5, Math.abs(x1 - x0),
                     Math.abs(y1 - y0));
    } else if (kind === OV_MASS) {
      ctx.fillStyle = '#000';
      ctx.beginPath();
      ctx.arc(x1 + 0.5, y1 + 0.5, radius + 0.5, 0, 2 * Math.PI);
      ctx.fill();
    } else if (kind === OV_SPRING) {
      ctx.strokeStyle = '#000';
      ctx.beginPath();
      ctx.moveTo(x0 + 0.5, y0 + 0.5);
      ctx.lineTo(x1 + 0.5, y1 + 0.5);
      ctx.stroke();
    }
  }
}
