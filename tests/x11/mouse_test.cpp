// The gesture machine of the drawing area, run in-process on a private Xvfb:
// the gate, grid snap, Edit-mode picking and boxes, Mass-mode placing,
// Spring-mode joining and pulling, gestures whose objects vanish under
// them, and the throwing velocity.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/filename_line.h"
#include "app/keypress.h"
#include "app/mouse.h"
#include "core/select.h"
#include "display_support.h"

using namespace qmtest;

namespace {

class MouseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        defaults() = default_params;
        bring_up(true);
        pump();
    }

    void SetUp() override
    {
        // End whatever gesture an earlier test left, then start clean.
        panel.mode = M_EDIT;
        mouse_event(ME_RELEASE, -5000, -5000, 1, 0);
        fresh_store();
        app_world().params = defaults();
        panel.mode = M_EDIT;
        panel.action = ACTION_STOPPED;
        file_line.file_op = F_NONE;
        for (auto &s : loop.mprev)
            s = motion_sample{0, 0, 0};
        loop.moffset = 0;
        review_system(1);
        pump();
    }

    void TearDown() override { pump(); }

    // The built-in parameters, as the program starts with them.
    static sim_state &defaults()
    {
        static sim_state d;
        return d;
    }

    // A free mass of radius 3 drawn at window (x, y).
    static int mass_at_window(int x, int y, int extra = 0)
    {
        World &w = app_world();
        int m = add_mass(w, x, w.draw_ht - y).status(extra);
        return m;
    }

    static bool selected(int m) { return (app_world().masses[m].status & S_SELECTED) != 0; }

    static void click(int x, int y, int button = 1, int shift = 0)
    {
        mouse_event(ME_PRESS, x, y, button, shift);
        mouse_event(ME_RELEASE, x, y, button, 0);
    }

    // A motion as the event loop delivers it: first the sample, then the
    // call.
    static void motion(int x, int y, int t)
    {
        loop.mprev[loop.moffset] = motion_sample{x, y, t};
        loop.moffset = (loop.moffset + 1) % MPREV_NUM;
        mouse_event(ME_MOTION, x, y, 0, 0);
    }

    static void press(int x, int y, int button, int shift = 0)
    {
        for (auto &s : loop.mprev)
            s = motion_sample{0, 0, 0};
        mouse_event(ME_PRESS, x, y, button, shift);
    }
};

// ------------------------------------------------------------ throwing

struct VelCase {
    const char *name;
    motion_sample ring[4];  // in time order, oldest first
    int vx, vy;
};

class MouseVelTest : public ::testing::TestWithParam<VelCase> {};

TEST_P(MouseVelTest, WeightsTheLastSamples)
{
    const VelCase &c = GetParam();
    // The same history must give the same velocity wherever the ring starts.
    for (int k = 0; k < MPREV_NUM; k++) {
        for (int i = 0; i < MPREV_NUM; i++)
            loop.mprev[(k + i) % MPREV_NUM] = c.ring[i];
        loop.moffset = k;
        int vx = 12345, vy = 12345;
        mouse_vel(&vx, &vy);
        EXPECT_EQ(vx, c.vx) << "ring starting at " << k;
        EXPECT_EQ(vy, c.vy) << "ring starting at " << k;
    }
}

