// The gesture machine without a display: what a press, motions and a release
// do in each mode, the overlay they show meanwhile, and which presses and
// releases it ignores.
#include <gtest/gtest.h>

#include "builder.h"
#include "core/actions.h"
#include "core/gesture.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::live_masses;
using qmtest::live_springs;

// Googletest builds the fixture anew for each test, so a test starts with its own World and with
// no live mass but those it adds itself.
class Gesture : public ::testing::Test {
protected:
    World w;
    // Drawing-area row of model height y.
    int row(double y) const { return (int)(w.draw_ht - y); }
};

TEST_F(Gesture, MassModeShowsTheDiscAtThePointerAndPlacesTheMassAtTheSnappedRelease)
{
    // With a pitch of 20 the pointer goes to the nearest multiple: the press at (101, 99) shows
    // the disc at (100, 100), and the motion to (149, 212) shows it at (140, 220). The unsnapped
    // pointer must not leak into the overlay or the store.
    w.params.grid_snap = 1;
    w.params.cur_gsnap = 20;
    w.params.cur_mass = 1.0;
    EXPECT_EQ(gesture_press(w, M_MASS, false, 101, 99, 1, false), AR_DRAW);
    gesture_overlay o = gesture_overlay_now(w);
    EXPECT_EQ(o.kind, OV_MASS);
    EXPECT_EQ(o.x1, 100);
    EXPECT_EQ(o.y1, 100);
    EXPECT_EQ(o.radius, mass_radius(w, 1.0));
    gesture_motion(w, 149, 212);
    o = gesture_overlay_now(w);
    EXPECT_EQ(o.x1, 140);
    EXPECT_EQ(o.y1, 220);
    EXPECT_EQ(live_masses(w), 0) << "nothing is placed before the release";
    EXPECT_EQ(gesture_release(w, 149, 212, 1, false, 0, 0), AR_DRAW);
    EXPECT_FALSE(gesture_active(w));
    EXPECT_EQ(gesture_overlay_now(w).kind, OV_NONE);
    ASSERT_EQ(live_masses(w), 1);
    // The overlay counts rows down from the top while a mass's y runs up, so the disc at row 220
    // becomes a mass at draw_ht - 220.
    EXPECT_EQ(w.masses[w.num_mass - 1].x, 140);
    EXPECT_EQ(w.masses[w.num_mass - 1].y, w.draw_ht - 220);
}

TEST_F(Gesture, ASpringLineRunsFromTheMassAndJoinsTheMassAtTheRelease)
{
    int a = add_mass(w, 100, 200), b = add_mass(w, 300, 200);
    // The press is two columns and one row off the mass and still takes hold of it. The line then
    // starts at the mass's own position, 100, not at the pointer's 102.
    gesture_press(w, M_SPRING, false, 102, row(200) + 1, 1, false);
    EXPECT_TRUE(gesture_now(w).static_spring);
    gesture_motion(w, 250, 300);
    gesture_overlay o = gesture_overlay_now(w);
    EXPECT_EQ(o.kind, OV_SPRING);
    EXPECT_EQ(o.x0, 100);
    EXPECT_EQ(o.y0, row(200));
    EXPECT_EQ(o.x1, 250);
    EXPECT_EQ(o.y1, 300);
    // The line follows the mass if it moves meanwhile.
    w.masses[a].x = 110;
    EXPECT_EQ(gesture_overlay_now(w).x0, 110);
    // The mass goes back before the release because the rest length is taken from the masses as
    // they stand then: 300 - 100 = 200, where a mass left at 110 would give 190.
    w.masses[a].x = 100;
    // Again one column off the target. The rest length of 200 checked below shows that the mass's
    // position counts, not the pointer's.
    gesture_release(w, 299, row(200), 1, false, 0, 0);
    ASSERT_EQ(live_springs(w), 1);
    EXPECT_EQ(w.springs[w.num_spring - 1].m1, a);
    EXPECT_EQ(w.springs[w.num_spring - 1].m2, b);
    EXPECT_EQ(w.springs[w.num_spring - 1].restlen, 200);

    // Released where there is no mass: nothing is joined.
    gesture_press(w, M_SPRING, false, 100, row(200), 1, false);
    gesture_release(w, 500, 50, 1, false, 0, 0);
    EXPECT_EQ(live_springs(w), 1);
    // Pressed where there is no mass: no gesture at all.
    EXPECT_EQ(gesture_press(w, M_SPRING, false, 500, 50, 1, false), AR_DRAW);
    EXPECT_FALSE(gesture_active(w));
}

