// Pointer events on the drawing area as the core's gestures: a press, the
// motions and the release of one pointer (mouse, pen or finger), in world
// pixels.  The mouse's buttons are numbered as X numbers them (1 left,
// 2 middle, 3 right); a touch is the left button, which the panel may make
// stand for another in Edit mode.  Ctrl with the left button, or any
// press while the Ruler tool is on, measures instead (the module's ruler):
// it changes nothing in the structure.

// primaryButton() says which X button the left button (or a finger) is;
// rulerTool() whether the Ruler tool is on.
export function installPointer(drawing, world, show, dismiss, primaryButton, rulerTool = () => false) {
  const canvas = drawing.canvas;
  let active = null;  // { id, button, last, ruler, touch }

  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // No middle-button autoscroll or paste over the drawing.
  canvas.addEventListener('mousedown', (e) => { if (e.button === 1) e.preventDefault(); });
  canvas.addEventListener('auxclick', (e) => e.preventDefault());

  canvas.addEventListener('pointerdown', (e) => {
    if (active !== null || e.button < 0 || e.button > 2)
      return;
    e.preventDefault();
    dismiss();
    // Keys go to the page, not to a field clicked before.
    if (document.activeElement instanceof HTMLElement && document.activeElement !== document.body)
      document.activeElement.blur();
    const button = e.button === 0 ? primaryButton() : e.button + 1;
    const p = drawing.worldPoint(e);
    const ruler = e.button === 0 && (e.ctrlKey || rulerTool());
    active = { id: e.pointerId, button, last: p, ruler, touch: e.pointerType === 'touch' };
    try {
      canvas.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone: its up comes anyway.
    }
    if (ruler) {
      world.rulerBegin(p.x, p.y, active.touch);
      show(0, true);
      return;
    }
    show(world.pointerDown(p.x, p.y, button, e.shiftKey), true);
  });

  canvas.addEventListener('pointermove', (e) => {
    if (active === null || e.pointerId !== active.id)
      return;
    const p = drawing.worldPoint(e);
    active.last = p;
    if (active.ruler) {
      world.rulerTo(p.x, p.y, active.touch);
      show(0, true);
      return;
    }
    show(world.pointerMove(p.x, p.y, Math.round(e.timeStamp)), true);
  });

  const end = (e, cancelled) => {
    if (active === null || e.pointerId !== active.id)
      return;
    const p = cancelled ? active.last : drawing.worldPoint(e);
    const { button, ruler, touch } = active;
    active = null;
    if (ruler) {
      world.rulerTo(p.x, p.y, touch);
      // A click measures nothing: it takes the ruler away.
      if (world.ruler().length === 0)
        world.rulerClear();
      show(0, true);
      return;
    }
    show(world.pointerUp(p.x, p.y, button), true);
  };
  canvas.addEventListener('pointerup', (e) => end(e, false));
  canvas.addEventListener('pointercancel', (e) => end(e, true));
  canvas.addEventListener('lostpointercapture', (e) => end(e, true));
}
