// The model side of the panel's commands and the editing gestures: what each
// changes in the store and the record, whether it leaves an undo step, and
// what it tells the front end to redraw or report.
#include <gtest/gtest.h>

#include <cstring>

#include "builder.h"
#include "core/actions.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;
using qmtest::live_masses;
using qmtest::live_springs;

// The bit is OR-ed in so that a mass keeps its other status bits, such as S_FIXED or S_TEMPFIXED.
// It writes straight to the store and records nothing, so the undo counts checked later come from
// the action under test.
void sel_mass(World &w, int m) { w.masses[m].status |= S_SELECTED; }
void sel_spring(World &w, int s) { w.springs[s].status |= S_SELECTED; }
bool selected(int status) { return (status & S_SELECTED) != 0; }

class Actions : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so the world here starts with an empty store,
    // no snapshot and no undo steps.
    World w;
};

// --- the command buttons ----------------------------------------------------

TEST_F(Actions, RestoreWithoutASnapshotIsRefusedAndKeepsTheStore)
{
    // A new world has no snapshot.
    ASSERT_FALSE(have_saved_state(w));
    // A mass in the store makes a wrongly performed restore visible, since the count would no
    // longer be 1. The undo count of 0 at the end also shows that the builder leaves no undo step.
    add_mass(w, 100, 100);
    action_result r = act_restore_state(w);
    EXPECT_EQ(r.flags, AR_REFUSED);
    ASSERT_NE(r.message, nullptr);
    EXPECT_STREQ(r.message, "No saved state to restore");
    EXPECT_EQ(live_masses(w), 1);
    EXPECT_EQ(history_undo_count(w), 0);
}

TEST_F(Actions, EachButtonReportsWhatToRedrawAndWhetherItLeavesAnUndoStep)
{
    struct Case {
        const char *name;
        action_result (*act)(World &);
        int flags;
        bool records;
    };
    const Case cases[] = {
        {"set center", act_set_center, AR_DRAW, true},
        {"set rest length", act_set_rest_length, AR_NONE, true},
        {"select all", act_select_all, AR_DRAW, false},
        {"delete", act_delete, AR_DRAW, true},
        {"save state", act_save_state, AR_NONE, false},
        {"duplicate", act_duplicate, AR_DRAW, true},
        {"reset", act_reset, AR_ALL, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A world per row keeps the rows independent: delete and reset empty the store, and the
        // undo count has to start from 0 for the expected 0 or 1 to mean this action alone.
        World cw;
        int a = add_mass(cw, 100, 100), b = add_mass(cw, 200, 100);
        // The masses are 100 apart while the spring rests at 30, so setting the rest length has
        // something to change.
        int s = add_spring(cw, a, b).rest(30.0);
        sel_mass(cw, a);
        sel_mass(cw, b);
        sel_spring(cw, s);
        action_result r = c.act(cw);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.message, nullptr);
        EXPECT_EQ(history_undo_count(cw), c.records ? 1 : 0);
    }
}

TEST_F(Actions, DeleteRemovesTheSelectionAndUndoBringsItBack)
{
    // Only the middle mass gets selected, yet both springs must go with it, because each has b as
    // an end. Undo then has to bring back unselected springs as well as the selected mass.
    int a = add_mass(w, 100, 100), b = add_mass(w, 200, 100), c = add_mass(w, 300, 100);
    add_spring(w, a, b);
    add_spring(w, b, c);
    sel_mass(w, b);
    act_delete(w);
    EXPECT_EQ(live_masses(w), 2);
    EXPECT_EQ(live_springs(w), 0);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(live_masses(w), 3);
    EXPECT_EQ(live_springs(w), 2);
}

TEST_F(Actions, SelectAllSelectsEveryLiveObjectAndReportsItToThePanel)
{
    // Both masses weigh the same, so the value expected in the panel does not depend on which of
    // them it is taken from.
    int a = add_mass(w, 100, 100).weight(4.0), b = add_mass(w, 200, 100).weight(4.0);
    int s = add_spring(w, a, b).k(7.0, 0.25);
    act_select_all(w);
    EXPECT_TRUE(selected(w.masses[a].status));
    EXPECT_TRUE(selected(w.masses[b].status));
    EXPECT_TRUE(selected(w.springs[s].status));
    // The selection's values become the panel's.
    EXPECT_EQ(w.params.cur_mass, 4.0);
    EXPECT_EQ(w.params.cur_ks, 7.0);
    EXPECT_EQ(w.params.cur_kd, 0.25);
}

