// The gesture machine: what a press, the motions and the release do in each
// mode, through the model actions, and the overlay they show.
#include "core/gesture.h"

#include <cstdint>

#include "core/actions.h"
#include "core/look.h"
#include "core/obj.h"
#include "core/quivermesh.h"

bool operator==(const gesture_overlay &a, const gesture_overlay &b)
{
    return a.kind == b.kind && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 &&
           a.radius == b.radius && (a.mass == b.mass || (a.mass != a.mass && b.mass != b.mass));
}

namespace {

bool live_mass(const World &w, int m)
{
    return m >= 0 && m < w.num_mass && m != w.band_mass && (w.masses[m].status & S_ALIVE);
}

// Where a mass is drawn: the anchor of the rubber line, kept within what a
// drawing back end can take.
void mass_window_pos(const World &w, int m, int *x, int *y)
{
    if (m < 0 || m >= w.num_mass || !look_point(w, w.masses[m].x, w.masses[m].y, x, y))
        *x = *y = 0;
}

// A gesture that holds object indices outlives no replacement of the tables
// (w.gesture_store is the store generation at the press), because its
// indices would then name other objects or none.  Edit drags and throws
// move the selection they pressed on; a spring starts at the mass it pressed
// on.  Placing a mass and the rubber box hold no index and carry on in
// whatever store is there at the release.
bool stale(const World &w)
{
    const gesture_state &g = w.gesture;
    bool replaced = w.gesture_store != w.store_generation;
    if (g.mode == M_SPRING)
        return replaced || !live_mass(w, g.selection);
    if (g.mode == M_EDIT && (g.button == 2 || g.button == 3))
        return replaced;
    return false;
}

void edit_press(World &w, int x, int y)
{
    gesture_state &g = w.gesture;
    switch (g.button) {
    case 1: {
        bool is_mass = false;
        g.selection = object_at(w, x, y, false, &is_mass);
        if (!g.shift)
            act_unselect_all(w);
        break;
    }
    case 2:
    case 3: act_drag_begin(w); break;
    default: break;
    }
}

int edit_motion(World &w, int x, int y)
{
    gesture_state &g = w.gesture;
    switch (g.button) {
    case 1:
        if (g.selection == -1) {
            g.prev_x = x;
            g.prev_y = y;
        }
        return AR_NONE;
    case 2:
    case 3:
        act_drag_by(w, x - g.prev_x, y - g.prev_y);
        g.prev_x = x;
        g.prev_y = y;
        return AR_DRAW;
    default: return AR_NONE;
    }
}

int edit_release(World &w, int x, int y, int vx, int vy)
{
    const gesture_state &g = w.gesture;
    switch (g.button) {
    case 1:
        if (g.selection == -1)
            return act_select_box(w, g.start_x, g.start_y, x, y).flags & (AR_DRAW | AR_VALUES);
        return act_select_at(w, x, y, g.shift).flags & (AR_DRAW | AR_VALUES);
    case 2:
    case 3:
        if (g.button == 2)
            vx = vy = 0;
        act_drag_end(w, g.button == 3, vx, vy);
        return AR_DRAW;
    default: return AR_NONE;
    }
}

void spring_press(World &w, bool running, int x, int y)
{
    gesture_state &g = w.gesture;
    g.static_spring = !running || g.button == 3;
    bool is_mass = true;
    g.selection = object_at(w, x, y, true, &is_mass);
    if (g.selection < 0) {
        g.active = false;
        return;
    }
    mass_window_pos(w, g.selection, &g.start_x, &g.start_y);
    if (!g.static_spring)
        act_pull_begin(w, g.selection, x, y);
}

int spring_release(World &w, bool running, int x, int y)
{
    const gesture_state &g = w.gesture;
    int s = g.selection;
    if (!g.static_spring)
        act_pull_end(w);
    // A running pull made with the third button only lets go.
    if (g.static_spring || !running || g.button == 1)
        act_join_masses(w, s, x, y);
    return AR_DRAW;
}

}  // namespace

const gesture_state &gesture_now(const World &w) { return w.gesture; }

bool gesture_active(const World &w) { return w.gesture.active; }

bool gesture_end_if_stale(World &w)
{
    gesture_state &g = w.gesture;
    if (!g.active || !stale(w))
        return false;
    // A rubber band on a deleted mass in the same store is still ours to let
    // go; after a replacement the band belongs to the new store.
    if (g.mode == M_SPRING && !g.static_spring && w.gesture_store == w.store_generation)
        act_pull_end(w);
    g.active = false;
    return true;
}

