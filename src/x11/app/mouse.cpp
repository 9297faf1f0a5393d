// Mouse editing in the drawing area: one gesture from a press to a release,
// its overlay on the window, and the throwing velocity.
#include "app/mouse.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>

#include "app/draw.h"
#include "app/loop.h"
#include "app/panel.h"
#include "core/actions.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "display/display.h"

int startx, starty, prevx, prevy;
int static_spring;

namespace {

char active;
int cur_button;
char cur_shift;
int selection = -1;
// The store generation at the press: a gesture that holds object indices
// outlives no replacement of the tables, because its indices would then name
// other objects or none.
unsigned gesture_store;

bool live_mass(int m)
{
    return m >= 0 && m < num_mass && m != fake_mass && (masses[m].status & S_ALIVE);
}

// Where a mass is drawn: the anchor of the rubber line and of the refresh
// box, so kept within what X can draw.
void mass_window_pos(int m, int *x, int *y)
{
    if (!window_pos(masses[m].x, masses[m].y, x, y))
        *x = *y = 0;
}

void erase_span(int x0, int y0, int x1, int y1)
{
    view_subsystem(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, std::abs(x1 - x0) + 1,
                   std::abs(y1 - y0) + 1);
}

void draw_box()
{
    s_rect(draw_win, selectboxgc, startx < prevx ? startx : prevx, starty < prevy ? starty : prevy,
           std::abs(prevx - startx), std::abs(prevy - starty));
}

// Ends a gesture whose indices have gone stale.  Nothing of the old store is
// touched; outside a refresh, the window is refreshed to remove the overlay.
void abandon(int type)
{
    active = 0;
    if (type != ME_OVERLAY)
        review_system(1);
}

// Edit drags and throws move the selection they pressed on; a spring starts
// at the mass it pressed on.  Placing a mass and the rubber box hold no
// index and carry on in whatever store is there at the release.
bool stale()
{
    bool replaced = gesture_store != store_generation;
    if (mode == M_SPRING)
        return replaced || !live_mass(selection);
    if (mode == M_EDIT && (cur_button == 2 || cur_button == 3))
        return replaced;
    return false;
}

void edit_press(int x, int y)
{
    switch (cur_button) {
    case 1: {
        bool is_mass = false;
        selection = object_at(x, y, false, &is_mass);
        if (!cur_shift) {
            act_unselect_all();
            review_system(1);
        }
        break;
    }
    case 2:
    case 3: act_drag_begin(); break;
    default: break;
    }
}

void edit_motion(int x, int y)
{
    switch (cur_button) {
    case 1:
        if (selection == -1) {
            erase_span(startx, starty, prevx, prevy);
            prevx = x;
            prevy = y;
            draw_box();
        }
        break;
    case 2:
    case 3:
        act_drag_by(x - prevx, y - prevy);
        review_system(1);
        prevx = x;
        prevy = y;
        break;
    default: break;
    }
}

void edit_release(int x, int y)
{
    switch (cur_button) {
    case 1:
        if (selection == -1) {
            act_select_box(startx, starty, x, y);
            review_system(1);
        } else if (act_select_at(x, y, cur_shift != 0).flags & AR_DRAW) {
            review_system(1);
        }
        break;
    case 2:
    case 3: {
        int vx = 0, vy = 0;
        if (cur_button == 3)
            mouse_vel(&vx, &vy);
        act_drag_end(cur_button == 3, vx, vy);
        review_system(1);
        break;
    }
    default: break;
    }
}

void mass_release(int x, int y)
{
    act_place_mass(x, y);
    review_system(1);
}

void spring_press(int x, int y)
{
    static_spring = (action == ACTION_STOPPED || cur_button == 3);
    bool is_mass = true;
    selection = object_at(x, y, true, &is_mass);
    if (selection < 0) {
        active = 0;
        return;
    }
    mass_window_pos(selection, &startx, &starty);
    if (static_spring) {
        draw_spring(draw_win, startx, starty, prevx, prevy);
    } else {
        act_pull_begin(selection, x, y);
        review_system(1);
    }
}

void spring_motion(int x, int y)
{
    if (static_spring) {
        erase_span(startx, starty, prevx, prevy);
        prevx = x;
        prevy = y;
        mass_window_pos(selection, &startx, &starty);
        draw_spring(draw_win, startx, starty, x, y);
    } else {
        act_pull_to(x, y);
    }
}

void spring_release(int x, int y)
{
    int s = selection;
    if (!static_spring)
        act_pull_end();
    // A running pull made with the third button only lets go.
    if (static_spring || action == ACTION_STOPPED || cur_button == 1)
        act_join_masses(s, x, y);
    review_system(1);
}

void overlay()
{
    switch (mode) {
    case M_EDIT:
        if (cur_button == 1 && selection == -1)
            draw_box();
        break;
    case M_MASS: draw_mass(draw_win, prevx, prevy, mst.cur_mass); break;
    case M_SPRING:
        if (static_spring) {
            mass_window_pos(selection, &startx, &starty);
            draw_spring(draw_win, startx, starty, prevx, prevy);
        }
        break;
    default: break;
    }
}

}  // namespace

