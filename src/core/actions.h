// What the panel's commands and the editing gestures do to the model, for any
// front end: each function takes plain arguments (drawing-area pixels, with y
// down) and says what the front end must redraw or report.
#ifndef QUIVERMESH_ACTIONS_H
#define QUIVERMESH_ACTIONS_H

// What changed, for the front end to show.
enum {
    AR_NONE = 0,
    AR_DRAW = 1,     // the drawing area, from the store
    AR_ALL = 2,      // the whole record was replaced: the panel, the drawing area, the overlay
    AR_REFUSED = 4,  // nothing changed: the bell, and the message when there is one
};

struct action_result {
    int flags;
    const char *message;  // with AR_REFUSED, or null
};

// The command buttons.  Each records an undo step first when it changes the
// structure (Select all and Save State do not).
action_result act_set_center();
action_result act_set_rest_length();
action_result act_select_all();
action_result act_delete();
action_result act_save_state();
action_result act_restore_state();
action_result act_duplicate();
action_result act_reset();

// Applies the slider's current value in mst to the selection: the mass, the
// elasticity, the spring constant or the damping (a slider id from
// slider_limits); other sliders change nothing here.
action_result act_slider(int id);

// Makes the selected masses fixed or free as mst.fix_mass says.
action_result act_fixed_mass();

#endif
