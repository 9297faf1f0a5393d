// Loads the web edition's module (build/web/web/quivermesh.js) under Node and
// wraps its C functions for the tests and the benchmark: the module's own
// calls, and the worlds made in it, each call naming its world's handle.
import { createRequire } from 'node:module';

export async function loadQuivermesh(modulePath) {
  const require = createRequire(import.meta.url);
  const create = require(modulePath);
  const m = await create();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function world(width, height) {
    let h = m._qm_world_new(width, height);
    if (!h) throw new Error('the module made no world');
    const handle = () => {
      if (!h) throw new Error('the world was freed');
      return h;
    };
    return {
      // Ends the world; the module's other worlds go on.
      free() {
        if (h) m._qm_world_free(h);
        h = 0;
      },
      // The file_status of the load; 0 when it succeeded.
      loadText(text) {
        const bytes = encoder.encode(text);
        const p = m._malloc(bytes.length + 1);
        m.HEAPU8.set(bytes, p);
        const st = m._qm_load_text(handle(), p, bytes.length);
        m._free(p);
        return st;
      },
      step(n) {
        return m._qm_step(handle(), n);
      },
      // The data file's bytes, or null when the write failed.
      saveBytes() {
        const n = m._qm_save_text(handle());
        if (n < 0) return null;
        const p = m._qm_saved_text(handle());
        return m.HEAPU8.slice(p, p + n);
      },
      saveText() {
        const b = this.saveBytes();
        return b === null ? null : decoder.decode(b);
      },
      // x, y, vx, vy of every live mass, in table order.
      state() {
        const n = m._qm_read_state(handle());
        const p = m._qm_state_data(handle()) / 8;
        return Float64Array.from(m.HEAPF64.subarray(p, p + 4 * n));
      },
      // The state hash, as quivermesh-sim --hash prints it.
      stateHash() {
        return m.UTF8ToString(m._qm_state_hash(handle()));
      },
    };
  }

  return {
    // A new empty world with a drawing area of width × height pixels.
    world,
    // 'best', 'scalar' or 'sse2' for every world; the name of the kernel in
    // use.
    setKernel(name) {
      const k = { best: 0, scalar: 1, sse2: 2 }[name];
      return m.UTF8ToString(m._qm_set_kernel(k));
    },
    // The bytes of the module's memory in use, and the size it has grown to.
    memoryInUse() {
      return m._qm_memory_in_use();
    },
    memorySize() {
      return m._qm_memory_size();
    },
  };
}
