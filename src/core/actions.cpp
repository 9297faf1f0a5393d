// The model side of the panel's commands and of the editing gestures; the
// front ends keep their events, widgets and overlays.
#include "core/actions.h"

#include <cmath>
#include <cstdio>

#include "core/history.h"
#include "core/lab.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/run_control.h"
#include "core/select.h"
#include "core/world.h"

namespace {

// Both bits must be set: an entry that has S_SELECTED without S_ALIVE is passed over, so the loops
// below can walk the tables by index with no other test.
bool selected(int status) { return (status & (S_ALIVE | S_SELECTED)) == (S_ALIVE | S_SELECTED); }

const action_result k_none = {AR_NONE, nullptr};
const action_result k_draw = {AR_DRAW, nullptr};
const action_result k_all = {AR_ALL, nullptr};

// Window coordinate of a model value, truncated toward zero; kept in a
// range where the conversion to int is defined.
int to_window(double v)
{
    // NaN is the one value unequal to itself. It has to be caught first, because both range tests
    // below are false for it and it would reach the cast.
    if (!(v == v))
        return 0;
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return (int)v;
}

// Grid spacing in whole pixels, or 0 when there is nothing to snap to.
int grid_spacing(const World &w)
{
    double g = w.params.cur_gsnap;
    // Written as a negated >= so that NaN also gives 0. A spacing of 0.5 gives 0, and 12.7 gives
    // 12.
    if (!(g >= 1.0))
        return 0;
    // The cap keeps the cast defined for huge or infinite spacings.
    if (g > 1e6)
        g = 1e6;
    return (int)g;
}

// Adding half the spacing before the integer division rounds to a multiple of g: with g = 10, 14
// gives 19 / 10 * 10 = 10 and 15 gives 20. g must not be 0; snap_to_grid checks that.
int snap(int v, int g) { return ((v + g / 2) / g) * g; }

// The selection's shared values go to the panel; when one changed, every
// slider shows a value within its range.
action_result reported(World &w, action_result r)
{
    // r is a copy, so adding a flag leaves the shared constants alone; k_draw comes back as
    // AR_DRAW | AR_VALUES, which is 9.
    if (eval_selection(w)) {
        clamp_to_sliders(w.params, w.chosen_force);
        r.flags |= AR_VALUES;
    }
    return r;
}

// The removal message, ending in tail.
const char *removal_line(unsigned long n, const char *tail)
{
    // The buffer outlives the call, but there is one per thread for both public variants: a later
    // call to either overwrites the text an earlier one returned.
    thread_local char line[160];
    std::snprintf(
        line, sizeof line,
        "Removed %lu unstable mass%s: lower the Time Step or use the Adaptive Time Step%s", n,
        n == 1 ? "" : "es", tail);
    return line;
}

}  // namespace

const char *removal_message(unsigned long n) { return removal_line(n, "; Ctrl-Z undoes the run"); }

const char *removal_message_without_undo(unsigned long n) { return removal_line(n, ""); }

action_result act_single_step(World &w)
{
    history_record(w);
    // removed_masses is a running count, so the step's own share is the difference: 5 before and 7
    // after reports 2.
    unsigned long before = w.removed_masses;
    animate_obj(w);
    if (w.removed_masses != before)
        return {AR_DRAW, removal_message(w.removed_masses - before)};
    return k_draw;
}

action_result act_set_center(World &w)
{
    history_record(w);
    set_center(w);
    return k_draw;
}

action_result act_set_rest_length(World &w)
{
    history_record(w);
    set_sel_restlen(w);
    return k_none;
}

action_result act_select_all(World &w)
{
    select_all(w);
    return reported(w, k_draw);
}

action_result act_delete(World &w)
{
    history_record(w);
    delete_selected(w);
    return k_draw;
}

action_result act_save_state(World &w)
{
    // The snapshot has two halves, the store and the parameters. act_restore_state puts both back,
    // so they must be saved together.
    save_state(w);
    w.saved_params = w.params;
    return k_none;
}

// Without a snapshot the store is kept: emptying it would lose the user's
// work for nothing.
action_result act_restore_state(World &w)
{
    // Tested before history_record, so that a refused restore adds no undo step.
    if (!have_saved_state(w))
        return {AR_REFUSED, "No saved state to restore"};
    history_record(w);
    // The store goes first: it resets center_id, which the record copy then
    // sets to the value that belongs to the objects.
    restore_state(w);
    w.params = w.saved_params;
    run_time_restart(w, true);
    return k_all;
}

