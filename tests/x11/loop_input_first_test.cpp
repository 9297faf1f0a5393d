// While a big structure runs, input that arrives during a step is handled
// before the redraw that the step made due, so a click never waits for a
// step and a refresh together; the redraw follows at the next idle turn.
#include <pthread.h>
#include <unistd.h>

#include "core/phys.h"
#include "display_support.h"
// After the support header: X macros would clash with GoogleTest.
#include "app/loop.h"

using namespace qmtest;

namespace {

struct sender_args {
    Window target;
    useconds_t delay;
};

// Sends a client message of no meaning to the program from a connection of
// its own, after a delay that lies well inside one animation step.
void *send_late(void *p)
{
    sender_args *a = (sender_args *)p;
    usleep(a->delay);
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return nullptr;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = a->target;
    e.xclient.message_type = XInternAtom(d, "QM_TEST_NUDGE", False);
    e.xclient.format = 32;
    XSendEvent(d, a->target, False, NoEventMask, &e);
    XCloseDisplay(d);
    return nullptr;
}

TEST(LoopInputFirst, InputDuringAStepGoesBeforeItsRedraw)
{
    bring_up(false);
    World &w = app_world();
    // One thread, so that a step of this structure stays long on any
    // machine.
    phys_set_threads(1);
    fresh_store();
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    w.params.adaptive_step = 0;
    w.params.cur_dt = 0.2;  // every step reports that a redraw is due
    w.params.w_top = w.params.w_left = w.params.w_right = w.params.w_bottom = 0;
    // Enough springs that one step takes far longer than the sender's delay.
    const int n = 120000;
    int first = add_mass(w, 50, 50).radius(1);
    for (int i = 1; i < n; i++) {
        int m = add_mass(w, 50 + (i % 500), 50 + (i / 500) % 400).radius(1);
        add_spring(w, m - 1, m);
    }
    w.masses[first].vx = 1.0;
    review_system(1);
    pump();

    panel.action = ACTION_RUNNING;
    for (int i = 0; i < 3; i++)
        x_event();
    pump();

    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; attempt++) {
        drawing.bbo_ulx = -12345;  // any refresh box overwrites it
        sender_args args = {xres.draw_win, 2000};
        pthread_t t;
        ASSERT_EQ(pthread_create(&t, nullptr, send_late, &args), 0);
        double x0 = w.masses[first].x;
        // The frame clock past its period, so that the step makes a redraw
        // due however quickly the last refresh went.
        loop.totaldiff = 1000000;
        x_event();
        pthread_join(t, nullptr);
        XSync(xres.dpy, False);
        bool stepped = w.masses[first].x != x0;
        // A step makes a redraw due only once the frame time has passed
        // since the last: a fast step may not have.
        if (!stepped || !loop.redraw_due || drawing.bbo_ulx != -12345 || !XPending(xres.dpy)) {
            pump();
            continue;  // the message came too early or too late: try again
        }
        // The step made a redraw due but left it for the queued input.
        while (XPending(xres.dpy)) {
            double x1 = w.masses[first].x;
            x_event();
            ASSERT_EQ(w.masses[first].x, x1) << "an event turn takes no step";
            ASSERT_EQ(drawing.bbo_ulx, -12345) << "and makes no refresh";
        }
        double x2 = w.masses[first].x;
        x_event();
        EXPECT_NE(drawing.bbo_ulx, -12345) << "the overtaken redraw comes next";
        EXPECT_EQ(w.masses[first].x, x2) << "before any further step";
        seen = true;
    }
    panel.action = ACTION_STOPPED;
    EXPECT_TRUE(seen) << "no attempt had the message arrive during a step";
}

}  // namespace
