// What the panel's widgets report, turned into the core's actions (the
// command buttons, the sliders, the check boxes, the forces, the editing
// mode and Go!), and what each action changed shown on the window.
#include <X11/Xlib.h>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/filename_line.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "app/run.h"
#include "app/strip.h"
#include "core/actions.h"
#include "core/panel_rules.h"
#include "core/params.h"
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

enum { BELL_PERCENT = 50 };

void full_redraw() { review_system(1); }

// The panel and the drawing area after the whole record was replaced.
void redraw_everything()
{
    redisplay_widgets();
    full_redraw();
    mouse_event(ME_OVERLAY, 0, 0, 0, 0);
}

// What a widget's own action changed, the widget showing its own value
// again afterwards.
void show_beside(action_result r)
{
    r.flags &= ~AR_VALUES;
    show_result(r);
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
    case B_SET_CENTER: show_result(act_set_center(w)); break;
    case B_SET_RESTLEN: show_result(act_set_rest_length(w)); break;
    case B_SELECT_ALL: show_result(act_select_all(w)); break;
    case B_DELETE: show_result(act_delete(w)); break;
    case B_SAVE_STATE: show_result(act_save_state(w)); break;
    case B_RESTORE_STATE: show_result(act_restore_state(w)); break;
    case B_DUPLICATE: show_result(act_duplicate(w)); break;
    case B_INSERT_FILE: open_file_line(F_INSERT); break;
    case B_LOAD_FILE: open_file_line(F_LOAD); break;
    case B_SAVE_FILE: open_file_line(F_SAVE); break;
    case B_RESET: show_result(act_reset(w)); break;
    case B_QUIT: panel.quitting = 1; break;
    }
}

void checkbox_action(int k)
{
    World &w = app_world();
    const char *on = check_box_flag(w, k);
    if (on != nullptr)
        show_beside(act_check_box(w, k, !*on));
}

void mbutton_action(int value)
{
    if (value == ACTION_RUNNING) {
        run_clicked();
        return;
    }
    int f = value - FORCE_BUTTON_VALUE;
    if (f >= 0 && f < BF_NUM) {
        World &w = app_world();
        show_result(act_switch_force(w, f, !w.params.force_on[f]));
        return;
    }
    // The editing mode is the program's own, no part of the world.
    panel.mode = value;
}

// The sliders' reports, by the slider's table id.
void slider_arrow(int id, int part, int button)
{
    show_beside(act_slider_arrow(app_world(), slider_index(id), part == SP_LEFT ? -1 : 1, button));
}

void slider_repeat(int id, int part, int button, double held)
{
    show_beside(
        act_slider_repeat(app_world(), slider_index(id), part == SP_LEFT ? -1 : 1, button, held));
}

bool slider_commit(int id, const char *text)
{
    action_result r = act_slider_text(app_world(), slider_index(id), text);
    show_beside(r);
    return !(r.flags & AR_REFUSED);
}

}  // namespace

void install_slider_hooks()
{
    slider_hooks h = {slider_arrow, slider_repeat, slider_commit};
    set_slider_hooks(h);
}

void show_result(const action_result &r)
{
    if (r.flags & AR_REFUSED) {
        XBell(xres.dpy, BELL_PERCENT);
        if (r.message)
            strip_message(r.message);
        return;
    }
    if (r.message)
        strip_message(r.message);
    const World &w = app_world();
    if (r.flags & AR_ALL) {
        // The force sliders follow the chosen force the record brings.
        show_force_sliders();
        redraw_everything();
        return;
    }
    if (r.flags & AR_FORCE) {
        show_force_sliders();
        redraw_names(w.chosen_force);
    }
    if (r.flags & AR_VALUES)
        redraw_widgets(0);
    if (r.flags & AR_DRAW)
        full_redraw();
}

void undo_redo(bool redo)
{
    run_stop();
    World &w = app_world();
    show_result(redo ? act_redo(w) : act_undo(w));
}

void widget_notify(int kind, int which)
{
    switch (kind) {
    case W_BUTTON: button_action(which); break;
    case W_SLIDER: show_result(act_slider_release(app_world(), slider_index(which))); break;
    case W_CHECKBOX: checkbox_action(which); break;
    case W_MBUTTON: mbutton_action(which); break;
    }
}
