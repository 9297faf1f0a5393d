// The control panel as HTML controls, built at run time: the sliders from
// the core's slider table (labels, ranges, steps, shown format), the
// checkboxes, the forces, Go! and the command buttons.  Each control calls
// the module; refresh() shows the model's values again after any change.

import { MODES } from './module.js';

// The sliders' keys in slider-table order.
export const SLIDER_KEYS = ['mass', 'elasticity', 'kspring', 'kdamp', 'force1', 'force2',
  'viscosity', 'stickiness', 'timestep', 'precision', 'gridsnap'];

// The checkboxes in the module's order (qm_set_toggle).
export const TOGGLE_KEYS = ['fixed-mass', 'show-springs', 'adaptive', 'grid-snap', 'wall-top',
  'wall-left', 'wall-right', 'wall-bottom'];

// The command buttons in the module's order (qm_command).
export const COMMAND_KEYS = ['set-center', 'set-rest-length', 'select-all', 'delete', 'save-state',
  'restore-state', 'duplicate', 'reset'];

const FORCE_NAMES = ['Gravity', 'Centre of mass', 'Pointer attraction', 'Wall repulsion'];
const FORCE_HINTS = [
  'A uniform pull in one direction',
  'Pulls every mass toward the centre of mass (or the centre mass, if one is set)',
  'Pulls the masses toward the pointer while a button is down',
  'Pushes the masses away from the walls that are on',
];

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('data-') || k.startsWith('aria-') || k === 'for' || k === 'role')
      e.setAttribute(k, v);
    else e[k] = v;
  }
  for (const c of children) e.append(c);
  return e;
}

function section(title, ...children) {
  return el('fieldset', { class: 'group' }, el('legend', { text: title }), ...children);
}

export class Panel {
  // act(flags) shows what a call changed (drawing, message, panel).
  constructor(root, qm, act) {
    this.root = root;
    this.qm = qm;
    this.act = act;
    this.sliders = [];
    this.build();
  }

