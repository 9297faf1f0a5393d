// Files: Load and Insert through the file pickers and by dropping a file on
// the page (Shift held: insert), Save as a download, and the examples menu.
// The bytes are read and written by the core's reader and writer.

export const DEFAULT_NAME = 'structure.qmf';
export const MAX_FILE_BYTES = 256 << 20;

export class Files {
  // open(name, bytes, insert) loads through the module and shows the outcome.
  constructor(world, open, say) {
    this.world = world;
    this.open = open;
    this.say = say;
    this.name = DEFAULT_NAME;
    // The examples' names once known: others are not asked of the server.
    this.examples = null;
    // Told of every load (not insert) that took: onload(example), with the
    // example's name or null for a file of the user's.
    this.onload = null;
  }

  async openFile(file, insert) {
    // The module's memory holds at most 2 GB, and a loaded file takes
    // several times its size in it; past that the module could not go on.
    if (file.size > MAX_FILE_BYTES) {
      const mb = (n) => `${Math.round(n / (1 << 20))} MB`;
      this.say(`Cannot ${insert ? 'insert' : 'load'} ${file.name}: it is too big for the page ` +
        `(${mb(file.size)}; at most ${mb(MAX_FILE_BYTES)}): open it in the desktop program`);
      return false;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      this.say(`Cannot ${insert ? 'insert' : 'load'} ${file.name}: ${e.message || 'unreadable'}`);
      return false;
    }
    const ok = this.open(file.name, bytes, insert);
    if (ok && !insert) {
      this.name = file.name;
      if (this.onload)
        this.onload(null);
    }
    return ok;
  }

  installPickers(loadInput, insertInput) {
    for (const [input, insert] of [[loadInput, false], [insertInput, true]]) {
      input.addEventListener('change', async () => {
        const file = input.files && input.files[0];
        input.value = '';
        if (file)
          await this.openFile(file, insert);
      });
    }
  }

  installDrop(target) {
    target.addEventListener('dragover', (e) => {
      if (e.dataTransfer && [...e.dataTransfer.types].includes('Files')) {
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
        document.body.classList.add('dropping');
      }
    });
    target.addEventListener('dragleave', (e) => {
      if (e.relatedTarget === null)
        document.body.classList.remove('dropping');
    });
    target.addEventListener('drop', async (e) => {
      document.body.classList.remove('dropping');
      const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (!file)
        return;
      e.preventDefault();
      await this.openFile(file, e.shiftKey);
    });
  }

  // Downloads the structure as the core writes it.
  save() {
    const saved = this.world.saveFile(this.name);
    if (saved === null)
      return false;
    this.name = saved.name;
    const url = URL.createObjectURL(new Blob([saved.bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = saved.name;
    a.hidden = true;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    return true;
  }

  // The examples' names (examples/index.json), or [] when there is none.
  static async exampleNames() {
    try {
      const r = await fetch('examples/index.json');
      if (!r.ok)
        return [];
      const names = await r.json();
      return Array.isArray(names) ? names.filter((n) => typeof n === 'string') : [];
    } catch {
      return [];
    }
  }

  async openExample(name) {
    if (!/^[A-Za-z0-9_.-]+$/.test(name) || (this.examples && !this.examples.includes(name))) {
      this.say(`Cannot load ${name}.qmf: no such example`);
      return false;
    }
    let bytes;
    try {
      const r = await fetch(`examples/${encodeURIComponent(name)}.qmf`);
      if (!r.ok)
        throw new Error(r.status === 404 ? 'no such example' : `the server answered ${r.status}`);
      bytes = new Uint8Array(await r.arrayBuffer());
    } catch (e) {
      this.say(`Cannot load ${name}.qmf: ${e.message || 'the server cannot be reached'}`);
      return false;
    }
    const ok = this.open(`${name}.qmf`, bytes, false);
    if (ok) {
      this.name = `${name}.qmf`;
      if (this.onload)
        this.onload(name);
    }
    return ok;
  }
}
