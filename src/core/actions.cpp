// The model side of the panel's commands and of the editing gestures; the
// front ends keep their events, widgets and overlays.
#include "core/actions.h"

#include <cmath>
#include <cstdio>

#include "core/history.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/select.h"

namespace {

bool selected(int status) { return (status & (S_ALIVE | S_SELECTED)) == (S_ALIVE | S_SELECTED); }

const action_result k_none = {AR_NONE, nullptr};
const action_result k_draw = {AR_DRAW, nullptr};
const action_result k_all = {AR_ALL, nullptr};

// Window coordinate of a model value, truncated toward zero; kept in a
// range where the conversion to int is defined.
int to_window(double v)
{
    if (!(v == v))
        return 0;
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return (int)v;
}

// Grid spacing in whole pixels, or 0 when there is nothing to snap to.
int grid_spacing()
{
    double g = mst.cur_gsnap;
    if (!(g >= 1.0))
        return 0;
    if (g > 1e6)
        g = 1e6;
    return (int)g;
}

int snap(int v, int g) { return ((v + g / 2) / g) * g; }

// The removal message, ending in tail.
const char *removal_line(unsigned long n, const char *tail)
{
    static char line[160];
    std::snprintf(
        line, sizeof line,
        "Removed %lu unstable mass%s: lower the Time Step or use the Adaptive Time Step%s", n,
        n == 1 ? "" : "es", tail);
    return line;
}

}  // namespace

const char *removal_message(unsigned long n) { return removal_line(n, "; Ctrl-Z undoes the run"); }

const char *removal_message_without_undo(unsigned long n) { return removal_line(n, ""); }

action_result act_single_step()
{
    history_record();
    unsigned long before = removed_masses;
    animate_obj();
    if (removed_masses != before)
        return {AR_DRAW, removal_message(removed_masses - before)};
    return k_draw;
}

action_result act_set_center()
{
    history_record();
    set_center();
    return k_draw;
}

action_result act_set_rest_length()
{
    history_record();
    set_sel_restlen();
    return k_none;
}

action_result act_select_all()
{
    select_all();
    eval_selection();
    return k_draw;
}

action_result act_delete()
{
    history_record();
    delete_selected();
    return k_draw;
}

action_result act_save_state()
{
    save_state();
    sst = mst;
    return k_none;
}

// Without a snapshot the store is kept: emptying it would lose the user's
// work for nothing.
action_result act_restore_state()
{
    if (!have_saved_state())
        return {AR_REFUSED, "No saved state to restore"};
    history_record();
    // The store goes first: it resets center_id, which the record copy then
    // sets to the value that belongs to the objects.
    restore_state();
    mst = sst;
    simulated_time = 0.0;
    return k_all;
}

action_result act_duplicate()
{
    history_record();
    duplicate_selected();
    return k_draw;
}

action_result act_reset()
{
    history_record();
    delete_all();
    mst = initst;
    init_objects();
    simulated_time = 0.0;
    return k_all;
}

