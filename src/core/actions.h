// What the panel's commands and the editing gestures do to the model, for any
// front end: each function takes plain arguments (drawing-area pixels, with y
// down) and says what the front end must redraw or report.
#ifndef QUIVERMESH_ACTIONS_H
#define QUIVERMESH_ACTIONS_H

struct World;

// What changed, for the front end to show.  (The web module adds flags of
// its own from 64 on.)
enum {
    AR_NONE = 0,
    AR_DRAW = 1,  // the drawing area, from the store
    // The whole record was replaced: the whole panel (the force sliders
    // showing w.chosen_force's values), the drawing area, the overlay.
    AR_ALL = 2,
    AR_REFUSED = 4,  // nothing changed: the bell, and the message when there is one
    AR_VALUES = 8,   // the panel's values: its check boxes and sliders, from w.params
    AR_FORCE = 16,   // w.chosen_force changed: the force sliders show its names and values
};

struct action_result {
    int flags;
    // The line for the strip (with AR_REFUSED, the reason), or null.  It
    // stays valid until the next action on the calling thread.
    const char *message;
};

// The command buttons.  Each records an undo step first when it changes the
// structure (Select all and Save State do not).
action_result act_set_center(World &w);
action_result act_set_rest_length(World &w);
// Select all, and the selection gestures below, report the values the
// selection shares to the panel (eval_selection): AR_VALUES when they
// changed one, every slider's value then brought within its range.
action_result act_select_all(World &w);
action_result act_delete(World &w);
action_result act_save_state(World &w);
action_result act_restore_state(World &w);
action_result act_duplicate(World &w);
action_result act_reset(World &w);

// Applies the slider's current value in w.params to the selection: the
// mass, the elasticity, the spring constant or the damping (a slider id from
// slider_limits); other sliders change nothing here.
action_result act_slider(World &w, int id);

// Makes the selected masses fixed or free as w.params.fix_mass says.
action_result act_fixed_mass(World &w);

// --- the run ----------------------------------------------------------

// The message about n masses that steps removed since the run began.
const char *removal_message(unsigned long n);
// The same without the undo key, for a front end that has no undo.
const char *removal_message_without_undo(unsigned long n);

// One step of a stopped run ('.'): an undo step, then one animation step.
// AR_DRAW, with removal_message when the step removed masses.
action_result act_single_step(World &w);

// --- the editing gestures, at drawing-area pixels (y down) ---------------

// Moves (x, y) to the nearest grid point when the grid snap is on and its
// spacing is a pixel or more; the front end applies it to the mass and spring
// gestures.
void snap_to_grid(const World &w, int *x, int *y);

// The object nearest (x, y) within reach, or -1; with masses_only, springs
// are not picked.  *is_mass tells which table the index is in.
int object_at(World &w, int x, int y, bool masses_only, bool *is_mass);

// Places a new mass with the values for new objects at (x, y), after an undo
// step; returns its index.
int act_place_mass(World &w, int x, int y);

// Joins mass from to the mass nearest (x, y) with a new spring that rests at
// their distance in whole pixels, after an undo step; returns the spring, or
// -1 (nothing changed) when no other mass is there.
int act_join_masses(World &w, int from, int x, int y);

// The rubber band of a spring gesture while running: mass m is pulled toward
// (x, y) by a spring to a massless end, which follows the pointer.
void act_pull_begin(World &w, int m, int x, int y);
void act_pull_to(World &w, int x, int y);
void act_pull_end(World &w);

// Edit mode, the first button: clearing the selection at a press, and at the
// release the objects inside a box (corners in any order) or the object at a
// point (added to the selection, or toggled with toggle).
action_result act_unselect_all(World &w);
action_result act_select_box(World &w, int x0, int y0, int x1, int y1);
action_result act_select_at(World &w, int x, int y, bool toggle);

// Edit mode, a drag or a throw of the selection: one undo step, recorded at
// the start, the selected masses held still by the integrator until the end;
// moved by (dx, dy) pixels, and at a throw's end given the velocity (vx, vy)
// in pixels per unit time, y down.
action_result act_drag_begin(World &w);
action_result act_drag_by(World &w, int dx, int dy);
action_result act_drag_end(World &w, bool thrown, int vx, int vy);

// --- the command keys --------------------------------------------------

// A key code is the typed character (its low byte), or KEY_DELETE for the
// Delete and BackSpace keys.
enum { KEY_DELETE = -1 };

enum key_command {
    KC_NONE,
    KC_QUIT,
    KC_DELETE,
    KC_REFRESH,
    KC_UNDO,
    KC_REDO,
    KC_RUN_TOGGLE,
    KC_SINGLE_STEP,
    KC_FASTER,
    KC_SLOWER,
    KC_UNPACED,
    KC_HELP,
    KC_RECOVER,
    KC_HASH,
};

// The command a key stands for: Q, Delete, Ctrl+L, Ctrl+Z, Ctrl+Y, Space,
// '.', '+' or '=', '-', '*', '?', Ctrl+R (open the recovery file kept at
// start-up), '#' (show the state hash).  Control characters are matched as
// characters, so that Shift and Caps Lock do not matter.
key_command command_key(int code);

// The lab's keys (core/lab.h), in the same codes: 'g' shows or hides the
// graphs, 'p' marks or unmarks the selected masses as probes
// (lab_toggle_probes), 't' starts or stops the stopwatch, 'T' resets it.
// A code that is none of these (every command_key) gives LC_NONE.
enum lab_command {
    LC_NONE,
    LC_GRAPHS,
    LC_PROBES,
    LC_STOPWATCH,
    LC_STOPWATCH_RESET,
};
lab_command lab_key(int code);

// Undo and redo: a running run stops first (run_set_running); then AR_ALL
// after a step, with every record, w.params, w.chosen_force and
// w.simulated_time as at that step and every slider's value brought within
// its range for that force (clamp_to_sliders); AR_REFUSED (no message) when
// there is none.
action_result act_undo(World &w);
action_result act_redo(World &w);

// Whether act_undo and act_redo have a step to go to, for the controls that
// give them.
bool can_undo(const World &w);
bool can_redo(const World &w);

#endif
