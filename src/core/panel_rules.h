// What a user does on the control panel, for any front end: a slider set to
// a value, typed into or stepped by its arrows, a check box switched, a
// force switched on or off or chosen for the force sliders, the start-up,
// and the steps a front end has drawn.  Each takes the world, records its
// own undo step where it changes what Save File writes, and says in its
// action_result what the front end must redraw or report.  The front end
// only turns its events into these calls.
//
// Sliders are named by their index in slider_limits (SL_MASS, ...); the two
// force sliders stand for w.chosen_force's values.  Every slider's value is
// kept within its range for the chosen force (clamp_to_sliders), the time
// step excepted between two drawn steps of an adaptive run.
#ifndef QUIVERMESH_PANEL_RULES_H
#define QUIVERMESH_PANEL_RULES_H

#include "core/actions.h"

struct World;

// --- the start-up ------------------------------------------------------

// The panel's start: every force off, gravity the chosen force, its two
// values within their ranges.  No undo step.  AR_ALL.
action_result act_panel_start(World &w);

// --- sliders -----------------------------------------------------------

// The value slider index shows (the chosen force's for the force sliders),
// for a display bound to it; null for no slider.
const double *slider_value(const World &w, int index);

// What else slider index shows for w's chosen force, for a display bound to
// it: its label, the format of its number, its range and its arrows' step
// (the force sliders' with the chosen force's names and ranges).  Empty
// texts and zeros for no slider.
struct slider_view {
    const char *label;
    const char *format;
    double min, max, step;
};
slider_view slider_shown(const World &w, int index);

// Sets slider index to v: an undo step, v brought within the slider's
// range, then applied to the selection (act_slider).  AR_VALUES, with
// AR_DRAW when the masses' look changed.  A value that is not a finite
// number, or no slider, changes nothing (AR_NONE).
action_result act_set_slider(World &w, int index, double v);

// Return on text typed into slider index's box (read_typed_value over the
// slider's range):
//   - a number: set as act_set_slider sets it; past the range it is set to
//     the limit, with the message that says so ("Kspring: 1e9 is above the
//     maximum 10000000.00; set to the maximum");
//   - nothing but blanks: no new value, but the value the slider shows goes
//     to the selection as at an arrow's release, in an undo step when that
//     changes the selection;
//   - anything else: AR_REFUSED with the message ("Kspring: 1..2 is not a
//     number"), nothing changed; the front end keeps the entry open.
action_result act_slider_text(World &w, int index, const char *text);

// An arrow of slider index pressed, direction -1 for the left (down) and
// +1 for the right (up), with pointer button 1, 2 or 3: the undo step of
// the whole press; button 1 moves the value one step now, 2 and 3 begin a
// repeat (act_slider_repeat).  AR_VALUES.
action_result act_slider_arrow(World &w, int index, int direction, int button);

// How far one tick of a repeat moves slider index with button 2 (one step)
// or 3 (ten), the arrow held for held seconds: for the first 2 seconds that
// distance, then ten times more for each further second, up to a hundredth
// of the slider's range for force f, so that a wide range is crossed in
// seconds, but never less than the first distance.
double slider_repeat_step(int index, int f, int button, double held);

// One tick of the repeat: the value moved by slider_repeat_step in the
// arrow's direction, brought within the range.  No undo step (the press
// made it).  AR_VALUES.
action_result act_slider_repeat(World &w, int index, int direction, int button, double held);

// The arrow's button released: the value goes to the selection (act_slider).
action_result act_slider_release(World &w, int index);

// --- check boxes -------------------------------------------------------

// The panel's check boxes, in this order on the web page.
enum check_box {
    CB_FIXED_MASS,
    CB_SHOW_SPRINGS,
    CB_ADAPTIVE_STEP,
    CB_GRID_SNAP,
    CB_WALL_TOP,
    CB_WALL_LEFT,
    CB_WALL_RIGHT,
    CB_WALL_BOTTOM,
    CB_NUM
};

// The flag check box k shows (0 off, 1 on), for a display bound to it;
// null for no box.
const char *check_box_flag(const World &w, int k);

// Check box k switched on or off: an undo step, then Fixed Mass fixes or
// frees the selected masses (act_fixed_mass) and Show Springs changes the
// drawing, both AR_DRAW; the others change nothing more.  AR_VALUES.
action_result act_check_box(World &w, int k, bool on);

// --- forces ------------------------------------------------------------

// Force f switched on or off: an undo step; switched on, it also becomes
// the chosen force as act_choose_force makes it (AR_FORCE), switched off
// the chosen force stays (AR_NONE).
action_result act_switch_force(World &w, int f, bool on);

// Force f becomes the one whose two values the force sliders show: an undo
// step, then those two values brought within f's ranges (the values of the
// other forces stay as they are).  AR_FORCE.
action_result act_choose_force(World &w, int f);

// --- the run's drawn steps ---------------------------------------------

// The front end has drawn the state the steps left.  Under the adaptive
// step, which may carry the time step past its slider's range, the Time
// Step slider then shows the step brought within that range (AR_VALUES);
// otherwise nothing (AR_NONE).
action_result act_steps_drawn(World &w);

#endif
