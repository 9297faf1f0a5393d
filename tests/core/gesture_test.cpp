// The gesture machine without a display: what a press, motions and a release
// do in each mode, the overlay they show meanwhile, and which presses and
// releases it ignores.
#include <gtest/gtest.h>

#include "core/actions.h"
#include "core/gesture.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "world.h"

namespace {

using qmtest::add_mass;
using qmtest::live_masses;
using qmtest::live_springs;

// Drives the gesture calls by hand and reads the results straight from the store arrays, the
// overlay and the AR_ return flags. Pointer positions are drawing-area pixels with y running down,
// while masses keep y running up, so a test turns a model height into a pointer row with row() or
// flips it with draw_ht.
class Gesture : public ::testing::Test {
protected:
    void SetUp() override { qmtest::fresh_world(); }
    void TearDown() override
    {
        // An ASSERT that fails leaves the test body early, perhaps in mid-gesture. The gesture is
        // ended before the store is emptied, because it may still hold mass indices, and so that
        // the next test does not start with a button held.
        if (gesture_active())
            gesture_release(0, 0, 1, false, 0, 0);
        history_clear();
        delete_all();
    }
    // Drawing-area row of model height y.
    static int row(double y) { return (int)(draw_ht - y); }
};

TEST_F(Gesture, MassModeShowsTheDiscAtThePointerAndPlacesTheMassAtTheSnappedRelease)
{
    mst.grid_snap = 1;
    mst.cur_gsnap = 20;
    mst.cur_mass = 1.0;
    // Snapping goes to the nearest multiple of 20, not the one below: 101 goes down to 100 and 99
    // goes up to 100.
    EXPECT_EQ(gesture_press(M_MASS, false, 101, 99, 1, false), AR_DRAW);
    gesture_overlay o = gesture_overlay_now();
    EXPECT_EQ(o.kind, OV_MASS);
    EXPECT_EQ(o.x1, 100);
    EXPECT_EQ(o.y1, 100);
    EXPECT_EQ(o.radius, mass_radius(1.0));
    // 149 / 20 is 7.45, giving 140, and 212 / 20 is 10.6, giving 220. The release at the same
    // point must place the mass where this overlay showed it.
    gesture_motion(149, 212);
    o = gesture_overlay_now();
    EXPECT_EQ(o.x1, 140);
    EXPECT_EQ(o.y1, 220);
    EXPECT_EQ(live_masses(), 0) << "nothing is placed before the release";
    EXPECT_EQ(gesture_release(149, 212, 1, false, 0, 0), AR_DRAW);
    EXPECT_FALSE(gesture_active());
    EXPECT_EQ(gesture_overlay_now().kind, OV_NONE);
    ASSERT_EQ(live_masses(), 1);
    EXPECT_EQ(masses[num_mass - 1].x, 140);
    EXPECT_EQ(masses[num_mass - 1].y, draw_ht - 220);
}

TEST_F(Gesture, ASpringLineRunsFromTheMassAndJoinsTheMassAtTheRelease)
{
    int a = add_mass(100, 200), b = add_mass(300, 200);
    // The press is 2 pixels right of and 1 below the mass, near enough to pick it. The line must
    // still start at the mass's own centre, which is why x0 is 100 below and not 102.
    gesture_press(M_SPRING, false, 102, row(200) + 1, 1, false);
    EXPECT_TRUE(gesture_now().static_spring);
    gesture_motion(250, 300);
    gesture_overlay o = gesture_overlay_now();
    EXPECT_EQ(o.kind, OV_SPRING);
    EXPECT_EQ(o.x0, 100);
    EXPECT_EQ(o.y0, row(200));
    EXPECT_EQ(o.x1, 250);
    EXPECT_EQ(o.y1, 300);
    // The line follows the mass if it moves meanwhile.
    masses[a].x = 110;
    // No motion came in between, so the start of the line is read from the mass at each call and
    // not kept from the press.
    EXPECT_EQ(gesture_overlay_now().x0, 110);
    masses[a].x = 100;
    // Released 1 pixel beside the second mass. The rest length comes from the two centres, 300 -
    // 100 = 200, and not from the pointer, which would give 199. The mass pressed on becomes m1
    // and the one at the release m2.
    gesture_release(299, row(200), 1, false, 0, 0);
    ASSERT_EQ(live_springs(), 1);
    EXPECT_EQ(springs[num_spring - 1].m1, a);
    EXPECT_EQ(springs[num_spring - 1].m2, b);
    EXPECT_EQ(springs[num_spring - 1].restlen, 200);

    // Released where there is no mass: nothing is joined.
    gesture_press(M_SPRING, false, 100, row(200), 1, false);
    gesture_release(500, 50, 1, false, 0, 0);
    EXPECT_EQ(live_springs(), 1);
    // Pressed where there is no mass: no gesture at all.
    EXPECT_EQ(gesture_press(M_SPRING, false, 500, 50, 1, false), AR_DRAW);
    // The press above returned AR_DRAW although it began nothing, so its return value does not
    // tell whether a gesture is on; gesture_active() does.
    EXPECT_FALSE(gesture_active());
}

TEST_F(Gesture, WhileRunningTheFirstButtonPullsAndJoinsAndTheThirdOnlyDrawsTheLine)
{
    int a = add_mass(100, 200);
    add_mass(300, 200);
    // With the simulation running, the pull is a real spring in the store, from the fake mass at
    // the pointer to the mass pressed on, so the physics can act on it.
    gesture_press(M_SPRING, true, 100, row(200), 1, false);
    EXPECT_FALSE(gesture_now().static_spring);
    EXPECT_EQ(gesture_overlay_now().kind, OV_NONE) << "the band is in the store, not an overlay";
    ASSERT_TRUE(springs[fake_spring].status & S_ALIVE);
    EXPECT_EQ(springs[fake_spring].m2, a);
    gesture_motion(200, 100);
    EXPECT_EQ(masses[fake_mass].x, 200);
    EXPECT_EQ(masses[fake_mass].y, draw_ht - 100);
    // The release must both detach the rubber band and add a lasting spring, so exactly one live
    // spring is left.
    gesture_release(300, row(200), 1, true, 0, 0);
    EXPECT_FALSE(springs[fake_spring].status & S_ALIVE);
    EXPECT_EQ(live_springs(), 1);

    gesture_press(M_SPRING, true, 100, row(200), 3, false);
    EXPECT_TRUE(gesture_now().static_spring);
    EXPECT_EQ(gesture_overlay_now().kind, OV_SPRING);
    gesture_release(300, row(200), 3, true, 0, 0);
    // The second spring joins the same two masses as the first; a duplicate pair is accepted and
    // counted.
    EXPECT_EQ(live_springs(), 2);
}

TEST_F(Gesture, TheRubberBoxSelectsWhatItEnclosesAndAPressOnAnObjectSelectsIt)
{
    int in = add_mass(100, 100), out = add_mass(400, 100);
    masses[out].status |= S_SELECTED;
    gesture_press(M_EDIT, false, 50, row(150), 1, false);
    EXPECT_FALSE(masses[out].status & S_SELECTED) << "a plain press clears the selection";
    // The box spans x 50 to 150 and heights 150 down to 50. The mass at (100, 100) lies inside,
    // the one at x 400 outside.
    gesture_motion(150, row(50));
    gesture_overlay o = gesture_overlay_now();
    EXPECT_EQ(o.kind, OV_BOX);
    EXPECT_EQ(o.x0, 50);
    EXPECT_EQ(o.y0, row(150));
    EXPECT_EQ(o.x1, 150);
    EXPECT_EQ(o.y1, row(50));
    EXPECT_EQ(gesture_release(150, row(50), 1, false, 0, 0), AR_DRAW);
    EXPECT_TRUE(masses[in].status & S_SELECTED);
    EXPECT_FALSE(masses[out].status & S_SELECTED);

    // Shift keeps the selection and toggles the object pressed on.
    gesture_press(M_EDIT, false, 400, row(100), 1, true);
    EXPECT_EQ(gesture_overlay_now().kind, OV_NONE) << "a press on an object draws no box";
    gesture_release(400, row(100), 1, false, 0, 0);
    EXPECT_TRUE(masses[in].status & S_SELECTED);
    // The box release left this mass unselected, so the toggle turns it on while the other one
    // stays selected.
    EXPECT_TRUE(masses[out].status & S_SELECTED);
}

TEST_F(Gesture, TheMiddleButtonDragsAndTheRightThrowsOneUndoStepEach)
{
    int m = add_mass(100, 100);
    masses[m].status |= S_SELECTED;
    // Pressed well away from the mass: the middle button moves the selection as a whole, not the
    // object under the pointer.
    gesture_press(M_EDIT, false, 10, 10, 2, false);
    EXPECT_EQ(gesture_motion(15, 7), AR_DRAW);
    EXPECT_EQ(gesture_motion(25, 4), AR_DRAW);
    // From 10, 10 to 25, 4 is 15 right and 6 up, so the mass goes from (100, 100) to (115, 106).
    // The last two arguments are the throw velocity, which this button ignores.
    gesture_release(25, 4, 2, false, 40, 50);
    EXPECT_EQ(masses[m].x, 115);
    EXPECT_EQ(masses[m].y, 106);
    EXPECT_EQ(masses[m].vx, 0) << "a drag throws nothing";
    EXPECT_FALSE(masses[m].status & S_FIXED) << "held still only while dragged";

    gesture_press(M_EDIT, false, 10, 10, 3, false);
    gesture_motion(20, 10);
    gesture_release(20, 10, 3, false, 40, 50);
    EXPECT_EQ(masses[m].vx, 40);
    EXPECT_EQ(masses[m].vy, -50) << "the pointer's y runs down";

    // The first undo takes back the right button's move and its throw together, x going from 125
    // to 115. The second goes straight to 100, although the middle drag came in two motions.
    ASSERT_TRUE(act_undo().flags & AR_ALL);
    EXPECT_EQ(masses[m].x, 115);
    ASSERT_TRUE(act_undo().flags & AR_ALL);
    EXPECT_EQ(masses[m].x, 100);
    EXPECT_EQ(masses[m].y, 100);
}

TEST_F(Gesture, TheWheelAndASecondButtonNeitherStartNorEndAGesture)
{
    EXPECT_EQ(gesture_press(M_MASS, false, 100, 100, 4, false), AR_NONE);
    EXPECT_FALSE(gesture_active());
    gesture_press(M_MASS, false, 100, 100, 1, false);
    // While a gesture is on, a second press changes nothing: the button stays 1, and the mass
    // later lands at the release, x 120, not at 300.
    EXPECT_EQ(gesture_press(M_MASS, false, 300, 300, 3, false), AR_NONE);
    EXPECT_EQ(gesture_release(300, 300, 5, false, 0, 0), AR_NONE);
    EXPECT_TRUE(gesture_active());
    EXPECT_EQ(gesture_now().button, 1);
    // Any other button's release ends it as the button pressed.
    gesture_release(120, 130, 3, false, 0, 0);
    EXPECT_FALSE(gesture_active());
    ASSERT_EQ(live_masses(), 1);
    EXPECT_EQ(masses[num_mass - 1].x, 120);
}

TEST_F(Gesture, AGestureHoldingIndicesEndsWhenTheStoreIsReplacedUnderIt)
{
    add_mass(100, 200);
    int b = add_mass(300, 200);
    masses[b].status |= S_SELECTED;
    // Leaves an undo step behind, so that the undo below can swap the store in the middle of a
    // gesture.
    act_delete();
    gesture_press(M_SPRING, false, 100, row(200), 1, false);
    ASSERT_TRUE(gesture_active());
    ASSERT_TRUE(act_undo().flags & AR_ALL);  // replaces the tables
    // The index of the mass pressed on may mean something else in the new tables, so no line is
    // drawn from it. The next motion then ends the gesture, and the release finds none to finish,
    // even though a mass is back at 300.
    EXPECT_EQ(gesture_overlay_now().kind, OV_NONE);
    EXPECT_EQ(gesture_motion(200, 200), AR_DRAW);
    EXPECT_FALSE(gesture_active());
    EXPECT_EQ(gesture_release(300, row(200), 1, false, 0, 0), AR_NONE);
    EXPECT_EQ(live_springs(), 0);

    // Placing a mass holds no index and carries on in the new store.
    gesture_press(M_MASS, false, 50, 50, 1, false);
    // The redo works because pressing in mass mode has not recorded a step; a record would have
    // dropped the redo list. It deletes the second mass again, leaving one live, and the release
    // makes it two.
    ASSERT_TRUE(act_redo().flags & AR_ALL);
    EXPECT_FALSE(gesture_end_if_stale());
    gesture_release(50, 50, 1, false, 0, 0);
    EXPECT_EQ(live_masses(), 2);
}

}  // namespace