// Expected values follow v = (64 * v(s3 - s2) + 256 * v(s0 - s3)) / 320 with
// each quotient 256 * dx * w / dt truncated toward zero.
INSTANTIATE_TEST_SUITE_P(
    Rings, MouseVelTest,
    ::testing::Values(
        VelCase{"AllZero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 0},
        // One pixel per millisecond to the right, half a pixel upward.
        VelCase{
            "Uniform", {{0, 0, 1000}, {10, -5, 1010}, {20, -10, 1020}, {30, -15, 1030}}, 256, -128},
        // A faster last interval: (65536 + 104857) / 320.
        VelCase{"Faster", {{0, 0, 100}, {10, 0, 110}, {20, 0, 120}, {40, 0, 125}}, 532, 0},
        // The same to the left: each division truncates toward zero.
        VelCase{"FasterLeft", {{0, 0, 100}, {-10, 0, 110}, {-20, 0, 120}, {-40, 0, 125}}, -532, 0},
        // Two motions after the press: the zero samples keep their weight,
        // (16384 + 14) / 320.
        VelCase{"TwoSamples", {{0, 0, 0}, {0, 0, 0}, {100, 0, 500000}, {110, 0, 500010}}, 51, 0},
        // One motion: almost nothing.
        VelCase{"OneSample", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {100, 0, 500000}}, 0, 0},
        // Only the weight-0 pair has a time difference: W stays 0.
        VelCase{"OnlyWeightZero", {{0, 0, 700}, {5, 5, 600}, {50, 50, 700}, {90, 90, 700}}, 0, 0},
        // Far and fast samples: intermediates beyond 32 bits, the result
        // (256 pixels per millisecond times 30000) still exact.
        VelCase{
            "NoOverflow", {{0, 0, 1}, {30000, 0, 2}, {60000, 0, 3}, {90000, 0, 4}}, 7680000, 0}),
    [](const auto &p) { return std::string(p.param.name); });

// ------------------------------------------------------------ the gate

TEST_F(MouseTest, SecondPressIsDroppedAndFirstReleaseEndsTheGesture)
{
    World &w = app_world();
    panel.mode = M_MASS;
    int before = w.num_mass;
    press(100, 100, 1);
    mouse_event(ME_PRESS, 300, 300, 3, 0);    // dropped
    mouse_event(ME_RELEASE, 200, 210, 3, 0);  // ends the button-1 gesture
    mouse_event(ME_RELEASE, 250, 250, 1, 0);  // nothing left to end
    ASSERT_EQ(w.num_mass, before + 1);
    EXPECT_EQ(w.masses[before].x, 200);
    EXPECT_EQ(w.masses[before].y, w.draw_ht - 210);

    // In Spring mode a second press on another mass does not move the start.
    fresh_store();
    int a = mass_at_window(100, 100), b = mass_at_window(300, 100);
    panel.mode = M_SPRING;
    press(100, 100, 1);
    mouse_event(ME_PRESS, 300, 100, 3, 0);
    mouse_event(ME_RELEASE, 300, 100, 3, 0);
    ASSERT_EQ(live_springs(w), 1);
    EXPECT_EQ(w.springs[w.num_spring - 1].m1, a);
    EXPECT_EQ(w.springs[w.num_spring - 1].m2, b);
}

TEST_F(MouseTest, EventsWithoutAGestureAreDropped)
{
    World &w = app_world();
    panel.mode = M_MASS;
    image before = grab_win();
    mouse_event(ME_MOTION, 100, 100, 0, 0);
    mouse_event(ME_OVERLAY, 0, 0, 0, 0);
    mouse_event(ME_RELEASE, 100, 100, 1, 0);
    EXPECT_EQ(live_masses(w), 0);
    image after = grab_win();
    EXPECT_EQ(after.count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1),
              before.count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1));
}