TEST_F(Actions, SetRestLengthMakesTheSelectedSpringsRestAtTheirLength)
{
    // The sides between a and b are 30 and 40, so the length is 50. The spring from b to c is left
    // unselected and must keep its 5.
    int a = add_mass(w, 100, 100), b = add_mass(w, 130, 140), c = add_mass(w, 300, 100);
    int s = add_spring(w, a, b).rest(5.0), t = add_spring(w, b, c).rest(5.0);
    sel_spring(w, s);
    act_set_rest_length(w);
    // The length is computed in floating point, so this comparison tolerates a few units in the
    // last place. The unselected spring must be untouched and is compared exactly.
    EXPECT_DOUBLE_EQ(w.springs[s].restlen, 50.0);
    EXPECT_EQ(w.springs[t].restlen, 5.0);
}

TEST_F(Actions, SetCenterMakesTheOneSelectedMassTheCenter)
{
    add_mass(w, 100, 100);
    int b = add_mass(w, 200, 100);
    sel_mass(w, b);
    act_set_center(w);
    // A center is stored as the mass's index, and -1 means there is none. Undo has to restore the
    // parameter record too, not just the masses and springs.
    EXPECT_EQ(w.params.center_id, b);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.params.center_id, -1);
}

TEST_F(Actions, DuplicateAddsACopyOfTheSelection)
{
    int a = add_mass(w, 100, 100), b = add_mass(w, 200, 100), c = add_mass(w, 300, 100);
    sel_spring(w, add_spring(w, a, b));
    add_spring(w, b, c);
    sel_mass(w, a);
    sel_mass(w, b);
    // Two masses and the spring between them are copied, giving 3 + 2 = 5 masses and 2 + 1 = 3
    // springs. The spring from b to c is unselected and gets no copy, although one of its ends
    // does.
    act_duplicate(w);
    EXPECT_EQ(live_masses(w), 5);
    EXPECT_EQ(live_springs(w), 3);
}

TEST_F(Actions, RestoreBringsBackTheSavedStoreRecordAndTimeZero)
{
    int a = add_mass(w, 100, 100);
    w.params.cur_visc = 0.5;
    act_save_state(w);
    // From here each part that Restore replaces is moved off its saved value: a position, the
    // number of masses, a parameter and the clock. Saving left no undo step, so the undo further
    // down reverts the restore itself.
    w.masses[a].x = 400;
    add_mass(w, 50, 50);
    w.params.cur_visc = 2.0;
    w.simulated_time = 12.5;
    action_result r = act_restore_state(w);
    EXPECT_EQ(r.flags, AR_ALL);
    EXPECT_EQ(live_masses(w), 1);
    EXPECT_EQ(w.masses[a].x, 100.0);
    EXPECT_EQ(w.params.cur_visc, 0.5);
    EXPECT_EQ(w.simulated_time, 0.0);
    // One undo step brings back what Restore replaced.
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(live_masses(w), 2);
    EXPECT_EQ(w.params.cur_visc, 2.0);
}

TEST_F(Actions, ResetEmptiesTheStoreAndBringsBackTheDefaults)
{
    add_mass(w, 100, 100);
    w.params.cur_visc = 3.0;
    w.params.cur_mass = 9.0;
    w.simulated_time = 4.0;
    act_reset(w);
    EXPECT_EQ(live_masses(w), 0);
    // Comparing the whole record byte by byte covers a parameter added later without a change
    // here. It also takes in any padding, so the defaults have to arrive as an exact copy.
    EXPECT_EQ(0, std::memcmp(&w.params, &default_params, sizeof w.params));
    EXPECT_EQ(w.simulated_time, 0.0);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(live_masses(w), 1);
    EXPECT_EQ(w.params.cur_visc, 3.0);
}

