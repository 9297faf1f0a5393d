// Shared helpers of the in-process X tests: a private X server for the test
// process (including this header registers it: DISPLAY points at it from the
// start of the first test to the end of the process), the program's display
// brought up on it once per test executable, its event loop pumped without
// ever blocking, and pixels read back with XGetImage.
#ifndef QM_TEST_DISPLAY_SUPPORT_H
#define QM_TEST_DISPLAY_SUPPORT_H

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/loop.h"
#include "app/panel.h"
#include "app/run.h"
#include "builder.h"
#include "core/obj.h"
#include "core/pacing.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "core/world_init.h"
#include "display/display.h"
#include "widget/widget.h"
#include "xserver.h"

// A test file may ask for a larger screen by defining this first.
#ifndef QM_TEST_SCREEN
#define QM_TEST_SCREEN "1280x1024x24"
#endif

namespace qmtest {

class private_display : public ::testing::Environment {
public:
    void SetUp() override
    {
        server_ = std::make_unique<xserver>(QM_TEST_SCREEN);
        ASSERT_TRUE(server_->ok()) << "Xvfb did not start (scripts/setup installs it)";
        setenv("DISPLAY", server_->display().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<xserver> server_;
};

inline const bool private_display_registered =
    (::testing::AddGlobalTestEnvironment(new private_display), true);

// The program's world for the whole test process, over the drawing area as
// init_x measured it, named as main names its own; made at the first call.
inline World &program_world()
{
    static World world(xres.draw_wid, xres.draw_ht);
    set_app_world(&world);
    return world;
}

// Opens the display as main does (white on black), with the program's world
// and the panel built.  With the display already open (widget_fixture.h
// opens it) only the world is named.
inline void bring_up(bool with_panel = true)
{
    if (xres.dpy) {
        program_world();
        return;
    }
    ASSERT_NE(getenv("DISPLAY"), nullptr);
    static char name[] = "quivermesh";
    static char *argv[] = {name, nullptr};
    init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
    // The world comes before the panel, whose widgets are bound to its
    // parameters.
    World &w = program_world();
    if (with_panel) {
        init_widgets(widget_notify);
        make_widgets();
    }
    // A display opened again (at another scale) starts the world over on
    // its drawing area.
    world_init(w, xres.draw_wid, xres.draw_ht);
    // The loop runs as fast as it can unless a test is about the pacing.
    run_set_speed(SPEED_UNPACED);
}

// Handles every event the server has for us, then returns: x_event is only
// called with an event queued, so it never waits in select.
inline void pump()
{
    XSync(xres.dpy, False);
    while (XPending(xres.dpy)) {
        x_event();
        XSync(xres.dpy, False);
    }
}

// Every plane copy to a window queues a NoExpose event; a test that counts
// what one x_event takes drops those first.
inline void drop_noexpose()
{
    XSync(xres.dpy, False);
    XEvent ev;
    while (XCheckTypedEvent(xres.dpy, NoExpose, &ev))
        ;
}

// A depth-1 snapshot of a drawable (pixmap or window), read as 0 or 1 per
// pixel: for windows, 1 means the foreground colour.
struct image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    int at(int x, int y) const { return px[(size_t)y * w + x]; }
    int count(int x0, int y0, int x1, int y1) const  // inclusive rectangle
    {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                n += at(x, y);
        return n;
    }
};

inline image grab(Drawable d, int x, int y, int w, int h, bool is_window)
{
    XSync(xres.dpy, False);
    image im;
    im.w = w, im.h = h;
    im.px.resize((size_t)w * h);
    XImage *xi = XGetImage(xres.dpy, d, x, y, w, h, AllPlanes, ZPixmap);
    EXPECT_NE(xi, nullptr);
    if (!xi)
        return im;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            unsigned long p = XGetPixel(xi, i, j);
            im.px[(size_t)j * w + i] = is_window ? (p == xres.fcolor) : (p != 0);
        }
    XDestroyImage(xi);
    return im;
}

inline image grab_pm() { return grab(xres.draw_pm, 0, 0, xres.draw_wid, xres.draw_ht, false); }
// The drawing window's last column lies under the main window's edge (the
// layout puts its border one pixel past it), so it is never compared.
inline image grab_win() { return grab(xres.draw_win, 0, 0, xres.draw_wid, xres.draw_ht, true); }
inline int win_last_x() { return xres.draw_wid - 2; }

// Whether the text, drawn in the panel font at scale 1, appears anywhere in
// the image, the blank of its character cells around its ink included.
inline bool image_has_text(const image &im, const char *text)
{
    const int ascent = 8;  // of the 6x10 font
    int n = (int)std::strlen(text), cw = n * CHAR_WID, ch = CHAR_HT;
    Pixmap ref = XCreatePixmap(xres.dpy, xres.draw_pm, cw, ch, 1);
    XFillRectangle(xres.dpy, ref, xres.erasegc, 0, 0, cw, ch);
    XDrawString(xres.dpy, ref, xres.drawgc, 0, ascent, text, n);
    image want = grab(ref, 0, 0, cw, ch, false);
    XFreePixmap(xres.dpy, ref);
    for (int y0 = 0; y0 + ch <= im.h; y0++)
        for (int x0 = 0; x0 + cw <= im.w; x0++) {
            bool same = true;
            for (int y = 0; y < ch && same; y++)
                for (int x = 0; x < cw && same; x++)
                    same = im.at(x0 + x, y0 + y) == want.at(x, y);
            if (same)
                return true;
        }
    return false;
}

// Empties the program's store and sets its parameters back to their
// start-up state.
inline void fresh_store()
{
    World &w = app_world();
    delete_all(w);
    init_objects(w);
    w.params = default_params;
    w.params.center_id = -1;
}

using qmtest::add_mass;
using qmtest::add_spring;
using qmtest::live_masses;
using qmtest::live_springs;

// How many pixels of the rectangle have the given value.
inline int count_pixels(Drawable d, int x, int y, int w, int h, unsigned long value)
{
    XSync(xres.dpy, False);
    XImage *img = XGetImage(xres.dpy, d, x, y, w, h, AllPlanes, ZPixmap);
    if (!img)
        return -1;
    int n = 0;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            n += XGetPixel(img, i, j) == value;
    XDestroyImage(img);
    return n;
}

// Window row of a model y.
inline int wy(double y) { return app_world().draw_ht - (int)y; }

}  // namespace qmtest

#endif
