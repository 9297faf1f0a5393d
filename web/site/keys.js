// The keys on the page: each becomes the code the core's command keys take
// (the typed character, a control character for Ctrl with a letter, or the
// Delete code), and the module does what the X program does with it.  Keys
// typed into a text or number field stay there.

import { KEY_DELETE } from './module.js';

function typingInto(target) {
  if (!(target instanceof HTMLElement))
    return false;
  if (target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT')
    return true;
  if (target.tagName !== 'INPUT')
    return false;
  return !['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'file'].includes(target.type);
}

// The core's key code for a keydown event, or null for keys it never takes.
export function keyCode(e) {
  if (e.altKey)
    return null;
  if (e.key === 'Delete' || e.key === 'Backspace')
    return e.ctrlKey || e.metaKey ? null : KEY_DELETE;
  if (e.ctrlKey || e.metaKey) {
    if (!/^[a-zA-Z]$/.test(e.key))
      return null;
    // Ctrl+Shift+Z redoes, as Ctrl+Y does.
    if (e.shiftKey && e.key.toLowerCase() === 'z')
      return 'Y'.charCodeAt(0) & 0x1f;
    return e.key.toUpperCase().charCodeAt(0) & 0x1f;
  }
  if (e.key.length !== 1)
    return null;
  const c = e.key.charCodeAt(0);
  return c < 256 ? c : null;
}

// onKey(code) returns true when the key was a command.
export function installKeys(onKey, onEscape) {
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      onEscape();
      return;
    }
    if (typingInto(e.target) || e.repeat && e.key === ' ')
      return;
    const code = keyCode(e);
    if (code === null)
      return;
    if (onKey(code))
      e.preventDefault();
  });
}