action_result act_duplicate(World &w)
{
    history_record(w);
    duplicate_selected(w);
    return k_draw;
}

action_result act_reset(World &w)
{
    // Recorded while the objects and parameters are still there; after delete_all there would be
    // nothing for an undo to bring back.
    history_record(w);
    delete_all(w);
    w.params = default_params;
    init_objects(w);
    run_time_restart(w, false);
    return k_all;
}

action_result act_slider(World &w, int id)
{
    if (id == slider_limits[SL_MASS].id) {
        for (int i = 0; i < w.num_mass; i++)
            if (selected(w.masses[i].status)) {
                w.masses[i].mass_val = w.params.cur_mass;
                // The radius is derived from the mass, so the two are set together. This changes
                // what is drawn, which is why only this slider asks for a redraw.
                w.masses[i].radius = mass_radius(w, w.params.cur_mass);
            }
        return k_draw;
    }
    // cur_rest is the elasticity of masses, not the rest length of springs, which
    // act_set_rest_length handles.
    if (id == slider_limits[SL_ELAST].id) {
        for (int i = 0; i < w.num_mass; i++)
            if (selected(w.masses[i].status))
                w.masses[i].elastic = w.params.cur_rest;
    } else if (id == slider_limits[SL_KSPRING].id) {
        for (int i = 0; i < w.num_spring; i++)
            if (selected(w.springs[i].status))
                w.springs[i].ks = w.params.cur_ks;
    } else if (id == slider_limits[SL_KDAMP].id) {
        for (int i = 0; i < w.num_spring; i++)
            if (selected(w.springs[i].status))
                w.springs[i].kd = w.params.cur_kd;
    }
    return k_none;
}

action_result act_fixed_mass(World &w)
{
    for (int i = 0; i < w.num_mass; i++)
        if (selected(w.masses[i].status)) {
            if (w.params.fix_mass)
                w.masses[i].status |= S_FIXED;
            else
                w.masses[i].status &= ~S_FIXED;
            // Cleared whichever way the box is set, so that afterwards S_FIXED is the only one of
            // the two bits that can remain.
            w.masses[i].status &= ~S_TEMPFIXED;
        }
    return k_draw;
}

void snap_to_grid(const World &w, int *x, int *y)
{
    if (!w.params.grid_snap)
        return;
    int g = grid_spacing(w);
    if (g > 0) {
        *x = snap(*x, g);
        *y = snap(*y, g);
    }
}

int object_at(World &w, int x, int y, bool masses_only, bool *is_mass)
{
    char flag = masses_only ? 1 : 0;
    // flag works both ways: going in, 1 limits the search to masses; coming out, it tells which
    // table i indexes. Model y points up, so with draw_ht 400 a pixel y of 100 is looked up at
    // 300.
    int i = nearest_object(w, x, w.draw_ht - y, &flag);
    *is_mass = flag != 0;
    return i;
}

int act_place_mass(World &w, int x, int y)
{
    history_record(w);
    int m = create_mass(w);
    mass_ref n = w.masses[m];
    n.x = x;
    n.y = w.draw_ht - y;
    n.mass_val = w.params.cur_mass;
    n.radius = mass_radius(w, w.params.cur_mass);
    n.elastic = w.params.cur_rest;
    // The bit is added to the status create_mass gave, which must be kept.
    if (w.params.fix_mass)
        n.status |= S_FIXED;
    return m;
}

