// What the panel's widgets do when the toolkit reports a finished action:
// the command buttons, applying new values to the selection, and choosing the
// force whose parameters the two force sliders edit.
#include <X11/Xlib.h>

#include "app/draw.h"
#include "app/filename_line.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/select.h"
#include "widget/widget.h"

namespace {

enum {
    B_SET_CENTER = 0, B_SET_RESTLEN = 1, B_SELECT_ALL = 2, B_DELETE = 3, B_SAVE_STATE = 4,
    B_RESTORE_STATE = 5, B_DUPLICATE = 6, B_INSERT_FILE = 7, B_LOAD_FILE = 8, B_SAVE_FILE = 9,
    B_RESET = 10, B_QUIT = 11,
};

enum { C_FIXED_MASS = 0, C_SHOW_SPRINGS = 8 };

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

void button_action(int id)
{
    switch (id) {
    case B_SET_CENTER: set_center(); full_redraw(); break;
    case B_SET_RESTLEN: set_sel_restlen(); break;
    case B_SELECT_ALL: select_all(); eval_selection(); full_redraw(); break;
    case B_DELETE: delete_selected(); full_redraw(); break;
    // The store goes first: it resets center_id, which the record copy then
    // sets to the value that belongs to the objects.
    case B_SAVE_STATE: save_state(); sst = mst; break;
    case B_RESTORE_STATE: restore_state(); mst = sst; redraw_everything(); break;
    case B_DUPLICATE: duplicate_selected(); full_redraw(); break;
    case B_INSERT_FILE: open_file_line(F_INSERT); break;
    case B_LOAD_FILE: open_file_line(F_LOAD); break;
    case B_SAVE_FILE: open_file_line(F_SAVE); break;
    case B_RESET:
        delete_all();
        mst = initst;
        init_objects();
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
    int f = value - 4;
    if (f < 0 || f >= BF_NUM || mst.bf_mode[f] <= 0)
        return;
    cur_force = f;
    update_slidnum(f);
    redraw_names(f);
}

}  // namespace

void widget_notify(int kind, int which)
{
    switch (kind) {
    case W_BUTTON: button_action(which); break;
    case W_SLIDER: slider_action(which); break;
    case W_CHECKBOX: checkbox_action(which); break;
    case W_MBUTTON: mbutton_action(which); break;
    }
}