TEST_F(Gesture, WhileRunningTheFirstButtonPullsAndJoinsAndTheThirdOnlyDrawsTheLine)
{
    int a = add_mass(w, 100, 200);
    add_mass(w, 300, 200);
    // The third argument says that the simulation runs. Button 1 then pulls through the band
    // spring, whose m2 is the mass taken hold of and whose other end, band_mass, follows the
    // pointer.
    gesture_press(w, M_SPRING, true, 100, row(200), 1, false);
    EXPECT_FALSE(gesture_now(w).static_spring);
    EXPECT_EQ(gesture_overlay_now(w).kind, OV_NONE) << "the band is in the store, not an overlay";
    ASSERT_TRUE(w.springs[w.band_spring].status & S_ALIVE);
    EXPECT_EQ(w.springs[w.band_spring].m2, a);
    gesture_motion(w, 200, 100);
    EXPECT_EQ(w.masses[w.band_mass].x, 200);
    EXPECT_EQ(w.masses[w.band_mass].y, w.draw_ht - 100);
    // The release does two things: it kills the band spring and adds a lasting spring to the mass
    // under the pointer. One live spring afterwards means both happened.
    gesture_release(w, 300, row(200), 1, true, 0, 0);
    EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE);
    EXPECT_EQ(live_springs(w), 1);

    // Button 3 while running behaves as in a stopped world: static_spring is set, the line is an
    // overlay, and the spring appears at the release, which brings the count to two.
    gesture_press(w, M_SPRING, true, 100, row(200), 3, false);
    EXPECT_TRUE(gesture_now(w).static_spring);
    EXPECT_EQ(gesture_overlay_now(w).kind, OV_SPRING);
    gesture_release(w, 300, row(200), 3, true, 0, 0);
    EXPECT_EQ(live_springs(w), 2);
}

TEST_F(Gesture, TheRubberBoxSelectsWhatItEnclosesAndAPressOnAnObjectSelectsIt)
{
    int in = add_mass(w, 100, 100), out = add_mass(w, 400, 100);
    w.masses[out].status |= S_SELECTED;
    gesture_press(w, M_EDIT, false, 50, row(150), 1, false);
    EXPECT_FALSE(w.masses[out].status & S_SELECTED) << "a plain press clears the selection";
    // The box spans x from 50 to 150 and, through row(), model y from 50 to 150. The mass at (100,
    // 100) lies inside and the one at (400, 100) outside.
    gesture_motion(w, 150, row(50));
    gesture_overlay o = gesture_overlay_now(w);
    EXPECT_EQ(o.kind, OV_BOX);
    EXPECT_EQ(o.x0, 50);
    EXPECT_EQ(o.y0, row(150));
    EXPECT_EQ(o.x1, 150);
    EXPECT_EQ(o.y1, row(50));
    EXPECT_EQ(gesture_release(w, 150, row(50), 1, false, 0, 0), AR_DRAW);
    EXPECT_TRUE(w.masses[in].status & S_SELECTED);
    EXPECT_FALSE(w.masses[out].status & S_SELECTED);

    // Shift keeps the selection and toggles the object pressed on.
    gesture_press(w, M_EDIT, false, 400, row(100), 1, true);
    EXPECT_EQ(gesture_overlay_now(w).kind, OV_NONE) << "a press on an object draws no box";
    gesture_release(w, 400, row(100), 1, false, 0, 0);
    EXPECT_TRUE(w.masses[in].status & S_SELECTED);
    // The box had left this mass unselected, so the toggle turns it on, while the other keeps its
    // selection although the press was elsewhere.
    EXPECT_TRUE(w.masses[out].status & S_SELECTED);
}