int gesture_press(World &w, int mode, bool running, int x, int y, int button, bool shift)
{
    gesture_state &g = w.gesture;
    // The wheel arrives as presses and releases of buttons 4 and 5: a notch
    // must neither start a gesture nor cut one short.
    if (button == 4 || button == 5 || g.active)
        return AR_NONE;
    if (mode != M_EDIT)
        snap_to_grid(w, &x, &y);
    g.start_x = g.prev_x = x;
    g.start_y = g.prev_y = y;
    g.mode = mode;
    g.button = button;
    g.shift = shift;
    g.selection = -1;
    g.active = true;
    w.gesture_store = w.store_generation;
    switch (mode) {
    case M_EDIT: edit_press(w, x, y); break;
    case M_SPRING: spring_press(w, running, x, y); break;
    default: break;
    }
    return AR_DRAW;
}

int gesture_motion(World &w, int x, int y)
{
    gesture_state &g = w.gesture;
    if (!g.active)
        return AR_NONE;
    if (g.mode != M_EDIT)
        snap_to_grid(w, &x, &y);
    if (gesture_end_if_stale(w))
        return AR_DRAW;
    switch (g.mode) {
    case M_EDIT: return edit_motion(w, x, y);
    case M_MASS:
        g.prev_x = x;
        g.prev_y = y;
        return AR_NONE;
    case M_SPRING:
        if (g.static_spring) {
            g.prev_x = x;
            g.prev_y = y;
            mass_window_pos(w, g.selection, &g.start_x, &g.start_y);
        } else {
            act_pull_to(w, x, y);
        }
        return AR_NONE;
    default: return AR_NONE;
    }
}

int gesture_release(World &w, int x, int y, int button, bool running, int vx, int vy)
{
    gesture_state &g = w.gesture;
    if (!g.active || button == 4 || button == 5)
        return AR_NONE;
    if (g.mode != M_EDIT)
        snap_to_grid(w, &x, &y);
    if (gesture_end_if_stale(w))
        return AR_DRAW;
    g.active = false;
    switch (g.mode) {
    case M_EDIT: return edit_release(w, x, y, vx, vy);
    case M_MASS: act_place_mass(w, x, y); return AR_DRAW;
    case M_SPRING: return spring_release(w, running, x, y);
    default: return AR_NONE;
    }
}

gesture_overlay gesture_overlay_now(World &w)
{
    gesture_state &g = w.gesture;
    gesture_overlay o = {OV_NONE, 0, 0, 0, 0, 0.0, 0};
    if (!g.active || stale(w))
        return o;
    switch (g.mode) {
    case M_EDIT:
        if (g.button == 1 && g.selection == -1)
            o = {OV_BOX, g.start_x, g.start_y, g.prev_x, g.prev_y, 0.0, 0};
        break;
    case M_MASS:
        o = {OV_MASS,
             g.prev_x,
             g.prev_y,
             g.prev_x,
             g.prev_y,
             w.params.cur_mass,
             mass_radius(w, w.params.cur_mass)};
        break;
    case M_SPRING:
        if (g.static_spring) {
            mass_window_pos(w, g.selection, &g.start_x, &g.start_y);
            o = {OV_SPRING, g.start_x, g.start_y, g.prev_x, g.prev_y, 0.0, 0};
        }
        break;
    default: break;
    }
    return o;
}

void throw_velocity(const motion_sample ring[MOTION_SAMPLES], int offset, int *vx, int *vy)
{
    // 64-bit intermediates: the same results as 32-bit arithmetic wherever
    // that does not overflow, and no overflow for far or late samples.
    int64_t w_sum = 0, sx = 0, sy = 0;
    for (int i = 0; i < 3; i++) {
        const motion_sample &a = ring[(offset + i + 2) % MOTION_SAMPLES];
        const motion_sample &b = ring[(offset + i + 1) % MOTION_SAMPLES];
        int64_t dt = (int64_t)a.t - b.t;
        if (dt == 0)
            continue;
        int64_t w = 64 * i * i;
        w_sum += w;
        sx += w * 256 * ((int64_t)a.x - b.x) / dt;
        sy += w * 256 * ((int64_t)a.y - b.y) / dt;
    }
    if (w_sum != 0) {
        *vx = (int)(sx / w_sum);
        *vy = (int)(sy / w_sum);
    } else {
        *vx = 0;
        *vy = 0;
    }
}