int act_join_masses(World &w, int from, int x, int y)
{
    bool is_mass = false;
    int to = object_at(w, x, y, true, &is_mass);
    // Checked before anything is recorded or created. The last test keeps a spring from having the
    // same mass at both ends.
    if (to < 0 || !is_mass || to == from)
        return -1;
    history_record(w);
    int sp = create_spring(w);
    spring &n = w.springs[sp];
    n.m1 = from;
    n.m2 = to;
    n.ks = w.params.cur_ks;
    n.kd = w.params.cur_kd;
    // Measured between the truncated window positions the masses are drawn at.
    int x1 = to_window(w.masses[from].x), y1 = to_window(w.draw_ht - w.masses[from].y);
    int x2 = to_window(w.masses[to].x), y2 = to_window(w.draw_ht - w.masses[to].y);
    // Subtracting and squaring in double avoids int overflow, as coordinates may reach 1e9. Ends
    // at (100, 100) and (130, 140) give 30 and 40, hence a rest length of 50.
    double dx = (double)x1 - x2, dy = (double)y1 - y2;
    n.restlen = std::sqrt(dx * dx + dy * dy);
    // m1 and m2 lead from the spring to its masses; these calls register the link the other way,
    // once for each end.
    add_massparent(w, from, sp);
    add_massparent(w, to, sp);
    return sp;
}

void act_pull_begin(World &w, int m, int x, int y)
{
    // The band must be attached before its end can be moved. None of the three pull functions
    // records an undo step itself.
    attach_band_spring(w, m);
    move_band_mass(w, x, w.draw_ht - y);
}

void act_pull_to(World &w, int x, int y) { move_band_mass(w, x, w.draw_ht - y); }

void act_pull_end(World &w) { kill_band_spring(w); }

action_result act_unselect_all(World &w)
{
    unselect_all(w);
    return k_draw;
}

action_result act_select_box(World &w, int x0, int y0, int x1, int y1)
{
    // The corners are sorted in window coordinates, and the flip then swaps the y bounds: with
    // draw_ht 400, window y from 50 to 120 becomes model y from 280 to 350.
    int lx = x0 < x1 ? x0 : x1, hx = x0 < x1 ? x1 : x0;
    int ly = y0 < y1 ? y0 : y1, hy = y0 < y1 ? y1 : y0;
    select_objects(w, lx, w.draw_ht - hy, hx, w.draw_ht - ly);
    return reported(w, k_draw);
}

action_result act_select_at(World &w, int x, int y, bool toggle)
{
    bool is_mass = false;
    int found = object_at(w, x, y, false, &is_mass);
    // A click that hits nothing leaves the selection as it was.
    if (found < 0)
        return k_none;
    select_object(w, found, is_mass ? 1 : 0, toggle ? 1 : 0);
    return reported(w, k_draw);
}

action_result act_drag_begin(World &w)
{
    history_record(w);
    tempfixed_obj(w, 1);
    return k_none;
}

action_result act_drag_by(World &w, int dx, int dy)
{
    // A displacement only changes sign, without draw_ht: 5 pixels down is -5 in the model.
    translate_selobj(w, dx, -dy);
    return k_draw;
}

action_result act_drag_end(World &w, bool thrown, int vx, int vy)
{
    if (thrown)
        changevel_selobj(w, vx, -vy, 0);
    // Releases the hold set by act_drag_begin, thrown or not; without it the masses would stay
    // held after the gesture.
    tempfixed_obj(w, 0);
    return k_draw;
}

key_command command_key(int code)
{
    // A control character's code is its letter's place in the alphabet: L is the 12th, Z the 26th.
    enum { CTRL_L = 12, CTRL_R = 18, CTRL_Y = 25, CTRL_Z = 26 };
    switch (code) {
    // Letters are case-sensitive: 'q' falls through to KC_NONE.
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

lab_command lab_key(int code)
{
    switch (code) {
    case 'g': return LC_GRAPHS;
    case 'p': return LC_PROBES;
    case 't': return LC_STOPWATCH;
    case 'T': return LC_STOPWATCH_RESET;
    default: return LC_NONE;
    }
}

namespace {

// What follows a step of the history: the sliders bound to the force the
// step brings back show values within their ranges, as after a load.
action_result after_history_step(World &w, bool stepped)
{
    if (!stepped)
        return {AR_REFUSED, nullptr};
    clamp_to_sliders(w.params, w.chosen_force);
    return k_all;
}

}  // namespace

action_result act_undo(World &w)
{
    // The run stops before the history moves. history_undo is evaluated as the argument, so the
    // sliders are clamped against the force it brought back.
    run_set_running(w, false);
    return after_history_step(w, history_undo(w));
}

action_result act_redo(World &w)
{
    run_set_running(w, false);
    return after_history_step(w, history_redo(w));
}

bool can_undo(const World &w) { return history_can_undo(w); }
bool can_redo(const World &w) { return history_can_redo(w); }
