// Mouse editing in the drawing area: the X events of a gesture go to the
// core's gesture machine; this side draws and erases its overlay on the
// window and keeps the pointer samples of a throw.
#include "app/mouse.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/loop.h"
#include "app/panel.h"
#include "core/actions.h"
#include "core/gesture.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

mouse_state mouse;

namespace {

// The machine's positions, for the refresh box and the tests.
void mirror_state()
{
    const gesture_state &g = gesture_now(app_world());
    mouse.startx = g.start_x;
    mouse.starty = g.start_y;
    mouse.prevx = g.prev_x;
    mouse.prevy = g.prev_y;
    mouse.static_spring = g.static_spring ? 1 : 0;
}

void erase_span(int x0, int y0, int x1, int y1)
{
    view_subsystem(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, std::abs(x1 - x0) + 1,
                   std::abs(y1 - y0) + 1);
}

void erase(const gesture_overlay &o)
{
    switch (o.kind) {
    case OV_BOX:
    case OV_SPRING: erase_span(o.x0, o.y0, o.x1, o.y1); break;
    case OV_MASS:
        view_subsystem(o.x1 - o.radius, o.y1 - o.radius, 2 * o.radius + 1, 2 * o.radius + 1);
        break;
    case OV_NONE: break;
    }
}

void draw(const gesture_overlay &o)
{
    switch (o.kind) {
    case OV_BOX:
        s_rect(xres.draw_win, xres.selectboxgc, o.x0 < o.x1 ? o.x0 : o.x1,
               o.y0 < o.y1 ? o.y0 : o.y1, std::abs(o.x1 - o.x0), std::abs(o.y1 - o.y0));
        break;
    case OV_MASS: draw_mass(xres.draw_win, o.x1, o.y1, o.mass); break;
    case OV_SPRING: draw_spring(xres.draw_win, o.x0, o.y0, o.x1, o.y1); break;
    case OV_NONE: break;
    }
    mouse.drawn = o;
}

// Shows the overlay as it is now, erasing the old one when it moved.
void update_overlay()
{
    gesture_overlay now = gesture_overlay_now(app_world());
    if (now == mouse.drawn)
        return;
    erase(mouse.drawn);
    mouse.drawn = gesture_overlay{OV_NONE, 0, 0, 0, 0, 0.0, 0};
    draw(now);
}

}  // namespace

bool mouse_gesture_active() { return gesture_active(app_world()); }

void mouse_event(int type, int x, int y, int button, int shift)
{
    World &w = app_world();
    bool running = panel.action != ACTION_STOPPED;
    switch (type) {
    case ME_PRESS:
        if (!(gesture_press(w, panel.mode, running, x, y, button, shift != 0) & AR_DRAW))
            break;
        mirror_state();
        // The refresh shows the overlay too.
        mouse.drawn = gesture_overlay{OV_NONE, 0, 0, 0, 0, 0.0, 0};
        review_system(1);
        break;
    case ME_MOTION: {
        int f = gesture_motion(w, x, y);
        mirror_state();
        if (f & AR_DRAW) {
            mouse.drawn = gesture_overlay{OV_NONE, 0, 0, 0, 0, 0.0, 0};
            review_system(1);
        } else {
            update_overlay();
        }
        break;
    }
    case ME_RELEASE: {
        if (!gesture_active(w))
            break;
        int vx = 0, vy = 0;
        mouse_vel(&vx, &vy);
        int f = gesture_release(w, x, y, button, running, vx, vy);
        mirror_state();
        mouse.drawn = gesture_overlay{OV_NONE, 0, 0, 0, 0, 0.0, 0};
        // A selection may have brought its shared values to the panel.
        if (f & AR_VALUES)
            redraw_widgets(0);
        if (f & AR_DRAW)
            review_system(1);
        break;
    }
    case ME_OVERLAY:
        // Inside a refresh: a stale gesture just ends, the refresh having
        // removed its overlay already.
        gesture_end_if_stale(w);
        mirror_state();
        mouse.drawn = gesture_overlay{OV_NONE, 0, 0, 0, 0, 0.0, 0};
        draw(gesture_overlay_now(w));
        mirror_state();
        break;
    default: break;
    }
    XFlush(xres.dpy);
}

void mouse_vel(int *vx, int *vy) { throw_velocity(loop.mprev, loop.moffset, vx, vy); }
