// What the panel's widgets do when the toolkit reports a finished action:
// the command buttons, applying new values to the selection, and choosing the
// force whose parameters the two force sliders edit.
#include <X11/Xlib.h>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/filename_line.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "app/run.h"
#include "app/strip.h"
#include "core/actions.h"
#include "core/history.h"
#include "core/params.h"
#include "core/typed_value.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

namespace {

enum {
    B_SET_CENTER = 0,
    B_SET_RESTLEN = 1,
    B_SELECT_ALL = 2,
    B_DELETE = 3,
    B_SAVE_STATE = 4,
    B_RESTORE_STATE = 5,
    B_DUPLICATE = 6,
    B_INSERT_FILE = 7,
    B_LOAD_FILE = 8,
    B_SAVE_FILE = 9,
    B_RESET = 10,
    B_QUIT = 11,
};

enum { C_FIXED_MASS = 0, C_SHOW_SPRINGS = 8 };

enum { BELL_PERCENT = 50 };

void full_redraw() { review_system(1); }

// The panel and the drawing area after the whole record was replaced.
void redraw_everything()
{
    redisplay_widgets();
    full_redraw();
    mouse_event(ME_OVERLAY, 0, 0, 0, 0);
}

// Shows what a model action changed.
void show(const action_result &r)
{
    if (r.flags & AR_REFUSED) {
        XBell(xres.dpy, BELL_PERCENT);
        if (r.message)
            strip_message(r.message);
        return;
    }
    if (r.flags & AR_ALL)
        redraw_everything();
    else if (r.flags & AR_DRAW)
        full_redraw();
}

void open_file_line(int op)
{
    file_line.file_op = op;
    disp_filename(1);
}

void button_action(int id)
{
    World &w = app_world();
    switch (id) {
    case B_SET_CENTER: show(act_set_center(w)); break;
    case B_SET_RESTLEN: show(act_set_rest_length(w)); break;
    case B_SELECT_ALL: show(act_select_all(w)); break;
    case B_DELETE: show(act_delete(w)); break;
    case B_SAVE_STATE: show(act_save_state(w)); break;
    case B_RESTORE_STATE: show(act_restore_state(w)); break;
    case B_DUPLICATE: show(act_duplicate(w)); break;
    case B_INSERT_FILE: open_file_line(F_INSERT); break;
    case B_LOAD_FILE: open_file_line(F_LOAD); break;
    case B_SAVE_FILE: open_file_line(F_SAVE); break;
    case B_RESET: show(act_reset(w)); break;
    case B_QUIT: panel.quitting = 1; break;
    }
}

void slider_action(int id) { show(act_slider(app_world(), id)); }

void checkbox_action(int id)
{
    if (id == C_FIXED_MASS)
        show(act_fixed_mass(app_world()));
    else if (id == C_SHOW_SPRINGS)
        full_redraw();
}

void mbutton_action(int value)
{
    if (value == ACTION_RUNNING) {
        if (panel.action == ACTION_RUNNING)
            run_started();
        else
            run_stopped();
        return;
    }
    World &w = app_world();
    int f = value - 4;
    if (f < 0 || f >= BF_NUM || w.params.bf_mode[f] <= 0)
        return;
    w.chosen_force = f;
    update_slidnum(f);
    redraw_names(f);
}

}  // namespace

void widget_change(int kind, int which)
{
    if (kind == W_MBUTTON) {
        // The editing mode is no part of the structure; the run's start
        // records its own undo step.
        if (which >= 0 && which < ACTION_RUNNING)
            return;
        if (which == ACTION_RUNNING) {
            run_changing();
            return;
        }
    }
    history_record(app_world());
}

void undo_redo(bool redo)
{
    run_stop();
    World &w = app_world();
    if ((redo ? act_redo(w) : act_undo(w)).flags & AR_REFUSED) {
        XBell(xres.dpy, BELL_PERCENT);
        return;
    }
    // The force sliders follow the force the step brings back, as
    // choosing a force does, with every force left as the step has it.
    update_slidnum(w.chosen_force);
    redraw_everything();
}

void widget_notify(int kind, int which)
{
    switch (kind) {
    case W_BUTTON: button_action(which); break;
    case W_SLIDER: slider_action(which); break;
    case W_CHECKBOX: checkbox_action(which); break;
    case W_MBUTTON: mbutton_action(which); break;
    }
}

void entry_message(int i, const char *text, const typed_value &r)
{
    // The panel adds its sliders in the table's order.
    if (i < 0 || i >= SL_NUM)
        return;
    int f = app_world().chosen_force;
    char out[160];
    typed_value_message(out, sizeof out, r, slider_name(i, f), text, slider_limits[i].format,
                        slider_min(i, f), slider_max(i, f));
    if (r.kind == TYPED_NOT_NUMBER)
        XBell(xres.dpy, BELL_PERCENT);
    if (out[0])
        strip_message(out);
}
