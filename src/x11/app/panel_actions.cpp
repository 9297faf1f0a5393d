// What the panel's widgets do when the toolkit reports a finished action:
// the command buttons, applying new values to the selection, and choosing the
// force whose parameters the two force sliders edit.
#include <X11/Xlib.h>

#include "app/draw.h"
#include "app/filename_line.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "app/run.h"
#include "app/strip.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/select.h"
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

bool selected(int status) { return (status & (S_ALIVE | S_SELECTED)) == (S_ALIVE | S_SELECTED); }

void full_redraw() { review_system(1); }

// The panel and the drawing area after the whole record was replaced.
void redraw_everything()
{
    redisplay_widgets();
    full_redraw();
    mouse_event(ME_OVERLAY, 0, 0, 0, 0);
}

void open_file_line(int op)
{
    file_op = op;
    disp_filename(1);
}

// Restore State without a snapshot keeps what there is: emptying the store
// would lose the user's work for nothing.
void restore_action()
{
    if (!have_saved_state()) {
        XBell(dpy, BELL_PERCENT);
        strip_message("No saved state to restore");
        return;
    }
    history_record();
    // The store goes first: it resets center_id, which the record copy then
    // sets to the value that belongs to the objects.
    restore_state();
    mst = sst;
    simulated_time = 0.0;
    redraw_everything();
}

void button_action(int id)
{
    switch (id) {
    case B_SET_CENTER:
        history_record();
        set_center();
        full_redraw();
        break;
    case B_SET_RESTLEN:
        history_record();
        set_sel_restlen();
        break;
    case B_SELECT_ALL:
        select_all();
        eval_selection();
        full_redraw();
        break;
    case B_DELETE:
        history_record();
        delete_selected();
        full_redraw();
        break;
    case B_SAVE_STATE:
        save_state();
        sst = mst;
        break;
    case B_RESTORE_STATE: restore_action(); break;
    case B_DUPLICATE:
        history_record();
        duplicate_selected();
        full_redraw();
        break;
    case B_INSERT_FILE: open_file_line(F_INSERT); break;
    case B_LOAD_FILE: open_file_line(F_LOAD); break;
    case B_SAVE_FILE: open_file_line(F_SAVE); break;
    case B_RESET:
        history_record();
        delete_all();
        mst = initst;
        init_objects();
        simulated_time = 0.0;
        redraw_everything();
        break;
    case B_QUIT: quitting = 1; break;
    }
}

void slider_action(int id)
{
    if (id == slider_limits[SL_MASS].id) {
        for (int i = 0; i < num_mass; i++)
            if (selected(masses[i].status)) {
                masses[i].mass_val = mst.cur_mass;
                masses[i].radius = mass_radius(mst.cur_mass);
            }
        full_redraw();
    } else if (id == slider_limits[SL_ELAST].id) {
        for (int i = 0; i < num_mass; i++)
            if (selected(masses[i].status))
                masses[i].elastic = mst.cur_rest;
    } else if (id == slider_limits[SL_KSPRING].id) {
        for (int i = 0; i < num_spring; i++)
            if (selected(springs[i].status))
                springs[i].ks = mst.cur_ks;
    } else if (id == slider_limits[SL_KDAMP].id) {
        for (int i = 0; i < num_spring; i++)
            if (selected(springs[i].status))
                springs[i].kd = mst.cur_kd;
    }
}

void checkbox_action(int id)
{
    if (id == C_FIXED_MASS) {
        for (int i = 0; i < num_mass; i++)
            if (selected(masses[i].status)) {
                if (mst.fix_mass)
                    masses[i].status |= S_FIXED;
                else
                    masses[i].status &= ~S_FIXED;
                masses[i].status &= ~S_TEMPFIXED;
            }
        full_redraw();
    } else if (id == C_SHOW_SPRINGS) {
        full_redraw();
    }
}

void mbutton_action(int value)
{
    if (value == ACTION_RUNNING) {
        if (action == ACTION_RUNNING)
            run_started();
        else
            run_stopped();
        return;
    }
    int f = value - 4;
    if (f < 0 || f >= BF_NUM || mst.bf_mode[f] <= 0)
        return;
    cur_force = f;
    update_slidnum(f);
    redraw_names(f);
}

}  // namespace

void widget_change(int kind, int which)
{
    if (kind == W_MBUTTON) {
        // The editing mode is no part of the structure; the run records
        // the state it starts from, and its stop records nothing.
        if (which >= 0 && which < ACTION_RUNNING)
            return;
        if (which == ACTION_RUNNING && action != ACTION_STOPPED)
            return;
    }
    history_record();
}

void undo_redo(bool redo)
{
    run_stop();
    if (!(redo ? history_redo() : history_undo())) {
        XBell(dpy, BELL_PERCENT);
        return;
    }
    // The force sliders follow the force the step brings back, as
    // choosing a force does, with every force left as the step has it.
    update_slidnum(cur_force);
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