TEST_F(Gesture, TheMiddleButtonDragsAndTheRightThrowsOneUndoStepEach)
{
    int m = add_mass(w, 100, 100);
    w.masses[m].status |= S_SELECTED;
    gesture_press(w, M_EDIT, false, 10, 10, 2, false);
    // Each motion moves the selection by the difference from the last pointer position: (+5, +3)
    // here and (+10, +3) next, with y turned over. Together that takes the mass from (100, 100) to
    // (115, 106), and a release at the last position adds nothing.
    EXPECT_EQ(gesture_motion(w, 15, 7), AR_DRAW);
    EXPECT_EQ(gesture_motion(w, 25, 4), AR_DRAW);
    gesture_release(w, 25, 4, 2, false, 40, 50);
    EXPECT_EQ(w.masses[m].x, 115);
    EXPECT_EQ(w.masses[m].y, 106);
    EXPECT_EQ(w.masses[m].vx, 0) << "a drag throws nothing";
    EXPECT_FALSE(w.masses[m].status & S_FIXED) << "held still only while dragged";

    gesture_press(w, M_EDIT, false, 10, 10, 3, false);
    gesture_motion(w, 20, 10);
    // The last two arguments are the pointer's velocity at the release. Button 2 was given the
    // same 40 and 50 above and ignored them; button 3 hands them to the mass, with the sign of y
    // turned over.
    gesture_release(w, 20, 10, 3, false, 40, 50);
    EXPECT_EQ(w.masses[m].vx, 40);
    EXPECT_EQ(w.masses[m].vy, -50) << "the pointer's y runs down";

    ASSERT_TRUE(act_undo(w).flags & AR_ALL);
    // One undo takes back the whole throw, its movement from 115 to 125 included. If each motion
    // were a step of its own, two undos would not reach 100.
    EXPECT_EQ(w.masses[m].x, 115);
    ASSERT_TRUE(act_undo(w).flags & AR_ALL);
    EXPECT_EQ(w.masses[m].x, 100);
    EXPECT_EQ(w.masses[m].y, 100);
}

TEST_F(Gesture, TheWheelAndASecondButtonNeitherStartNorEndAGesture)
{
    EXPECT_EQ(gesture_press(w, M_MASS, false, 100, 100, 4, false), AR_NONE);
    EXPECT_FALSE(gesture_active(w));
    gesture_press(w, M_MASS, false, 100, 100, 1, false);
    EXPECT_EQ(gesture_press(w, M_MASS, false, 300, 300, 3, false), AR_NONE);
    EXPECT_EQ(gesture_release(w, 300, 300, 5, false, 0, 0), AR_NONE);
    EXPECT_TRUE(gesture_active(w));
    EXPECT_EQ(gesture_now(w).button, 1);
    // Any other button's release ends it as the button pressed.
    gesture_release(w, 120, 130, 3, false, 0, 0);
    EXPECT_FALSE(gesture_active(w));
    ASSERT_EQ(live_masses(w), 1);
    // The mass lands where the releasing event was, at 120, not at the press or at the refused
    // second press.
    EXPECT_EQ(w.masses[w.num_mass - 1].x, 120);
}

TEST_F(Gesture, AGestureHoldingIndicesEndsWhenTheStoreIsReplacedUnderIt)
{
    add_mass(w, 100, 200);
    int b = add_mass(w, 300, 200);
    w.masses[b].status |= S_SELECTED;
    // The delete leaves a step to undo, which the test uses to replace the tables in the middle of
    // the gesture.
    act_delete(w);
    gesture_press(w, M_SPRING, false, 100, row(200), 1, false);
    ASSERT_TRUE(gesture_active(w));
    ASSERT_TRUE(act_undo(w).flags & AR_ALL);  // replaces the tables
    // The overlay is already empty before any event has ended the gesture, so a redraw coming
    // first draws nothing from an old index. The next motion then ends the gesture and asks for a
    // redraw.
    EXPECT_EQ(gesture_overlay_now(w).kind, OV_NONE);
    EXPECT_EQ(gesture_motion(w, 200, 200), AR_DRAW);
    EXPECT_FALSE(gesture_active(w));
    EXPECT_EQ(gesture_release(w, 300, row(200), 1, false, 0, 0), AR_NONE);
    EXPECT_EQ(live_springs(w), 0);

    // Placing a mass holds no index and carries on in the new store.
    gesture_press(w, M_MASS, false, 50, 50, 1, false);
    ASSERT_TRUE(act_redo(w).flags & AR_ALL);
    EXPECT_FALSE(gesture_end_if_stale(w));
    gesture_release(w, 50, 50, 1, false, 0, 0);
    // The redo deletes the second mass again, which leaves one, and the release adds the new one.
    EXPECT_EQ(live_masses(w), 2);
}

}  // namespace
