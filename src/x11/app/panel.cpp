// The control panel: its layout, the force selection and the redisplay.
// The actions of its widgets are in panel_actions.cpp, the file-name line in
// filename_line.cpp.
#include "app/panel.h"

#include <cstring>

#include "app/app_world.h"
#include "app/mouse.h"
#include "bitmaps/bitmaps.h"
#include "core/panel_rules.h"
#include "core/params.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

// Shared by the whole X side: mode and action are what the mode buttons show as chosen, and the
// coordinates stay 0 until make_widgets fills them in, so redraw_names must not run before it.
panel_state panel;

namespace {

// Two opposite corners, not a corner and a size, unlike what s_rect and s_fill take.
struct rect {
    int x1, y1, x2, y2;
};

// Slider rows, in the order of slider_limits.
const rect slider_rects[SL_NUM] = {
    {4, 110, 194, 125}, {4, 127, 194, 142}, {4, 144, 194, 159}, {4, 161, 194, 176},
    {4, 265, 194, 280}, {4, 282, 194, 297}, {4, 303, 194, 318}, {4, 320, 194, 335},
    {4, 340, 194, 355}, {4, 357, 194, 372}, {4, 394, 120, 410},
};

// Force button f spans x from 4 + 28 * f to 32 + 28 * f, so f = 2 covers 60 to 88.
enum { FORCE_BUTTON = 28, FORCE_ROW = 229 };

// The widgets show the fields of the world's parameters.
void add_panel_slider(int index)
{
    const slider_limit &l = slider_limits[index];
    const rect &r = slider_rects[index];
    // The widget gets the table's id, not the index; reports come back with that id and
    // panel_actions.cpp turns it into an index again with slider_index.
    add_slider(xres.acts_pm, xres.acts_win, r.x1, r.y1, r.x2, r.y2, l.label, l.format, l.id,
               slider_value(app_world(), index));
}

void add_panel_button(int x1, int y1, int x2, int y2, const char *label, int id)
{
    add_button(xres.acts_pm, xres.acts_win, x1, y1, x2, y2, label, id);
}

// The check box's id is its check_box number.
void add_panel_checkbox(int x1, int y1, int x2, int y2, const char *label, int k)
{
    add_checkbox(xres.acts_pm, xres.acts_win, x1, y1, x2, y2, label, k,
                 check_box_flag(app_world(), k));
}

// What each mode-button group has chosen.
int chosen_mode(int) { return panel.mode; }
// A stopped run gives -1, which differs from Go!'s value of 3, so the button shows as not chosen.
int chosen_run(int) { return panel.action; }
// Several forces can be on at once, so each button asks about its own value and gets it back when
// its force is on: value 6 is force 2, answered with 6 or -1. The range test must come before the
// array is read.
int chosen_force(int value)
{
    int f = value - FORCE_BUTTON_VALUE;
    return f >= 0 && f < BF_NUM && app_world().params.force_on[f] ? value : -1;
}

void separator(int y) { s_line(xres.acts_pm, xres.drawgc, 0, y, ACTS_WID - 1, y); }

int label_baseline(const rect &r) { return slider_label_baseline(r.y1, r.y2); }

}  // namespace

