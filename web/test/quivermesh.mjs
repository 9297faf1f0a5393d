// Loads the web edition's module (build/web/web/quivermesh.js) under Node and
// wraps its C functions for the tests and the benchmark.
import { createRequire } from 'node:module';

export async function loadQuivermesh(modulePath) {
  const require = createRequire(import.meta.url);
  const create = require(modulePath);
  const m = await create();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  return {
    init(width, height) {
      m._qm_init(width, height);
    },
    // The file_status of the load; 0 when it succeeded.
    loadText(text) {
      const bytes = encoder.encode(text);
      const p = m._malloc(bytes.length + 1);
      m.HEAPU8.set(bytes, p);
      const st = m._qm_load_text(p, bytes.length);
      m._free(p);
      return st;
    },
    step(n) {
      return m._qm_step(n);
    },
    // The data file's bytes, or null when the write failed.
    saveBytes() {
      const n = m._qm_save_text();
      if (n < 0) return null;
      const p = m._qm_saved_text();
      return m.HEAPU8.slice(p, p + n);
    },
    saveText() {
      const b = this.saveBytes();
      return b === null ? null : decoder.decode(b);
    },
    // x, y, vx, vy of every live mass, in table order.
    state() {
      const n = m._qm_read_state();
      const p = m._qm_state_data() / 8;
      return Float64Array.from(m.HEAPF64.subarray(p, p + 4 * n));
    },
    // The state hash, as quivermesh-sim --hash prints it.
    stateHash() {
      return m.UTF8ToString(m._qm_state_hash());
    },
    // 'best', 'scalar' or 'sse2'; the name of the kernel in use.
    setKernel(name) {
      const k = { best: 0, scalar: 1, sse2: 2 }[name];
      return m.UTF8ToString(m._qm_set_kernel(k));
    },
  };
}