// --- values applied to the selection ----------------------------------------

TEST_F(Actions, ASliderValueGoesToTheSelectedObjectsOnly)
{
    int a = add_mass(w, 100, 100), b = add_mass(w, 200, 100);
    // The two springs join the same pair of masses, so a change to t could only come from ignoring
    // the selection, not from following the ends of s.
    int s = add_spring(w, a, b), t = add_spring(w, b, a);
    sel_mass(w, a);
    sel_spring(w, s);
    // act_slider is told which slider moved but not its value, so the new values have to be in the
    // parameter record before the call.
    w.params.cur_mass = 25.0;
    w.params.cur_rest = 0.25;
    w.params.cur_ks = 6.0;
    w.params.cur_kd = 0.125;
    struct Case {
        int sl;
        int flags;
    };
    // The first column indexes slider_limits, and the id found there is what act_slider receives.
    // Mass is the one value here that asks for a redraw, because the radius follows from it.
    const Case cases[] = {{SL_MASS, AR_DRAW},
                          {SL_ELAST, AR_NONE},
                          {SL_KSPRING, AR_NONE},
                          {SL_KDAMP, AR_NONE},
                          {SL_VISC, AR_NONE}};
    for (const Case &c : cases)
        EXPECT_EQ(act_slider(w, slider_limits[c.sl].id).flags, c.flags) << c.sl;
    EXPECT_EQ(w.masses[a].mass_val, 25.0);
    // The radius is stored beside the mass rather than worked out when needed, so whatever changes
    // one must update the other.
    EXPECT_EQ(w.masses[a].radius, mass_radius(w, 25.0));
    EXPECT_EQ(w.masses[a].elastic, 0.25);
    EXPECT_EQ(w.springs[s].ks, 6.0);
    EXPECT_EQ(w.springs[s].kd, 0.125);
    EXPECT_EQ(w.masses[b].mass_val, qmtest::start::weight);
    EXPECT_EQ(w.masses[b].radius, qmtest::start::radius);
    EXPECT_EQ(w.masses[b].elastic, qmtest::start::elastic);
    EXPECT_EQ(w.springs[t].ks, qmtest::start::ks);
    EXPECT_EQ(w.springs[t].kd, qmtest::start::kd);
}