// The world's start-up state is set before any widget is added, because the widgets take their
// values from it. Everything drawn here goes to the backing bitmap, which redisplay_widgets later
// copies to the window.
void make_widgets()
{
    Pixmap title = get_pixmap(title_bits, TITLE_WID, TITLE_HT);
    s_copy_area(title, xres.acts_pm, xres.drawgc, 0, 0, TITLE_WID, TITLE_HT, TITLE_X, TITLE_Y);
    XFreePixmap(xres.dpy, title);

    World &w = app_world();
    act_panel_start(w);
    add_modebutton(xres.acts_pm, xres.acts_win, 100, 4, 194, 54, "Edit", edit_bits, 32, 32, M_EDIT,
                   chosen_mode, 0);
    add_modebutton(xres.acts_pm, xres.acts_win, 4, 54, 100, 104, "Mass", mass_bits, 32, 32, M_MASS,
                   chosen_mode, 0);
    add_modebutton(xres.acts_pm, xres.acts_win, 100, 54, 194, 104, "Spring", spring_bits, 32, 32,
                   M_SPRING, chosen_mode, 0);

    for (int i = SL_MASS; i <= SL_KDAMP; i++)
        add_panel_slider(i);

    add_panel_checkbox(4, 178, 84, 194, "Fixed Mass", CB_FIXED_MASS);
    add_panel_checkbox(100, 178, 194, 194, "Show Springs", CB_SHOW_SPRINGS);

    // The last argument of each command button must match the B_ values in panel_actions.cpp,
    // where button_action switches on it; the numbers do not follow the layout.
    add_panel_button(4, 197, 110, 217, "Set Rest Length", 1);
    add_panel_button(116, 197, 194, 217, "Set Center", 0);

    separator(224);

    for (int f = 0; f < BF_NUM; f++) {
        int x = 4 + FORCE_BUTTON * f;
        add_modebutton(xres.acts_pm, xres.acts_win, x, FORCE_ROW, x + FORCE_BUTTON, FORCE_ROW + 28,
                       "", b_bits[f], 24, 24, FORCE_BUTTON_VALUE + f, chosen_force, 1);
    }

    panel.force_liney = FORCE_ROW;
    add_modebutton(xres.acts_pm, xres.acts_win, 132, 229, 194, 257, "", go_bits, 58, 24,
                   ACTION_RUNNING, chosen_run, 1);

    // The label positions of both force sliders are kept because redraw_names writes the force's
    // names there. Both sliders must exist before show_force_sliders rebinds them.
    add_panel_slider(SL_FORCE1);
    panel.grav_slidx = slider_rects[SL_FORCE1].x1;
    panel.grav_slidy = label_baseline(slider_rects[SL_FORCE1]);
    add_panel_slider(SL_FORCE2);
    panel.dir_slidx = slider_rects[SL_FORCE2].x1;
    panel.dir_slidy = label_baseline(slider_rects[SL_FORCE2]);

    show_force_sliders();

    separator(299);
    add_panel_slider(SL_VISC);
    add_panel_slider(SL_STICK);
    separator(336);

    add_panel_slider(SL_DT);
    add_panel_slider(SL_PREC);
    add_panel_checkbox(4, 373, 132, 389, "Adaptive Time Step", CB_ADAPTIVE_STEP);
    separator(390);

    add_panel_slider(SL_GSNAP);
    add_panel_checkbox(124, 394, 196, 410, "Grid Snap", CB_GRID_SNAP);
    // The box stands for the drawing area, x 16 to 80 and y 420 to 450, with each wall's check box
    // centred about on its side: the left one spans x 8 to 24, around 16.
    s_rect(xres.acts_pm, xres.drawgc, 16, 420, 64, 30);
    add_panel_checkbox(40, 414, 56, 429, "", CB_WALL_TOP);
    add_panel_checkbox(8, 429, 24, 444, " Walls", CB_WALL_LEFT);
    add_panel_checkbox(72, 429, 88, 444, "", CB_WALL_RIGHT);
    add_panel_checkbox(40, 444, 56, 459, "", CB_WALL_BOTTOM);

    add_panel_button(103, 412, 194, 432, "Delete", 3);
    add_panel_button(103, 437, 194, 457, "Select all", 2);
    separator(461);
    add_panel_button(4, 464, 95, 484, "Save State", 4);
    add_panel_button(103, 464, 194, 484, "Restore State", 5);
    add_panel_button(4, 489, 95, 509, "Duplicate", 6);
    add_panel_button(103, 489, 194, 509, "Insert File", 7);
    add_panel_button(4, 514, 95, 534, "Load File", 8);
    add_panel_button(103, 514, 194, 534, "Save File", 9);
    add_panel_button(4, 539, 95, 559, "Reset", 10);
    add_panel_button(103, 539, 194, 559, "Quit", 11);

    panel.slid_dt_num = slider_valno(slider_limits[SL_DT].id);
    install_slider_hooks();
}

// Each slider is rebound before it is updated, or it would show the previous force's value. Call
// this whenever the chosen force changes.
void show_force_sliders()
{
    const World &w = app_world();
    change_slider_var(SL_FORCE1, slider_value(w, SL_FORCE1));
    change_slider_var(SL_FORCE2, slider_value(w, SL_FORCE2));
    update_slider(SL_FORCE1);
    update_slider(SL_FORCE2);
}

// Marks force f as the chosen one with a line above and below its button, and writes its two names
// beside the sliders. It draws straight on the window, so a copy of the backing bitmap wipes the
// result. An f out of range draws nothing, which also guards the name tables.
void redraw_names(int f)
{
    if (f < 0 || f >= BF_NUM)
        return;
    int above = panel.force_liney - 1, below = panel.force_liney + 30;
    // The end of the last button's line, so that erasing reaches whichever button was marked
    // before.
    int row_end = 4 + FORCE_BUTTON * BF_NUM + 1;
    s_line(xres.acts_win, xres.bggc, 4, above, row_end, above);
    s_line(xres.acts_win, xres.bggc, 4, below, row_end, below);
    int names_x = panel.grav_slidx + SLIDER_LABEL_X;
    // One fill clears both old names, as a new name may be shorter than the one it replaces.
    s_fill(xres.acts_win, xres.bggc, names_x, panel.grav_slidy - CHAR_HT, ACTS_WID - 1 - names_x,
           panel.dir_slidy - (panel.grav_slidy - 13));
    int x = FORCE_BUTTON * f + 4;
    s_line(xres.acts_win, xres.fggc, x, above, x + 29, above);
    s_line(xres.acts_win, xres.fggc, x, below, x + 29, below);
    s_string(xres.acts_win, xres.fggc, panel.grav_slidx + SLIDER_LABEL_X, panel.grav_slidy,
             grav_nam[f], (int)std::strlen(grav_nam[f]));
    s_string(xres.acts_win, xres.fggc, panel.dir_slidx + SLIDER_LABEL_X, panel.dir_slidy,
             misc_nam[f], (int)std::strlen(misc_nam[f]));
}

void redisplay_widgets()
{
    // The copy has to come first: it covers the whole panel, including the names and widget states
    // that the next two calls put back.
    s_copy_plane(xres.acts_pm, xres.acts_win, xres.fggc, 0, 0, ACTS_WID, ACTS_HT, 0, 0);
    redraw_names(app_world().chosen_force);
    redraw_widgets(1);
}
