// The control panel built with the widget toolkit, its actions and the force
// selection.  redisplay_widgets is declared in frontend.h.
#ifndef QUIVERMESH_PANEL_H
#define QUIVERMESH_PANEL_H

#include "core/frontend.h"
#include "core/gesture.h"

enum { ACTION_STOPPED = -1, ACTION_RUNNING = 3 };

// The panel's own state: the variables its mode buttons and Go! are bound
// to, the Quit request the loop ends on, and where make_widgets put the
// force row and the force sliders' labels.
struct panel_state {
    int mode = M_EDIT;            // M_EDIT, M_MASS, M_SPRING
    int action = ACTION_STOPPED;  // ACTION_STOPPED or ACTION_RUNNING
    char quitting = 0;
    int force_liney = 0;
    int grav_slidx = 0, grav_slidy = 0, dir_slidx = 0, dir_slidy = 0;
    int slid_dt_num = 0;  // the time step's slider
};

extern panel_state panel;

void make_widgets();
void widget_notify(int kind, int which);

// The toolkit's call before a widget changes its variable: records the
// undo step of every change Save File would write (not the editing mode,
// not the stop of a run).
void widget_change(int kind, int which);

// The strip's message for a typed value that slider i did not take as it
// stands (the toolkit's entry hook).
struct typed_value;
void entry_message(int i, const char *text, const typed_value &r);

// Ctrl-Z / Ctrl-Y: stops a run, then undoes or redoes one step and redraws
// the panel and the drawing to match; the bell when there is none.
void undo_redo(bool redo);
void update_slidnum(int f);
void redraw_names(int f);

#endif
