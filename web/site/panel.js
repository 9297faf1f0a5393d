// The control panel as HTML controls, built at run time: the sliders from
// the core's slider table (labels, ranges, steps, shown format), the
// checkboxes, the forces, Go! and the command buttons.  Each control calls
// the module; refresh() shows the model's values again after any change.

import { el, section } from './dom.js';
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

const FORCE_NAMES = ['Gravity', 'Centre of mass', 'Centre attraction', 'Wall repulsion'];
const FORCE_HINTS = [
  'A uniform pull in one direction',
  'Pulls the structure\'s centre of mass toward the centre point (the centre mass if one is set, else the middle)',
  'Pulls every mass toward the centre point (the centre mass if one is set, else the middle)',
  'Pushes the masses away from the walls that are on',
];

// A range whose values span more than this ratio is dragged on a logarithmic
// scale, so that the low end (where most values are) is as easy to reach as
// the high one; the number field beside it stays exact.
const LOG_RATIO = 1000;
// The positions of a logarithmic range input.
const LOG_POSITIONS = 1000;

// The number of decimals of a step such as 0.01 or 1e-7.
function decimals(step) {
  const m = /^(\d+)(?:\.(\d+))?(?:e-(\d+))?$/.exec(String(step));
  if (!m)
    return 0;
  return (m[2] ? m[2].length : 0) + (m[3] ? Number(m[3]) : 0);
}

// How the range input stands for a slider's values: linear over the table's
// min..max, or logarithmic where min > 0 and max / min is large.  A zero
// minimum (as for damping and viscosity) keeps the left end for zero and
// spreads step..max logarithmically over the rest.
export class RangeScale {
  constructor({ min, max, step }) {
    this.min = min;
    this.max = max;
    this.step = step;
    this.lo = min > 0 ? min : step;
    this.zeroSlot = min === 0 && step > 0 ? 1 : 0;
    this.log = (min > 0 || this.zeroSlot === 1) && max / this.lo > LOG_RATIO;
  }

  // The range input's attributes.
  apply(range) {
    range.min = String(this.log ? 0 : this.min);
    range.max = String(this.log ? LOG_POSITIONS : this.max);
    range.step = String(this.log ? 1 : this.step);
  }

  // The range position that shows value v.
  position(v) {
    if (!this.log)
      return v;
    if (this.zeroSlot && v < this.lo / 2)
      return 0;
    const span = LOG_POSITIONS - this.zeroSlot;
    const p = this.zeroSlot + (span * Math.log(Math.max(v, this.lo) / this.lo)) / Math.log(this.max / this.lo);
    return Math.min(LOG_POSITIONS, Math.max(this.zeroSlot, Math.round(p)));
  }

  // The value at a range position: rounded to the step, within min..max.
  value(p) {
    if (!this.log)
      return p;
    if (this.zeroSlot && p <= 0)
      return this.min;
    const span = LOG_POSITIONS - this.zeroSlot;
    const v = this.lo * (this.max / this.lo) ** ((p - this.zeroSlot) / span);
    const rounded = Number((Math.round(v / this.step) * this.step).toFixed(decimals(this.step)));
    return Math.min(this.max, Math.max(this.min, rounded));
  }
}

// What each slider sets, for its tooltip; the two force values depend on the
// force whose values they show.
const SLIDER_HINTS = {
  mass: 'The mass of new masses',
  elasticity: 'How much of its speed a new mass keeps when it bounces off a wall (0 to 1)',
  kspring: 'The stiffness of new springs',
  kdamp: 'The damping of new springs (how fast their swinging dies away)',
  viscosity: 'The drag of the medium on every moving mass',
  stickiness: 'How strongly the walls hold a mass that hits them',
  timestep: 'The simulated time of one step (smaller is more exact and slower)',
  precision: 'The error the adaptive time step allows (smaller is more exact)',
  gridsnap: 'The grid\'s spacing in drawing pixels, for Grid Snap',
};
const FORCE_VALUE_HINTS = [
  ['The strength of gravity', 'The direction of gravity, in degrees'],
  ['The strength of the pull toward the centre', 'The damping of the motion about the centre'],
  ['The strength of the pull toward the centre', 'How the pull falls off with the distance (its exponent)'],
  ['The strength of the walls\' push', 'How the push falls off with the distance (its exponent)'],
];

function sliderHint(key, name, force) {
  if (key === 'force1' || key === 'force2')
    return FORCE_VALUE_HINTS[force][key === 'force1' ? 0 : 1];
  return SLIDER_HINTS[key] || name;
}


export class Panel {
  // act(flags) shows what a call changed (drawing, message, panel).
  constructor(root, world, act) {
    this.root = root;
    this.world = world;
    this.act = act;
    this.sliders = [];
    this.build();
  }

