// The ruler and the probes' marks over the drawing area, in-process on a
// private Xvfb with events through the server: a Ctrl + button 1 drag
// between two masses is labelled with their distance and angle, snaps to
// them and follows them, changes nothing in the world, and goes at a
// Ctrl-click; a plain drag still edits; a probe is marked beside its mass.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "app/lab_overlay.h"
#include "app/mouse.h"
#include "core/history.h"
#include "core/lab.h"
#include "core/select.h"
#include "core/state_hash.h"
#include "display_support.h"

using namespace qmtest;

namespace {

class RulerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bring_up(); }

    void SetUp() override
    {
        ASSERT_NE(xres.dpy, nullptr);
        fresh_store();
        run_time_restart(app_world(), false);
        lab_overlay.shown = lab_overlay.dragging = false;
        panel.mode = M_EDIT;
        panel.action = ACTION_STOPPED;
        review_system(1);
        pump();
    }

    static void send(XEvent ev, long mask)
    {
        ev.xany.window = xres.draw_win;
        ev.xany.display = xres.dpy;
        XSendEvent(xres.dpy, xres.draw_win, False, mask, &ev);
    }

    static void button(int type, int x, int y, unsigned state)
    {
        XEvent ev{};
        ev.type = type;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = Button1;
        ev.xbutton.state = state;
        ev.xbutton.same_screen = True;
        send(ev, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }

    static void motion(int x, int y, unsigned state)
    {
        XEvent ev{};
        ev.type = MotionNotify;
        ev.xmotion.x = x;
        ev.xmotion.y = y;
        ev.xmotion.state = state | Button1Mask;
        ev.xmotion.same_screen = True;
        send(ev, Button1MotionMask);
    }

    // A drag of button 1 with the given modifiers, in steps.
    static void drag(int x0, int y0, int x1, int y1, unsigned state)
    {
        button(ButtonPress, x0, y0, state);
        pump();
        for (int i = 1; i <= 4; i++) {
            motion(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, state);
            pump();
        }
        button(ButtonRelease, x1, y1, state | Button1Mask);
        pump();
    }

    // Masses 500 pixels apart at 53.1 degrees, y up: (100, 100) and
    // (400, 500).
    void two_masses()
    {
        World &w = app_world();
        a = add_mass(w, 100, 100).radius(4);
        b = add_mass(w, 400, 500).radius(4);
        review_system(1);
        pump();
    }

    int a = 0, b = 0;
};

TEST_F(RulerTest, LabelsTheDistanceAndAngleOfTwoMassesAndChangesNothing)
{
    two_masses();
    World &w = app_world();
    char before[STATE_HASH_LINE_SIZE], after[STATE_HASH_LINE_SIZE];
    state_hash_line(w, before);
    unsigned long changes = history_changes(w);

    // Near each mass, not on it: the ends snap.
    drag(103, wy(100) + 3, 396, wy(500) - 4, ControlMask);
    ASSERT_TRUE(lab_overlay.shown);
    EXPECT_EQ(lab_overlay.a.mass, a);
    EXPECT_EQ(lab_overlay.b.mass, b);
    EXPECT_EQ(ruler_label(), "500.0 px  53.1\xb0");
    image win = grab_win();
    EXPECT_TRUE(image_has_text(win, "500.0 px  53.1\xb0")) << "the label is not drawn";
    // The line's middle is ink.
    EXPECT_GT(win.count(248, wy(300) - 2, 252, wy(300) + 2), 0);

    state_hash_line(w, after);
    EXPECT_STREQ(before, after) << "the ruler changed the world";
    EXPECT_EQ(history_changes(w), changes);
    for (int i = 0; i < w.num_mass; i++)
        EXPECT_FALSE(w.masses[i].status & S_SELECTED) << i;

    // The ruler follows its masses.
    w.masses[b].y = 100;
    review_system(1);
    pump();
    EXPECT_EQ(ruler_label(), "300.0 px  0.0\xb0");
    EXPECT_TRUE(image_has_text(grab_win(), "300.0 px  0.0\xb0"));
    EXPECT_FALSE(image_has_text(grab_win(), "500.0 px  53.1\xb0")) << "the old label stayed";

    // A Ctrl-click takes it away.
    button(ButtonPress, 50, 50, ControlMask);
    button(ButtonRelease, 50, 50, ControlMask | Button1Mask);
    pump();
    EXPECT_FALSE(lab_overlay.shown);
    EXPECT_FALSE(image_has_text(grab_win(), "300.0 px  0.0\xb0"));
}

TEST_F(RulerTest, AnEndAwayFromTheMassesStaysWhereItIs)
{
    two_masses();
    drag(103, wy(100), 200, wy(100), ControlMask);
    EXPECT_EQ(lab_overlay.a.mass, a);
    EXPECT_EQ(lab_overlay.b.mass, -1);
    EXPECT_EQ(ruler_label(), "100.0 px  0.0\xb0");
    EXPECT_TRUE(image_has_text(grab_win(), "100.0 px  0.0\xb0"));
}

TEST_F(RulerTest, WithoutCtrlTheDragStillSelects)
{
    two_masses();
    drag(50, wy(50), 150, wy(150), 0);
    EXPECT_FALSE(lab_overlay.shown);
    EXPECT_TRUE(app_world().masses[a].status & S_SELECTED);
    EXPECT_FALSE(app_world().masses[b].status & S_SELECTED);
}

TEST_F(RulerTest, AProbeIsMarkedBesideItsMass)
{
    two_masses();
    World &w = app_world();
    w.masses[b].status |= S_SELECTED;
    image plain = grab_win();
    EXPECT_FALSE(image_has_text(plain, "p1"));
    XEvent ev{};
    ev.type = KeyPress;
    ev.xkey.keycode = XKeysymToKeycode(xres.dpy, XK_p);
    ev.xkey.root = DefaultRootWindow(xres.dpy);
    ev.xkey.same_screen = True;
    send(ev, KeyPressMask);
    pump();
    ASSERT_EQ(lab_probe(w, 0), b);
    EXPECT_TRUE(image_has_text(grab_win(), "p1"));
    // The mark moves with the mass and leaves nothing behind.
    w.masses[b].x = 200;
    review_system(0);
    pump();
    image moved = grab_win();
    EXPECT_TRUE(image_has_text(moved, "p1"));
    EXPECT_EQ(moved.count(404, wy(500) - 12, 420, wy(500) + 2), 0) << "the old mark stayed";
    send(ev, KeyPressMask);
    pump();
    EXPECT_EQ(lab_probe(w, 0), -1);
    EXPECT_FALSE(image_has_text(grab_win(), "p1"));
}

}  // namespace