TEST_F(Actions, FixedMassFixesOrFreesTheSelectionAndEndsADragHold)
{
    int a = add_mass(w, 100, 100).status(S_TEMPFIXED), b = add_mass(w, 200, 100);
    int c = add_mass(w, 300, 100).fixed();
    sel_mass(w, a);
    sel_mass(w, b);
    w.params.fix_mass = 1;
    EXPECT_EQ(act_fixed_mass(w).flags, AR_DRAW);
    // Masking both bits and comparing with S_FIXED checks two things at once: the mass is fixed,
    // and the temporary hold that a started with is gone.
    EXPECT_EQ(w.masses[a].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    EXPECT_EQ(w.masses[b].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    w.params.fix_mass = 0;
    act_fixed_mass(w);
    EXPECT_EQ(w.masses[a].status & S_FIXED, 0);
    EXPECT_EQ(w.masses[b].status & S_FIXED, 0);
    // Unselected masses keep their own.
    EXPECT_NE(w.masses[c].status & S_FIXED, 0);
}

// --- the editing gestures -----------------------------------------------

TEST_F(Actions, GridSnapGoesToTheNearestGridPointOnlyWhenOn)
{
    struct Case {
        char on;
        double spacing;
        int x, y, want_x, want_y;
    };
    // In the third row 7.9 is cut to 7, so 11 lies between 7 and 14 and goes to 14; with the full
    // 7.9 it would be nearer 7.9 than 15.8. In the fourth 0.5 is cut to 0, which cannot serve as a
    // divisor, so the point stays as it is.
    const Case cases[] = {
        {1, 20.0, 29, 31, 20, 40},  // to the nearer line
        {1, 20.0, 30, 9, 40, 0},    // a half rounds up
        {1, 7.9, 10, 11, 7, 14},    // a fractional spacing counts whole pixels
        {1, 0.5, 13, 17, 13, 17},   // below a pixel: nothing to snap to
        {0, 20.0, 29, 31, 29, 31},  // off
    };
    for (const Case &c : cases) {
        w.params.grid_snap = c.on;
        w.params.cur_gsnap = c.spacing;
        // snap_to_grid writes through its pointers, so it gets copies and the failure messages can
        // still show the original point.
        int x = c.x, y = c.y;
        snap_to_grid(w, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.x << "," << c.y << " by " << c.spacing;
        EXPECT_EQ(y, c.want_y) << c.x << "," << c.y << " by " << c.spacing;
    }
}

TEST_F(Actions, APlacedMassTakesThePointAndTheValuesForNewObjects)
{
    w.params.cur_mass = 16.0;
    w.params.cur_rest = 0.75;
    w.params.fix_mass = 1;
    int m = act_place_mass(w, 120, 50);
    // The index is used on the store right below, so a negative result has to stop the test here.
    ASSERT_GE(m, 0);
    // Window y is down, the model's up.
    EXPECT_EQ(w.masses[m].x, 120.0);
    // In a new world a window y and its model y add up to 550, so 50 becomes 500. The window
    // coordinates in the tests below follow the same sum.
    EXPECT_EQ(w.masses[m].y, 500.0);
    EXPECT_EQ(w.masses[m].mass_val, 16.0);
    EXPECT_EQ(w.masses[m].radius, mass_radius(w, 16.0));
    EXPECT_EQ(w.masses[m].elastic, 0.75);
    EXPECT_NE(w.masses[m].status & S_FIXED, 0);
    EXPECT_EQ(live_masses(w), 1);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(live_masses(w), 0);
}

TEST_F(Actions, JoiningMassesMakesASpringRestingAtTheirDrawnDistance)
{
    w.params.cur_ks = 3.0;
    w.params.cur_kd = 0.5;
    // Untruncated, the sides would be 29.3 and 40 and the length about 49.6. Cutting the x
    // positions to 100 and 130 gives 30 and 40, hence exactly 50.
    int a = add_mass(w, 100.9, 450.0), b = add_mass(w, 130.2, 410.0);  // window y 100 and 140
    // The point is one pixel off b both ways, so the join has to pick a mass near the point rather
    // than exactly under it.
    int s = act_join_masses(w, a, 131, 139);
    ASSERT_GE(s, 0);
    EXPECT_EQ(w.springs[s].m1, a);
    EXPECT_EQ(w.springs[s].m2, b);
    EXPECT_EQ(w.springs[s].ks, 3.0);
    EXPECT_EQ(w.springs[s].kd, 0.5);
    // Between the truncated positions (100, 100) and (130, 140).
    EXPECT_EQ(w.springs[s].restlen, 50.0);
    // Masses keep a list of the springs attached to them, and a join has to enter the new spring
    // at both ends.
    EXPECT_EQ(w.masses[a].num_pars, 1);
    EXPECT_EQ(w.masses[b].num_pars, 1);
    EXPECT_EQ(w.masses[a].pars[0], s);
    EXPECT_EQ(history_undo_count(w), 1);
}

TEST_F(Actions, JoiningToNoMassOrToItselfChangesNothing)
{
    int a = add_mass(w, 100, 450);
    add_mass(w, 130, 410);
    struct Case {
        int x, y;
    };
    const Case cases[] = {{400, 300}, {100, 100}};  // empty space; the same mass
    for (const Case &c : cases) {
        // The result is the new spring's index, or -1 when none was made. A refused join must not
        // leave an undo step that would undo nothing.
        EXPECT_EQ(act_join_masses(w, a, c.x, c.y), -1) << c.x << "," << c.y;
        EXPECT_EQ(live_springs(w), 0);
        EXPECT_EQ(history_undo_count(w), 0);
    }
}

TEST_F(Actions, APullHangsTheMassOnAMasslessEndThatFollowsThePoint)
{
    int a = add_mass(w, 100, 450);
    // The point is in window coordinates, so y 150 puts the pulled end at model y 400. band_spring
    // and band_mass index the same arrays as ordinary objects.
    act_pull_begin(w, a, 200, 150);
    EXPECT_NE(w.springs[w.band_spring].status & S_ALIVE, 0);
    EXPECT_EQ(w.springs[w.band_spring].m2, a);
    EXPECT_EQ(w.masses[w.band_mass].x, 200.0);
    EXPECT_EQ(w.masses[w.band_mass].y, 400.0);
    act_pull_to(w, 250, 50);
    EXPECT_EQ(w.masses[w.band_mass].x, 250.0);
    EXPECT_EQ(w.masses[w.band_mass].y, 500.0);
    act_pull_end(w);
    EXPECT_EQ(w.springs[w.band_spring].status & S_ALIVE, 0);
    // The pull itself is no structure change.
    EXPECT_EQ(live_springs(w), 0);
    EXPECT_EQ(history_undo_count(w), 0);
}

TEST_F(Actions, TheBoxSelectsWhatIsInsideWhicheverCornersItIsDrawnFrom)
{
    int a = add_mass(w, 100, 450), b = add_mass(w, 300, 450), c = add_mass(w, 100, 250);
    struct Case {
        int x0, y0, x1, y1;
    };
    // Window corners around (100, 100) and (300, 100) but not (100, 300).
    const Case cases[] = {{50, 50, 350, 150}, {350, 150, 50, 50}, {50, 150, 350, 50}};
    for (const Case &k : cases) {
        // The selection from the previous corners is cleared first; otherwise a box that selected
        // nothing would still pass.
        act_unselect_all(w);
        EXPECT_EQ(act_select_box(w, k.x0, k.y0, k.x1, k.y1).flags, AR_DRAW);
        EXPECT_TRUE(selected(w.masses[a].status));
        EXPECT_TRUE(selected(w.masses[b].status));
        EXPECT_FALSE(selected(w.masses[c].status));
    }
}

TEST_F(Actions, SelectingAtAPointAddsOrTogglesTheObjectThere)
{
    int a = add_mass(w, 100, 450), b = add_mass(w, 300, 450);
    int s = add_spring(w, a, b);
    // The last argument chooses between adding (false) and toggling (true). Adding keeps what was
    // selected before, which is why a is still selected after the spring is picked.
    EXPECT_EQ(act_select_at(w, 100, 100, false).flags, AR_DRAW);
    EXPECT_TRUE(selected(w.masses[a].status));
    EXPECT_EQ(act_select_at(w, 200, 100, false).flags, AR_DRAW);  // the spring's middle
    EXPECT_TRUE(selected(w.springs[s].status));
    EXPECT_TRUE(selected(w.masses[a].status));
    act_select_at(w, 100, 100, true);
    EXPECT_FALSE(selected(w.masses[a].status));
    // Nothing there: nothing changes and nothing needs drawing.
    EXPECT_EQ(act_select_at(w, 500, 400, false).flags, AR_NONE);
    EXPECT_TRUE(selected(w.springs[s].status));
    act_unselect_all(w);
    EXPECT_FALSE(selected(w.springs[s].status));
}

TEST_F(Actions, ADragMovesTheHeldSelectionAndAThrowGivesItTheVelocity)
{
    int a = add_mass(w, 100, 450).vel(5, 5), b = add_mass(w, 300, 450).vel(5, 5);
    sel_mass(w, a);
    act_drag_begin(w);
    EXPECT_NE(w.masses[a].status & S_TEMPFIXED, 0);
    EXPECT_EQ(w.masses[b].status & S_TEMPFIXED, 0);
    // Steps add up: x goes 100 + 10 - 3 = 107, and 20 down in the window takes the model's y from
    // 450 to 430.
    act_drag_by(w, 10, 20);  // right and down in the window
    act_drag_by(w, -3, 0);
    EXPECT_EQ(w.masses[a].x, 107.0);
    EXPECT_EQ(w.masses[a].y, 430.0);
    EXPECT_EQ(w.masses[b].x, 300.0);
    // The throw velocity is in window directions as well, so 30 downward becomes -30 in the model.
    // It replaces the old velocity of 5 and goes only to the dragged mass.
    act_drag_end(w, true, 40, 30);
    EXPECT_EQ(w.masses[a].status & S_FIXED, 0);
    EXPECT_EQ(w.masses[a].vx, 40.0);
    EXPECT_EQ(w.masses[a].vy, -30.0);
    EXPECT_EQ(w.masses[b].vx, 5.0);
    // The whole drag was one undo step.
    EXPECT_EQ(history_undo_count(w), 1);
    ASSERT_TRUE(history_undo(w));
    // Undo returns to the place before the first move, not to 110 between the two.
    EXPECT_EQ(w.masses[a].x, 100.0);
}

TEST_F(Actions, ADragThatIsNotThrownKeepsTheVelocityAndAFixedMassStaysFixed)
{
    int a = add_mass(w, 100, 450).vel(5, 6).fixed();
    sel_mass(w, a);
    act_drag_begin(w);
    act_drag_by(w, 1, 1);
    // A velocity is passed although nothing is thrown, to show that it is ignored. Ending the drag
    // must clear the temporary hold without clearing the lasting S_FIXED.
    act_drag_end(w, false, 40, 30);
    EXPECT_EQ(w.masses[a].vx, 5.0);
    EXPECT_EQ(w.masses[a].vy, 6.0);
    EXPECT_NE(w.masses[a].status & S_FIXED, 0);
    EXPECT_EQ(w.masses[a].status & S_TEMPFIXED, 0);
}

// --- the command keys ---------------------------------------------------

TEST_F(Actions, EachCommandKeyHasItsCommandAndOtherKeysNone)
{
    // The code is an int, so the table can include 0 and a negative value. Case matters: 'Q' quits
    // while 'q' has no command.
    struct Case {
        int code;
        key_command want;
    };
    const Case cases[] = {
        {'Q', KC_QUIT},        {KEY_DELETE, KC_DELETE}, {12, KC_REFRESH},
        {26, KC_UNDO},         {25, KC_REDO},           {' ', KC_RUN_TOGGLE},
        {'.', KC_SINGLE_STEP}, {'+', KC_FASTER},        {'=', KC_FASTER},
        {'-', KC_SLOWER},      {'*', KC_UNPACED},       {'?', KC_HELP},
        {18, KC_RECOVER},      {'q', KC_NONE},          {'z', KC_NONE},
        {'a', KC_NONE},        {'#', KC_HASH},          {0, KC_NONE},
        {-2, KC_NONE},         {127, KC_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(command_key(c.code), c.want) << c.code;
}

TEST_F(Actions, UndoAndRedoReplaceTheWholeRecordOrAreRefused)
{
    EXPECT_EQ(act_undo(w).flags, AR_REFUSED);
    EXPECT_EQ(act_redo(w).flags, AR_REFUSED);
    // Unlike a restore without a snapshot, a refused undo carries no message.
    EXPECT_EQ(act_undo(w).message, nullptr);
    act_place_mass(w, 100, 100);
    // This change is written directly and makes no step of its own. The next placement records the
    // state it finds, so undoing it leaves one mass and the viscosity at 1.5.
    w.params.cur_visc = 1.5;
    act_place_mass(w, 200, 100);
    action_result r = act_undo(w);
    EXPECT_EQ(r.flags, AR_ALL);
    EXPECT_EQ(live_masses(w), 1);
    EXPECT_EQ(w.params.cur_visc, 1.5);
    EXPECT_EQ(act_undo(w).flags, AR_ALL);
    EXPECT_EQ(live_masses(w), 0);
    EXPECT_EQ(act_undo(w).flags, AR_REFUSED);
    // Two undone placements can be redone one by one; a third redo is refused and must leave both
    // masses in place.
    EXPECT_EQ(act_redo(w).flags, AR_ALL);
    EXPECT_EQ(act_redo(w).flags, AR_ALL);
    EXPECT_EQ(live_masses(w), 2);
    EXPECT_EQ(act_redo(w).flags, AR_REFUSED);
    EXPECT_EQ(live_masses(w), 2);
}

}  // namespace