TEST_F(MouseTest, ReleaseOfAnotherButtonEndsADragAsItsOwn)
{
    World &w = app_world();
    struct Row {
        int press_button, release_button;
        bool throws;
    } rows[] = {{2, 1, false}, {3, 1, true}, {3, 2, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE("press " + std::to_string(r.press_button) + ", release " +
                     std::to_string(r.release_button));
        fresh_store();
        int m = mass_at_window(100, 100);
        select_object(w, m, 1, 0);
        press(100, 100, r.press_button);
        EXPECT_TRUE(w.masses[m].status & S_FIXED) << "not held during the drag";
        motion(110, 100, 1000);
        motion(120, 100, 1010);
        motion(130, 100, 1020);
        motion(140, 100, 1030);
        mouse_event(ME_RELEASE, 140, 100, r.release_button, 0);
        EXPECT_FALSE(w.masses[m].status & S_FIXED) << "still held after the release";
        EXPECT_EQ(w.masses[m].x, 140);
        EXPECT_EQ(w.masses[m].vx, r.throws ? 256 : 0);
        // The gesture is over: a later release changes nothing.
        mouse_event(ME_RELEASE, 140, 100, r.press_button, 0);
        EXPECT_EQ(w.masses[m].x, 140);
    }
}

TEST_F(MouseTest, WheelNeitherStartsNorEndsAGesture)
{
    World &w = app_world();
    panel.mode = M_MASS;
    for (int b : {4, 5}) {
        mouse_event(ME_PRESS, 50, 50, b, 0);
        mouse_event(ME_RELEASE, 50, 50, b, 0);
    }
    EXPECT_EQ(live_masses(w), 0) << "a wheel notch placed a mass";

    press(100, 100, 1);
    for (int b : {4, 5}) {
        mouse_event(ME_PRESS, 120, 120, b, 0);
        mouse_event(ME_RELEASE, 120, 120, b, 0);
    }
    EXPECT_EQ(live_masses(w), 0) << "a wheel notch cut the gesture short";
    mouse_event(ME_RELEASE, 150, 160, 1, 0);
    ASSERT_EQ(live_masses(w), 1);
    EXPECT_EQ(w.masses[w.num_mass - 1].x, 150);
}

// ------------------------------------------------------------ grid snap

TEST_F(MouseTest, GridSnapInMassMode)
{
    World &w = app_world();
    struct Row {
        double spacing;
        int x, y, wx, wy;
    } rows[] = {
        {20, 29, 31, 20, 40},  {20, 30, 30, 40, 40},
        {20, 9, 10, 0, 20},    {25.9, 37, 38, 25, 50},  // the spacing truncates to 25
        {0.5, 29, 31, 29, 31},                          // truncates to 0: no snapping
        {-20, 29, 31, 29, 31},                          // only a data file could give it
        {NAN, 29, 31, 29, 31},
    };
    panel.mode = M_MASS;
    w.params.grid_snap = 1;
    for (const Row &r : rows) {
        SCOPED_TRACE("spacing " + std::to_string(r.spacing) + " at " + std::to_string(r.x) + "," +
                     std::to_string(r.y));
        w.params.cur_gsnap = r.spacing;
        int before = w.num_mass;
        click(r.x, r.y);
        ASSERT_EQ(w.num_mass, before + 1);
        EXPECT_EQ(w.masses[before].x, r.wx);
        EXPECT_EQ(w.masses[before].y, w.draw_ht - r.wy);
    }
    // Off, nothing snaps.
    w.params.grid_snap = 0;
    w.params.cur_gsnap = 20;
    click(29, 31);
    EXPECT_EQ(w.masses[w.num_mass - 1].x, 29);
}

TEST_F(MouseTest, EditModeDoesNotSnap)
{
    World &w = app_world();
    int m = mass_at_window(29, 31);
    w.params.grid_snap = 1;
    w.params.cur_gsnap = 20;
    click(29, 31);
    EXPECT_TRUE(selected(m)) << "the click was moved to the grid";
}

TEST_F(MouseTest, SpringModeSnapsBothEnds)
{
    World &w = app_world();
    int a = mass_at_window(100, 100), b = mass_at_window(200, 100);
    panel.mode = M_SPRING;
    w.params.grid_snap = 1;
    w.params.cur_gsnap = 100;
    // Without the snap the release point (160, 60) is more than 48 pixels
    // from b; snapped it is (200, 100), on b.
    mouse_event(ME_PRESS, 120, 80, 1, 0);
    mouse_event(ME_RELEASE, 160, 60, 1, 0);
    ASSERT_EQ(live_springs(w), 1);
    EXPECT_EQ(w.springs[w.num_spring - 1].m1, a);
    EXPECT_EQ(w.springs[w.num_spring - 1].m2, b);
}

// ------------------------------------------------------------ Edit mode

TEST_F(MouseTest, ClickSelectsAndShiftToggles)
{
    World &w = app_world();
    struct Row {
        const char *name;
        bool target_selected, other_selected;
        int shift;
        bool target_after, other_after;
    } rows[] = {
        {"plain click on an unselected mass", false, true, 0, true, false},
        {"plain click on a selected mass", true, true, 0, true, false},
        {"shift click on an unselected mass", false, true, 1, true, true},
        {"shift click on a selected mass", true, true, 1, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fresh_store();
        int t = mass_at_window(100, 100), o = mass_at_window(300, 100);
        if (r.target_selected)
            select_object(w, t, 1, 0);
        if (r.other_selected)
            select_object(w, o, 1, 0);
        click(101, 102, 1, r.shift);
        EXPECT_EQ(selected(t), r.target_after);
        EXPECT_EQ(selected(o), r.other_after);
    }
}

TEST_F(MouseTest, ClickPicksASpringWhenNoMassIsNear)
{
    World &w = app_world();
    int a = mass_at_window(100, 100), b = mass_at_window(300, 100);
    int s = add_spring(w, a, b);
    click(200, 107);
    EXPECT_TRUE(w.springs[s].status & S_SELECTED);
    EXPECT_FALSE(selected(a));
}

TEST_F(MouseTest, Button1ReleaseThatFindsNothing)
{
    World &w = app_world();
    // Pressed on a mass, released on empty space: the press cleared the
    // selection (no Shift) and the release adds nothing.
    int t = mass_at_window(100, 100), o = mass_at_window(300, 100);
    select_object(w, o, 1, 0);
    press(100, 100, 1);
    mouse_event(ME_RELEASE, 200, 300, 1, 0);
    EXPECT_FALSE(selected(t));
    EXPECT_FALSE(selected(o));

    // With Shift the selection stays as it was.
    select_object(w, o, 1, 0);
    press(100, 100, 1, 1);
    mouse_event(ME_RELEASE, 200, 300, 1, 0);
    EXPECT_FALSE(selected(t));
    EXPECT_TRUE(selected(o));
}

TEST_F(MouseTest, EmptyClickClearsTheSelection)
{
    World &w = app_world();
    int t = mass_at_window(100, 100);
    select_object(w, t, 1, 0);
    click(400, 400);
    EXPECT_FALSE(selected(t));
}

TEST_F(MouseTest, RubberBoxSelectsInsideAndIsDrawnWhileHeld)
{
    World &w = app_world();
    int in1 = mass_at_window(120, 120), in2 = mass_at_window(180, 150);
    int out = mass_at_window(260, 150);
    int s_in = add_spring(w, in1, in2), s_out = add_spring(w, in2, out);
    // From bottom right to top left: the corners are ordered.
    press(200, 160, 1);
    motion(150, 130, 1000);
    motion(100, 100, 1010);
    // The box's left edge, in the highlight colour straight on the window.
    EXPECT_EQ(count_pixels(xres.draw_win, 100, 110, 1, 40, xres.hcolor), 40);
    EXPECT_EQ(count_pixels(xres.draw_win, 110, 160, 80, 1, xres.hcolor), 80);
    // The box of the earlier motion was erased.
    EXPECT_EQ(count_pixels(xres.draw_win, 150, 131, 1, 20, xres.hcolor), 0);
    // Exposure redraws it (the overlay request of the refresh).
    review_system(1);
    EXPECT_EQ(count_pixels(xres.draw_win, 100, 110, 1, 40, xres.hcolor), 40);

    mouse_event(ME_RELEASE, 100, 100, 1, 0);
    EXPECT_TRUE(selected(in1));
    EXPECT_TRUE(selected(in2));
    EXPECT_FALSE(selected(out));
    EXPECT_TRUE(w.springs[s_in].status & S_SELECTED);
    EXPECT_FALSE(w.springs[s_out].status & S_SELECTED);
    EXPECT_EQ(count_pixels(xres.draw_win, 100, 110, 1, 40, xres.hcolor), 0) << "the box stayed";
}

TEST_F(MouseTest, ShiftBoxAddsAndNeverRemoves)
{
    World &w = app_world();
    int a = mass_at_window(100, 100), b = mass_at_window(300, 300);
    select_object(w, b, 1, 0);
    press(80, 80, 1, 1);
    motion(120, 120, 1000);
    mouse_event(ME_RELEASE, 120, 120, 1, 0);
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(b));
}

TEST_F(MouseTest, DragMovesTheSelectionNotTheObjectUnderThePointer)
{
    World &w = app_world();
    int sel = mass_at_window(300, 300), fixed = mass_at_window(320, 300, S_FIXED);
    int under = mass_at_window(100, 100);
    select_object(w, sel, 1, 0);
    select_object(w, fixed, 1, 0);
    press(100, 100, 2);
    motion(130, 80, 1000);
    motion(150, 60, 1010);
    // Each motion refreshes: the pixmap already shows the moved mass.
    image pm = grab_pm();
    EXPECT_GT(pm.count(348, 258, 352, 262), 0);
    EXPECT_EQ(pm.count(298, 298, 302, 302), 0);
    mouse_event(ME_RELEASE, 150, 60, 2, 0);
    EXPECT_EQ(w.masses[sel].x, 350);
    EXPECT_EQ(w.masses[sel].y, w.draw_ht - 260);
    EXPECT_EQ(w.masses[fixed].x, 370);
    EXPECT_EQ(w.masses[under].x, 100);
    EXPECT_FALSE(w.masses[sel].status & S_FIXED) << "a free mass stays held";
    EXPECT_TRUE(w.masses[fixed].status & S_FIXED) << "a fixed mass was freed";
    EXPECT_EQ(w.masses[sel].vx, 0);
}

TEST_F(MouseTest, ThrowSetsVelocityFromTheSamplesBeforeThePause)
{
    World &w = app_world();
    int m = mass_at_window(100, 100);
    w.masses[m].vx = 7;
    w.masses[m].vy = 7;
    select_object(w, m, 1, 0);
    press(100, 100, 3);
    motion(110, 95, 1000);
    motion(120, 90, 1010);
    motion(130, 85, 1020);
    motion(140, 80, 1030);
    // A release long after: it adds no sample.
    mouse_event(ME_RELEASE, 140, 80, 3, 0);
    EXPECT_EQ(w.masses[m].vx, 256);
    EXPECT_EQ(w.masses[m].vy, 128) << "window y down is model y up";
    EXPECT_EQ(w.masses[m].x, 140);
}

// ------------------------------------------------------------ Mass mode

TEST_F(MouseTest, MassPreviewFollowsAndReleasePlaces)
{
    World &w = app_world();
    panel.mode = M_MASS;
    w.params.cur_mass = 20;  // a larger disc: radius trunc(2 ln 81) = 8
    w.params.cur_rest = 0.25;
    w.params.fix_mass = 1;
    int r = mass_radius(w, w.params.cur_mass);
    press(100, 100, 2);
    EXPECT_EQ(count_pixels(xres.draw_win, 100 - r / 2, 100 - r / 2, r, r, xres.fcolor), r * r);
    motion(200, 150, 1000);
    EXPECT_EQ(count_pixels(xres.draw_win, 100 - r / 2, 100 - r / 2, r, r, xres.fcolor), 0)
        << "old preview left";
    EXPECT_EQ(count_pixels(xres.draw_win, 200 - r / 2, 150 - r / 2, r, r, xres.fcolor), r * r);
    // A refresh paints the pixmap over it and asks for the overlay again.
    review_system(1);
    EXPECT_EQ(count_pixels(xres.draw_win, 200 - r / 2, 150 - r / 2, r, r, xres.fcolor), r * r);
    EXPECT_EQ(live_masses(w), 0);
    mouse_event(ME_RELEASE, 210, 160, 2, 0);
    ASSERT_EQ(live_masses(w), 1);
    const_mass_ref n = w.masses[w.num_mass - 1];
    EXPECT_EQ(n.x, 210);
    EXPECT_EQ(n.y, w.draw_ht - 160);
    EXPECT_EQ(n.mass_val, 20);
    EXPECT_EQ(n.radius, r);
    EXPECT_EQ(n.elastic, 0.25);
    EXPECT_TRUE(n.status & S_FIXED);
    EXPECT_EQ(n.vx, 0);
}

// ------------------------------------------------------------ Spring mode

TEST_F(MouseTest, SpringJoinsTwoMassesWithRestLengthInWholePixels)
{
    World &w = app_world();
    int a = add_mass(w, 100.7, 200.2), b = add_mass(w, 160.3, 120.9);
    panel.mode = M_SPRING;
    w.params.cur_ks = 2.5;
    w.params.cur_kd = 0.75;
    int ax = 100, ay = w.draw_ht - 201, bx = 160, by = w.draw_ht - 121;
    press(ax, ay, 1);
    EXPECT_TRUE(mouse.static_spring);
    EXPECT_EQ(mouse.startx, ax);
    EXPECT_EQ(mouse.starty, ay);
    motion(130, ay + 40, 1000);
    // The rubber line runs from the mass to the pointer, on the window.
    EXPECT_GT(count_pixels(xres.draw_win, 114, ay + 18, 3, 5, xres.fcolor), 0);
    // The refresh redraws the line from where the mass is now.
    w.masses[a].x += 20;
    review_system(1);
    EXPECT_EQ(mouse.startx, ax + 20);
    EXPECT_GT(count_pixels(xres.draw_win, 124, ay + 18, 3, 5, xres.fcolor), 0);
    w.masses[a].x -= 20;
    mouse_event(ME_RELEASE, bx, by, 1, 0);
    ASSERT_EQ(live_springs(w), 1);
    const spring &s = w.springs[w.num_spring - 1];
    EXPECT_EQ(s.m1, a);
    EXPECT_EQ(s.m2, b);
    EXPECT_EQ(s.ks, 2.5);
    EXPECT_EQ(s.kd, 0.75);
    EXPECT_EQ(s.restlen, 100.0) << "from the truncated positions (60, 80), not the exact distance";
    EXPECT_EQ(w.masses[a].pars[w.masses[a].num_pars - 1], w.num_spring - 1);
    EXPECT_EQ(w.masses[b].pars[w.masses[b].num_pars - 1], w.num_spring - 1);
    // The refresh drew it into the pixmap and the line overlay is gone.
    image pm = grab_pm();
    EXPECT_GT(pm.count(128, w.draw_ht - 162, 132, w.draw_ht - 158), 0);
}

TEST_F(MouseTest, SpringReleaseThatMakesNothing)
{
    World &w = app_world();
    struct Row {
        const char *name;
        int rx;  // release point on the row of the masses
        bool joins;
    } rows[] = {
        {"over the start mass", 101, false},
        {"49 pixels from the other mass", 349, false},  // 2401 >= 9 + 2304
        {"48 pixels from the other mass", 348, true},   // 2304 < 2313
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fresh_store();
        mass_at_window(100, 100);
        mass_at_window(300, 100);
        panel.mode = M_SPRING;
        press(100, 100, 1);
        motion(r.rx, 100, 1000);
        mouse_event(ME_RELEASE, r.rx, 100, 1, 0);
        EXPECT_EQ(live_springs(w), r.joins ? 1 : 0);
    }
}

TEST_F(MouseTest, SpringPressOnNothingEndsTheGesture)
{
    World &w = app_world();
    mass_at_window(100, 100);
    mass_at_window(300, 100);
    panel.mode = M_SPRING;
    panel.action = ACTION_RUNNING;
    mouse.static_spring = 0;
    press(200, 300, 3);
    EXPECT_TRUE(mouse.static_spring) << "set at every Spring press";
    motion(100, 100, 1000);
    mouse_event(ME_RELEASE, 300, 100, 3, 0);
    EXPECT_EQ(live_springs(w), 0);
    // A new gesture starts normally afterwards.
    panel.mode = M_MASS;
    click(50, 50);
    EXPECT_EQ(live_masses(w), 3);
}

TEST_F(MouseTest, RunningSpringDragPullsThroughTheRubberBand)
{
    World &w = app_world();
    struct Row {
        int button;
        bool band, joins;
    } rows[] = {{2, true, false}, {1, true, true}, {3, false, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE("button " + std::to_string(r.button));
        fresh_store();
        int a = mass_at_window(100, 100), b = mass_at_window(300, 100);
        panel.mode = M_SPRING;
        panel.action = ACTION_RUNNING;
        w.params.cur_ks = 4;
        press(100, 100, r.button);
        EXPECT_EQ(mouse.static_spring != 0, !r.band);
        bool alive = w.springs[w.band_spring].status & S_ALIVE;
        EXPECT_EQ(alive, r.band);
        if (r.band) {
            EXPECT_EQ(w.springs[w.band_spring].m2, a);
            EXPECT_EQ(w.springs[w.band_spring].ks, 4);
            EXPECT_EQ(w.springs[w.band_spring].restlen, 0);
            motion(150, 200, 1000);
            EXPECT_EQ(w.masses[w.band_mass].x, 150);
            EXPECT_EQ(w.masses[w.band_mass].y, w.draw_ht - 200);
        }
        mouse_event(ME_RELEASE, 300, 100, r.button, 0);
        EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE) << "the band was not let go";
        EXPECT_EQ(live_springs(w), r.joins ? 1 : 0);
        if (r.joins) {
            EXPECT_EQ(w.springs[w.num_spring - 1].m2, b);
        }
    }
    panel.action = ACTION_STOPPED;
}

// ------------------------------------------------------------ stale indices

TEST_F(MouseTest, SpringGestureEndsWhenItsStartMassIsDeleted)
{
    World &w = app_world();
    struct Row {
        const char *name;
        bool running;
    } rows[] = {{"still line", false}, {"rubber band", true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fresh_store();
        int a = mass_at_window(100, 100);
        mass_at_window(300, 100);
        panel.mode = M_SPRING;
        panel.action = r.running ? ACTION_RUNNING : ACTION_STOPPED;
        press(100, 100, 1);
        select_object(w, a, 1, 0);
        key_press(8, XK_BackSpace, xres.draw_win);  // deletes the start mass
        ASSERT_FALSE(w.masses[a].status & S_ALIVE);
        motion(300, 100, 1000);
        mouse_event(ME_RELEASE, 300, 100, 1, 0);
        EXPECT_EQ(live_springs(w), 0) << "a spring from a deleted mass";
        EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE);
        // The next press starts a fresh gesture.
        panel.mode = M_MASS;
        click(50, 50);
        EXPECT_EQ(live_masses(w), 2);
    }
    panel.action = ACTION_STOPPED;
}

// A data file whose two masses sit at window (300, 100) and (100, 100),
// where the gestures below go on.
static std::string write_file_under_gesture()
{
    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/qm-mouse-" +
                       std::to_string(getpid()) + ".qmf";
    FILE *f = fopen(path.c_str(), "w");
    if (f) {
        int y = app_world().draw_ht - 100;
        fprintf(f, "#1.0\nmass 1 300 %d 0 0 1 1\nmass 2 100 %d 0 0 1 1\n", y, y);
        fclose(f);
    }
    return path;
}

// Loads the file from the keyboard, as a user can while a button is held.
static void load_from_keyboard(const std::string &path)
{
    snprintf(file_line.filename, sizeof file_line.filename, "%s", path.c_str());
    file_line.cursor_pos = (int)strlen(file_line.filename);
    file_line.file_op = F_LOAD;
    key_press(13, XK_Return, xres.draw_win);
}

TEST_F(MouseTest, GestureHoldingIndicesEndsWhenAFileIsLoadedUnderIt)
{
    World &w = app_world();
    std::string path = write_file_under_gesture();

    struct Row {
        const char *name;
        int mode, button;
        bool running;
    } rows[] = {
        {"spring, still line", M_SPRING, 1, false},
        {"spring, rubber band", M_SPRING, 2, true},
        {"edit, drag", M_EDIT, 2, false},
        {"edit, throw", M_EDIT, 3, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fresh_store();
        mass_at_window(150, 300);
        mass_at_window(100, 300);
        select_all(w);
        panel.mode = r.mode;
        panel.action = r.running ? ACTION_RUNNING : ACTION_STOPPED;
        press(100, 300, r.button);
        motion(120, 300, 1000);

        load_from_keyboard(path);
        ASSERT_EQ(file_line.file_op, F_NONE);
        ASSERT_EQ(live_masses(w), 2) << "the file did not load";
        select_all(w);

        motion(200, 100, 1010);
        motion(300, 100, 1020);
        mouse_event(ME_RELEASE, 300, 100, r.button, 0);
        // Nothing of the new store was touched by the old gesture.
        EXPECT_EQ(live_springs(w), 0);
        EXPECT_EQ(live_masses(w), 2);
        for (int i = 0; i < w.num_mass; i++) {
            if (!(w.masses[i].status & S_ALIVE))
                continue;
            EXPECT_EQ(w.masses[i].y, w.draw_ht - 100);
            EXPECT_EQ(w.masses[i].vx, 0);
            EXPECT_FALSE(w.masses[i].status & S_FIXED);
        }
        EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE);
    }
    panel.action = ACTION_STOPPED;
    remove(path.c_str());
}

TEST_F(MouseTest, GestureWithoutIndicesCarriesOnInTheStoreLoadedUnderIt)
{
    World &w = app_world();
    std::string path = write_file_under_gesture();
    struct Row {
        const char *name;
        int mode;
        bool places_mass;  // else the box selects the file's mass at (300, 100)
    } rows[] = {
        {"mass", M_MASS, true},
        {"edit, rubber box", M_EDIT, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        fresh_store();
        mass_at_window(150, 300);
        panel.mode = r.mode;
        press(250, 50, 1);
        motion(260, 60, 1000);
        load_from_keyboard(path);
        ASSERT_EQ(file_line.file_op, F_NONE);
        ASSERT_EQ(live_masses(w), 2) << "the file did not load";
        motion(350, 150, 1010);
        mouse_event(ME_RELEASE, 350, 150, 1, 0);

        int placed = -1, in_box = -1, outside = -1;
        for (int i = 0; i < w.num_mass; i++) {
            if (!(w.masses[i].status & S_ALIVE))
                continue;
            if (w.masses[i].x == 350 && w.masses[i].y == w.draw_ht - 150)
                placed = i;
            else if (w.masses[i].x == 300)
                in_box = i;
            else if (w.masses[i].x == 100)
                outside = i;
        }
        ASSERT_GE(in_box, 0);
        ASSERT_GE(outside, 0);
        if (r.places_mass) {
            EXPECT_EQ(live_masses(w), 3);
            EXPECT_GE(placed, 0) << "no mass placed at the release";
        } else {
            EXPECT_EQ(live_masses(w), 2);
            EXPECT_TRUE(selected(in_box)) << "the box selected nothing in the new store";
            EXPECT_FALSE(selected(outside));
        }
    }
    remove(path.c_str());
}

}  // namespace