  slider(i, fallbackLabel) {
    const key = SLIDER_KEYS[i];
    const id = `slider-${key}`;
    const label = el('label', { for: `${id}-number`, class: 'slider-label' });
    const range = el('input', { type: 'range', id: `${id}-range`, 'aria-label': key });
    const number = el('input', { type: 'number', id: `${id}-number`, class: 'slider-number' });
    const box = el('div', { class: 'slider', 'data-slider': key }, label, range, number);
    const set = (input) => {
      const v = Number(input.value);
      if (input.value.trim() === '' || !Number.isFinite(v)) {
        this.refresh();
        return;
      }
      this.act(this.qm.setSlider(i, v));
    };
    range.addEventListener('input', () => { number.value = range.value; });
    range.addEventListener('change', () => set(range));
    number.addEventListener('change', () => set(number));
    number.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') { this.refresh(true); number.blur(); }
    });
    this.sliders[i] = { label, range, number, fallbackLabel };
    return box;
  }

  toggle(k, text, extra = {}) {
    const input = el('input', { type: 'checkbox', 'data-toggle': TOGGLE_KEYS[k], ...extra });
    input.addEventListener('change', () => this.act(this.qm.setToggle(k, input.checked)));
    return text === null ? input : el('label', { class: 'check' }, input, ` ${text}`);
  }

  button(key, text, title, onclick) {
    const b = el('button', { type: 'button', 'data-action': key, text, title });
    b.addEventListener('click', onclick);
    return b;
  }

  command(key, text, title) {
    const k = COMMAND_KEYS.indexOf(key);
    return this.button(key, text, title, () => this.act(this.qm.command(k)));
  }

  build() {
    const qm = this.qm;
    const modes = el('div', { class: 'modes', role: 'radiogroup', 'aria-label': 'Mode' });
    for (const [value, text, hint] of [['edit', 'Edit', 'Select, move and throw'],
      ['mass', 'Mass', 'Click to place masses'], ['spring', 'Spring', 'Drag between masses to join them']]) {
      const input = el('input', { type: 'radio', name: 'mode', value });
      input.addEventListener('change', () => {
        if (input.checked) qm.setMode(MODES[value]);
      });
      modes.append(el('label', { class: 'mode', title: hint }, input, el('span', { text })));
    }

    const forces = el('div', { class: 'forces' });
    for (let f = 0; f < 4; f++) {
      const on = el('input', { type: 'checkbox', 'aria-label': `${FORCE_NAMES[f]} on` });
      on.addEventListener('change', () => this.act(qm.setForce(f, on.checked)));
      const pick = el('button', {
        type: 'button', 'data-force-select': String(f), class: 'force-pick',
        text: 'values', title: `Show the values of ${FORCE_NAMES[f].toLowerCase()} below`,
      });
      pick.addEventListener('click', () => this.act(qm.selectForce(f)));
      forces.append(el('div', { class: 'force', 'data-force': String(f), title: FORCE_HINTS[f] },
        el('label', { class: 'check' }, on, ` ${FORCE_NAMES[f]}`), pick));
    }
    const go = this.button('go', 'Go!', 'Start or stop the simulation (Space)',
      () => this.act(qm.run(!qm.running())));
    go.classList.add('go');
    this.forceTitle = el('div', { class: 'force-title' });

    const walls = el('div', { class: 'walls', role: 'group', 'aria-label': 'Walls' },
      el('span', { class: 'walls-box' }),
      this.toggle(4, null, { class: 'wall-top', title: 'Top wall', 'aria-label': 'Top wall' }),
      this.toggle(5, null, { class: 'wall-left', title: 'Left wall', 'aria-label': 'Left wall' }),
      this.toggle(6, null, { class: 'wall-right', title: 'Right wall', 'aria-label': 'Right wall' }),
      this.toggle(7, null, { class: 'wall-bottom', title: 'Bottom wall', 'aria-label': 'Bottom wall' }),
      el('span', { class: 'walls-label', text: 'Walls' }));

    this.root.append(
      section('Mode', modes),
      section('New objects', this.slider(0), this.slider(1), this.slider(2), this.slider(3),
        el('div', { class: 'row' }, this.toggle(0, 'Fixed Mass'), this.toggle(1, 'Show Springs')),
        el('div', { class: 'row buttons' },
          this.command('set-rest-length', 'Set Rest Length', 'Make the selected springs rest at their present length'),
          this.command('set-center', 'Set Center', 'Make the selected mass the centre of the centre-of-mass force'))),
      section('Forces', forces, el('div', { class: 'row' }, this.forceTitle, go),
        this.slider(4), this.slider(5)),
      section('Medium', this.slider(6), this.slider(7)),
      section('Time', this.slider(8), this.slider(9),
        el('div', { class: 'row' }, this.toggle(2, 'Adaptive Time Step'))),
      section('Grid and walls', this.slider(10, 'Spacing'),
        el('div', { class: 'row' }, this.toggle(3, 'Grid Snap')), walls),
      section('Selection', el('div', { class: 'row buttons' },
        this.command('delete', 'Delete', 'Delete the selected masses and springs (Delete)'),
        this.command('select-all', 'Select all', 'Select every mass and spring'),
        this.command('duplicate', 'Duplicate', 'Copy the selection'))),
      section('State', el('div', { class: 'row buttons' },
        this.command('save-state', 'Save State', 'Remember the structure and its values'),
        this.command('restore-state', 'Restore State', 'Go back to the remembered structure'),
        this.command('reset', 'Reset', 'Start again with an empty world')))
    );
    this.goButton = go;
  }

  // Shows the model's values; a slider being typed into keeps its text
  // unless force is set.
  refresh(force = false) {
    const qm = this.qm;
    for (let i = 0; i < this.sliders.length; i++) {
      const s = this.sliders[i];
      const d = qm.slider(i);
      s.label.textContent = d.label || s.fallbackLabel || '';
      s.label.dataset.format = d.format;
      for (const input of [s.range, s.number]) {
        input.min = String(d.min);
        input.max = String(d.max);
        input.step = String(d.step);
      }
      s.range.value = String(d.value);
      if (force || document.activeElement !== s.number)
        s.number.value = d.text;
    }
    for (const input of this.root.querySelectorAll('input[data-toggle]'))
      input.checked = qm.toggle(TOGGLE_KEYS.indexOf(input.dataset.toggle));
    const current = qm.currentForce();
    for (const box of this.root.querySelectorAll('[data-force]')) {
      const f = Number(box.dataset.force);
      box.querySelector('input').checked = qm.forceOn(f);
      const pick = box.querySelector('[data-force-select]');
      pick.setAttribute('aria-pressed', f === current ? 'true' : 'false');
      box.classList.toggle('current', f === current);
    }
    this.forceTitle.textContent = `${FORCE_NAMES[current]}:`;
    const running = qm.running();
    this.goButton.setAttribute('aria-pressed', running ? 'true' : 'false');
    const mode = qm.mode();
    for (const r of this.root.querySelectorAll('input[name=mode]'))
      r.checked = MODES[r.value] === mode;
  }

  // Only what a run changes: the time step (adaptive) and Go!.
  refreshRun() {
    const i = SLIDER_KEYS.indexOf('timestep');
    const s = this.sliders[i];
    const d = this.qm.slider(i);
    s.range.value = String(d.value);
    if (document.activeElement !== s.number)
      s.number.value = d.text;
  }
}