bool mouse_gesture_active() { return active != 0; }

void mouse_event(int type, int x, int y, int button, int shift)
{
    // The wheel arrives as presses and releases of buttons 4 and 5: a notch
    // must neither start a gesture nor cut one short.
    if ((type == ME_PRESS || type == ME_RELEASE) && (button == 4 || button == 5))
        return;
    if (type == ME_PRESS ? active : !active)
        return;

    if (mode != M_EDIT)
        snap_to_grid(&x, &y);

    if (type == ME_PRESS) {
        review_system(1);
        startx = prevx = x;
        starty = prevy = y;
        cur_button = button;
        cur_shift = shift ? 1 : 0;
        active = 1;
        gesture_store = store_generation;
        switch (mode) {
        case M_EDIT: edit_press(x, y); break;
        case M_MASS: draw_mass(draw_win, x, y, mst.cur_mass); break;
        case M_SPRING: spring_press(x, y); break;
        default: break;
        }
        XFlush(dpy);
        return;
    }

    if (type != ME_RELEASE && type != ME_MOTION && type != ME_OVERLAY) {
        XFlush(dpy);
        return;
    }

    if (stale()) {
        // A rubber band on a deleted mass in the same store is still ours
        // to let go; after a replacement the band belongs to the new store.
        if (mode == M_SPRING && !static_spring && gesture_store == store_generation)
            act_pull_end();
        abandon(type);
        XFlush(dpy);
        return;
    }

    if (type == ME_RELEASE) {
        active = 0;
        switch (mode) {
        case M_EDIT: edit_release(x, y); break;
        case M_MASS: mass_release(x, y); break;
        case M_SPRING: spring_release(x, y); break;
        default: break;
        }
    } else if (type == ME_MOTION) {
        switch (mode) {
        case M_EDIT: edit_motion(x, y); break;
        case M_MASS: {
            int r = mass_radius(mst.cur_mass);
            view_subsystem(prevx - r, prevy - r, 2 * r + 1, 2 * r + 1);
            prevx = x;
            prevy = y;
            draw_mass(draw_win, x, y, mst.cur_mass);
            break;
        }
        case M_SPRING: spring_motion(x, y); break;
        default: break;
        }
    } else {
        overlay();
    }
    XFlush(dpy);
}

void mouse_vel(int *vx, int *vy)
{
    // 64-bit intermediates: the same results as 32-bit arithmetic wherever
    // that does not overflow, and no overflow for far or late samples.
    int64_t w_sum = 0, sx = 0, sy = 0;
    for (int i = 0; i < 3; i++) {
        const motion_sample &a = mprev[(moffset + i + 2) % MPREV_NUM];
        const motion_sample &b = mprev[(moffset + i + 1) % MPREV_NUM];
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