  slider(i, fallbackLabel) {
    const key = SLIDER_KEYS[i];
    const id = `slider-${key}`;
    const label = el('label', { for: `${id}-number`, class: 'slider-label' });
    const range = el('input', { type: 'range', id: `${id}-range` });
    // A text field, not a number field: the browser would read "12,5" by
    // its own rules.  The module reads the text as the X panel does.
    const number = el('input', { type: 'text', inputMode: 'decimal', autocomplete: 'off',
      spellcheck: false, id: `${id}-number`, class: 'slider-number' });
    const box = el('div', { class: 'slider', 'data-slider': key }, label, range, number);
    const fromRange = () => this.sliders[i].scale.value(Number(range.value));
    range.addEventListener('input', () => { number.value = String(fromRange()); });
    range.addEventListener('change', () => this.act(this.world.setSlider(i, fromRange())));
    // Only the characters of a number are taken as they are typed.
    number.addEventListener('beforeinput', (e) => {
      if (e.data && [...e.data].some((ch) => !this.world.typedChar(ch.codePointAt(0))))
        e.preventDefault();
    });
    // Enter or leaving the field commits; a text that is no number is
    // refused with a message and stays in the field to be mended.
    number.addEventListener('change', () => {
      if (number.value.trim() === '') {
        this.refresh(true);
        return;
      }
      this.act(this.world.setSliderText(i, number.value));
    });
    number.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') { this.refresh(true); number.blur(); }
    });
    this.sliders[i] = { key, label, range, number, fallbackLabel, scale: null };
    return box;
  }

  toggle(k, text, extra = {}) {
    const input = el('input', { type: 'checkbox', 'data-toggle': TOGGLE_KEYS[k], ...extra });
    input.addEventListener('change', () => this.act(this.world.setToggle(k, input.checked)));
    return text === null ? input : el('label', { class: 'check', title: extra.title || '' }, input, ` ${text}`);
  }

  button(key, text, title, onclick) {
    const b = el('button', { type: 'button', 'data-action': key, text, title });
    b.addEventListener('click', onclick);
    return b;
  }

  command(key, text, title) {
    const k = COMMAND_KEYS.indexOf(key);
    return this.button(key, text, title, () => this.act(this.world.command(k)));
  }

  build() {
    const world = this.world;
    const modes = el('div', { class: 'modes', role: 'radiogroup', 'aria-label': 'Mode' });
    for (const [value, text, hint] of [['edit', 'Edit', 'Select, move and throw'],
      ['mass', 'Mass', 'Click to place masses'], ['spring', 'Spring', 'Drag between masses to join them']]) {
      const input = el('input', { type: 'radio', name: 'mode', value });
      input.addEventListener('change', () => {
        if (input.checked) world.setMode(MODES[value]);
        this.showPrimary(world.mode() === MODES.edit);
      });
      modes.append(el('label', { class: 'mode', title: hint }, input, el('span', { text })));
    }

    // A touch screen has one button: in Edit mode it may stand for any of
    // the mouse's three.
    const primary = el('div', { class: 'primary', role: 'radiogroup',
      'aria-label': 'In Edit mode the left button or a finger' },
    el('span', { class: 'primary-title', text: 'Left button / finger:' }));
    for (const [value, text, hint] of [['1', 'Select', 'Click selects, a drag draws a box (as the left button)'],
      ['2', 'Move', 'A drag moves the selection (as the middle button)'],
      ['3', 'Throw', 'A drag throws the selection (as the right button)']]) {
      const input = el('input', { type: 'radio', name: 'primary', value, checked: value === '1' });
      primary.append(el('label', { class: 'check', title: hint }, input, ` ${text}`));
    }
    this.primary = primary;

    const forces = el('div', { class: 'forces' });
    for (let f = 0; f < 4; f++) {
      const on = el('input', { type: 'checkbox', 'aria-label': `${FORCE_NAMES[f]} on` });
      on.addEventListener('change', () => this.act(world.setForce(f, on.checked)));
      const pick = el('button', {
        type: 'button', 'data-force-select': String(f), class: 'force-pick',
        text: 'values', title: `Show the values of ${FORCE_NAMES[f].toLowerCase()} below`,
      });
      pick.addEventListener('click', () => this.act(world.selectForce(f)));
      forces.append(el('div', { class: 'force', 'data-force': String(f), title: FORCE_HINTS[f] },
        el('label', { class: 'check' }, on, ` ${FORCE_NAMES[f]}`), pick));
    }
    const go = this.button('go', 'Go!', 'Start or stop the simulation (Space)',
      () => this.act(world.run(!world.running())));
    go.classList.add('go');
    this.forceTitle = el('div', { class: 'force-title' });
    // The speed keys as buttons too, for those who do not know the keys.
    const speedKey = (key, text, title) => {
      const b = el('button', { type: 'button', class: 'speed-key', text, title });
      b.addEventListener('click', () => this.act(world.key(key.charCodeAt(0))));
      return b;
    };
    this.speedText = el('span', { class: 'speed-text' });
    const speed = el('div', { class: 'row speed' }, el('span', { text: 'Speed' }),
      speedKey('-', '−', 'Half the speed (-)'), this.speedText,
      speedKey('+', '+', 'Double the speed (+)'),
      speedKey('*', 'max', 'As fast as the computer can (*)'));

    const walls = el('div', { class: 'walls', role: 'group', 'aria-label': 'Walls' },
      el('span', { class: 'walls-box' }),
      this.toggle(4, null, { class: 'wall-top', title: 'The top wall: masses bounce off it', 'aria-label': 'Top wall' }),
      this.toggle(5, null, { class: 'wall-left', title: 'The left wall: masses bounce off it', 'aria-label': 'Left wall' }),
      this.toggle(6, null, { class: 'wall-right', title: 'The right wall: masses bounce off it', 'aria-label': 'Right wall' }),
      this.toggle(7, null, { class: 'wall-bottom', title: 'The bottom wall: masses bounce off it', 'aria-label': 'Bottom wall' }),
      el('span', { class: 'walls-label', text: 'Walls' }));

    this.root.append(
      section('Mode', modes, primary),
      section('New objects', this.slider(0), this.slider(1), this.slider(2), this.slider(3),
        el('div', { class: 'row' },
          this.toggle(0, 'Fixed Mass', { title: 'New masses stay where they are placed' }),
          this.toggle(1, 'Show Springs', { title: 'Draw all the springs (off saves drawing time with many springs)' })),
        el('div', { class: 'row buttons' },
          this.command('set-rest-length', 'Set Rest Length', 'Make the selected springs rest at their present length'),
          this.command('set-center', 'Set Center', 'Make the selected mass the centre of the centre-of-mass force'))),
      section('Forces', forces, el('div', { class: 'row' }, this.forceTitle, go),
        this.slider(4), this.slider(5), speed),
      section('Medium', this.slider(6), this.slider(7)),
      section('Time', this.slider(8), this.slider(9),
        el('div', { class: 'row' }, this.toggle(2, 'Adaptive Time Step', { title: 'Let the time step grow and shrink to keep the error within the precision' }))),
      section('Grid and walls', this.slider(10, 'Spacing'),
        el('div', { class: 'row' }, this.toggle(3, 'Grid Snap', { title: 'Place new masses on the points of a grid of the spacing above' })), walls),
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

  // The X button the left button (or a touch) stands for.
  primaryButton() {
    if (this.world.mode() !== MODES.edit)
      return 1;
    const checked = this.primary.querySelector('input:checked');
    return checked ? Number(checked.value) : 1;
  }

  // Shows the model's values; a slider being typed into keeps its text
  // unless force is set.
  refresh(force = false) {
    const world = this.world;
    for (let i = 0; i < this.sliders.length; i++) {
      const s = this.sliders[i];
      const d = world.slider(i);
      s.label.textContent = d.label || s.fallbackLabel || '';
      s.label.dataset.format = d.format;
      s.number.min = String(d.min);
      s.number.max = String(d.max);
      s.number.step = String(d.step);
      s.scale = new RangeScale(d);
      s.scale.apply(s.range);
      s.range.value = String(s.scale.position(d.value));
      const name = d.label || s.fallbackLabel || '';
      const what = sliderHint(s.key, name, this.world.currentForce());
      const limits = `from ${d.min} to ${d.max}`;
      s.range.setAttribute('aria-label', name);
      s.range.title = `${what}: drag${s.scale.log ? ' (a logarithmic scale)' : ''}, ${limits}`;
      s.number.title = `${what}: type a value ${limits} and press Enter`;
      s.label.title = what;
      if (force || document.activeElement !== s.number)
        s.number.value = d.text;
    }
    for (const input of this.root.querySelectorAll('input[data-toggle]'))
      input.checked = world.toggle(TOGGLE_KEYS.indexOf(input.dataset.toggle));
    const current = world.currentForce();
    for (const box of this.root.querySelectorAll('[data-force]')) {
      const f = Number(box.dataset.force);
      box.querySelector('input').checked = world.forceOn(f);
      const pick = box.querySelector('[data-force-select]');
      pick.setAttribute('aria-pressed', f === current ? 'true' : 'false');
      box.classList.toggle('current', f === current);
    }
    this.forceTitle.textContent = `${FORCE_NAMES[current]}:`;
    const v = world.speed();
    // As the status line writes it.
    this.speedText.textContent = v === 0 ? 'max' : `x${Number(v.toPrecision(4))}`;
    this.speedText.title = 'Simulated time per second';
    const running = world.running();
    this.goButton.setAttribute('aria-pressed', running ? 'true' : 'false');
    this.goButton.title = running ? 'Running: click (or press Space) to stop' :
      'Stopped: click (or press Space) to start the simulation';
    document.body.classList.toggle('running', running);
    const mode = world.mode();
    for (const r of this.root.querySelectorAll('input[name=mode]'))
      r.checked = MODES[r.value] === mode;
    this.showPrimary(mode === MODES.edit);
  }

  // The Left button / finger choice acts in Edit mode only; in the others it
  // is hidden but keeps its room, so that nothing below it moves.
  showPrimary(on) {
    this.primary.classList.toggle('unused', !on);
  }

  // Only what a run changes: the time step (adaptive) and Go!.
  refreshRun() {
    const i = SLIDER_KEYS.indexOf('timestep');
    const s = this.sliders[i];
    const d = this.world.slider(i);
    s.range.value = String(s.scale.position(d.value));
    if (document.activeElement !== s.number)
      s.number.value = d.text;
  }
}
