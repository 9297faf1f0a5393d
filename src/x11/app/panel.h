// The control panel built with the widget toolkit, what its widgets report
// turned into the core's panel actions, and the force selection's looks.
#ifndef QUIVERMESH_PANEL_H
#define QUIVERMESH_PANEL_H

#include "core/actions.h"
#include "core/gesture.h"

enum { ACTION_STOPPED = -1, ACTION_RUNNING = 3 };

// The panel's own state: what its mode buttons and Go! show (the editing
// mode and the run are the program's), the Quit request the loop ends on,
// and where make_widgets put the force row and the force sliders' labels.
struct panel_state {
    int mode = M_EDIT;            // M_EDIT, M_MASS, M_SPRING
    int action = ACTION_STOPPED;  // ACTION_STOPPED or ACTION_RUNNING
    char quitting = 0;
    int force_liney = 0;
    int grav_slidx = 0, grav_slidy = 0, dir_slidx = 0, dir_slidy = 0;
    int slid_dt_num = 0;  // the time step's slider
};

extern panel_state panel;

// The mode-button values of the four forces: FORCE_BUTTON_VALUE + f (the
// editing modes and Go! have the values above).
enum { FORCE_BUTTON_VALUE = 4 };

// Builds the panel over the world's start-up state (act_panel_start).
void make_widgets();

// The toolkit's notification: the core's action for what the user did.
void widget_notify(int kind, int which);

// Has the sliders report their arrows and typed values to the core's
// slider actions.
void install_slider_hooks();

// Shows what a core action changed: the bell and the message of a refusal,
// else the message in the strip and the redraws its flags ask for.
void show_result(const action_result &r);

// Ctrl-Z / Ctrl-Y: stops a run, then undoes or redoes one step and redraws
// the panel and the drawing to match; the bell when there is none.
void undo_redo(bool redo);

// Binds the two force sliders to the values of the world's chosen force
// and shows them.
void show_force_sliders();
void redraw_names(int f);

// Repaints the whole panel from the backing bitmap and the state.
void redisplay_widgets();

#endif
