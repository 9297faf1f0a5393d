// Pointer events on the drawing area as the core's gestures: a press, the
// motions and the release of one pointer (mouse, pen or finger), in world
// pixels.  The mouse's buttons are numbered as X numbers them (1 left,
// 2 middle, 3 right); a touch is the left button, which the panel may make
// stand for another in Edit mode.

// primaryButton() says which X button the left button (or a finger) is.
export function installPointer(drawing, world, show, dismiss, primaryButton) {
  const canvas = drawing.canvas;
  let active = null;  // { id, button, last }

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
    active = { id: e.pointerId, button, last: p };
    try {
      canvas.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone: its up comes anyway.
    }
    show(world.pointerDown(p.x, p.y, button, e.shiftKey), true);
  });

  canvas.addEventListener('pointermove', (e) => {
    if (active === null || e.pointerId !== active.id)
      return;
    const p = drawing.worldPoint(e);
    active.last = p;
    show(world.pointerMove(p.x, p.y, Math.round(e.timeStamp)), true);
  });

  const end = (e, cancelled) => {
    if (active === null || e.pointerId !== active.id)
      return;
    const p = cancelled ? active.last : drawing.worldPoint(e);
    const button = active.button;
    active = null;
    show(world.pointerUp(p.x, p.y, button), true);
  };
  canvas.addEventListener('pointerup', (e) => end(e, false));
  canvas.addEventListener('pointercancel', (e) => end(e, true));
  canvas.addEventListener('lostpointercapture', (e) => end(e, true));
}
