// Share links: the data file, compressed with deflate-raw and written in
// base64url (no padding) after "#qm=" in the page's address.  A link is
// read with the same care as any file from outside: its length, its
// alphabet, its compressed form and the size it expands to are checked
// before the core's reader sees it, and every failure is a message.

export const LINK_PREFIX = '#qm=';
export const MAX_LINK_DATA = 32768;
// A link this short cannot expand past this much without being a bomb.
const MAX_EXPANDED = 16 << 20;

export class LinkError extends Error {}

function toBase64url(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
    throw new LinkError('it is not in the link format');
  const b64 = text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4);
  let bin;
  try {
    bin = atob(b64);
  } catch {
    throw new LinkError('it is not in the link format');
  }
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++)
    out[i] = bin.charCodeAt(i);
  return out;
}

async function readAll(stream, limit) {
  const reader = stream.getReader();
  const parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done)
      break;
    total += value.length;
    if (total > limit) {
      reader.cancel().catch(() => {});
      throw new LinkError('it expands to more than a link may hold');
    }
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// The link data for a data file's bytes; a LinkError when it would be
// longer than a link may be.
export async function encodeLink(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const data = toBase64url(await readAll(stream, Infinity));
  if (data.length > MAX_LINK_DATA)
    throw new LinkError(`the structure needs ${data.length} characters, more than the ` +
      `${MAX_LINK_DATA} a link may hold: share it as a file (Save)`);
  return data;
}

// The data file's bytes from link data; a LinkError for anything else.
export async function decodeLink(data) {
  if (data.length === 0)
    throw new LinkError('it is empty');
  if (data.length > MAX_LINK_DATA)
    throw new LinkError(`it is longer than ${MAX_LINK_DATA} characters`);
  const packed = fromBase64url(data);
  try {
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return await readAll(stream, MAX_EXPANDED);
  } catch (e) {
    if (e instanceof LinkError)
      throw e;
    throw new LinkError('it is damaged (it does not decompress)');
  }
}

// The link data in a page address's fragment, or null when it has none.
export function linkData(hash) {
  return hash.startsWith(LINK_PREFIX) ? hash.slice(LINK_PREFIX.length) : null;
}

export function pageAddress() {
  const url = new URL(window.location.href);
  url.hash = '';
  return url.href.replace(/#$/, '');
}