action_result act_slider(int id)
{
    if (id == slider_limits[SL_MASS].id) {
        for (int i = 0; i < num_mass; i++)
            if (selected(masses[i].status)) {
                masses[i].mass_val = mst.cur_mass;
                masses[i].radius = mass_radius(mst.cur_mass);
            }
        return k_draw;
    }
    if (id == slider_limits[SL_ELAST].id) {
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
    return k_none;
}

action_result act_fixed_mass()
{
    for (int i = 0; i < num_mass; i++)
        if (selected(masses[i].status)) {
            if (mst.fix_mass)
                masses[i].status |= S_FIXED;
            else
                masses[i].status &= ~S_FIXED;
            masses[i].status &= ~S_TEMPFIXED;
        }
    return k_draw;
}

void snap_to_grid(int *x, int *y)
{
    if (!mst.grid_snap)
        return;
    int g = grid_spacing();
    if (g > 0) {
        *x = snap(*x, g);
        *y = snap(*y, g);
    }
}

int object_at(int x, int y, bool masses_only, bool *is_mass)
{
    char flag = masses_only ? 1 : 0;
    int i = nearest_object(x, draw_ht - y, &flag);
    *is_mass = flag != 0;
    return i;
}

int act_place_mass(int x, int y)
{
    history_record();
    int m = create_mass();
    mass &n = masses[m];
    n.x = x;
    n.y = draw_ht - y;
    n.mass_val = mst.cur_mass;
    n.radius = mass_radius(mst.cur_mass);
    n.elastic = mst.cur_rest;
    if (mst.fix_mass)
        n.status |= S_FIXED;
    return m;
}

int act_join_masses(int from, int x, int y)
{
    bool is_mass = false;
    int to = object_at(x, y, true, &is_mass);
    if (to < 0 || !is_mass || to == from)
        return -1;
    history_record();
    int sp = create_spring();
    spring &n = springs[sp];
    n.m1 = from;
    n.m2 = to;
    n.ks = mst.cur_ks;
    n.kd = mst.cur_kd;
    // Measured between the truncated window positions the masses are drawn at.
    int x1 = to_window(masses[from].x), y1 = to_window(draw_ht - masses[from].y);
    int x2 = to_window(masses[to].x), y2 = to_window(draw_ht - masses[to].y);
    double dx = (double)x1 - x2, dy = (double)y1 - y2;
    n.restlen = std::sqrt(dx * dx + dy * dy);
    add_massparent(from, sp);
    add_massparent(to, sp);
    return sp;
}

void act_pull_begin(int m, int x, int y)
{
    attach_fake_spring(m);
    move_fake_mass(x, draw_ht - y);
}

void act_pull_to(int x, int y) { move_fake_mass(x, draw_ht - y); }

void act_pull_end() { kill_fake_spring(); }

action_result act_unselect_all()
{
    unselect_all();
    return k_draw;
}

action_result act_select_box(int x0, int y0, int x1, int y1)
{
    int lx = x0 < x1 ? x0 : x1, hx = x0 < x1 ? x1 : x0;
    int ly = y0 < y1 ? y0 : y1, hy = y0 < y1 ? y1 : y0;
    select_objects(lx, draw_ht - hy, hx, draw_ht - ly);
    eval_selection();
    return k_draw;
}

action_result act_select_at(int x, int y, bool toggle)
{
    bool is_mass = false;
    int found = object_at(x, y, false, &is_mass);
    if (found < 0)
        return k_none;
    select_object(found, is_mass ? 1 : 0, toggle ? 1 : 0);
    eval_selection();
    return k_draw;
}

action_result act_drag_begin()
{
    history_record();
    tempfixed_obj(1);
    return k_none;
}

action_result act_drag_by(int dx, int dy)
{
    translate_selobj(dx, -dy);
    return k_draw;
}

action_result act_drag_end(bool thrown, int vx, int vy)
{
    if (thrown)
        changevel_selobj(vx, -vy, 0);
    tempfixed_obj(0);
    return k_draw;
}

key_command command_key(int code)
{
    enum { CTRL_L = 12, CTRL_R = 18, CTRL_Y = 25, CTRL_Z = 26 };
    switch (code) {
    case 'Q': return KC_QUIT;
    case KEY_DELETE: return KC_DELETE;
    case CTRL_L: return KC_REFRESH;
    case CTRL_R: return KC_RECOVER;
    case CTRL_Z: return KC_UNDO;
    case CTRL_Y: return KC_REDO;
    case ' ': return KC_RUN_TOGGLE;
    case '.': return KC_SINGLE_STEP;
    case '+':
    case '=': return KC_FASTER;
    case '-': return KC_SLOWER;
    case '*': return KC_UNPACED;
    case '?': return KC_HELP;
    case '#': return KC_HASH;
    default: return KC_NONE;
    }
}

action_result act_undo() { return history_undo() ? k_all : action_result{AR_REFUSED, nullptr}; }

action_result act_redo() { return history_redo() ? k_all : action_result{AR_REFUSED, nullptr}; }
