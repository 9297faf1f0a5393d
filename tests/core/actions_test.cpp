// The model side of the panel's commands and the editing gestures: what each
// changes in the store and the record, whether it leaves an undo step, and
// what it tells the front end to redraw or report.
#include <gtest/gtest.h>

#include <cstring>

#include "core/actions.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;
using qmtest::live_masses;
using qmtest::live_springs;

const sim_state k_defaults = mst;

class Actions : public ::testing::Test {
protected:
    void SetUp() override
    {
        delete_all();
        mst = k_defaults;
        sst = k_defaults;
        init_objects();
        draw_wid = 642;
        draw_ht = 550;
        simulated_time = 0.0;
        history_clear();
    }
    void TearDown() override
    {
        history_clear();
        delete_all();
    }

    static void sel_mass(int m) { masses[m].status |= S_SELECTED; }
    static void sel_spring(int s) { springs[s].status |= S_SELECTED; }
    static bool selected(int status) { return (status & S_SELECTED) != 0; }
};

// --- the command buttons ----------------------------------------------------

TEST_F(Actions, RestoreWithoutASnapshotIsRefusedAndKeepsTheStore)
{
    // The snapshot outlives delete_all, so only a process that never saved
    // has none: this test comes first in the file.
    if (have_saved_state())
        GTEST_SKIP() << "a snapshot exists in this process";
    add_mass(100, 100);
    action_result r = act_restore_state();
    EXPECT_EQ(r.flags, AR_REFUSED);
    ASSERT_NE(r.message, nullptr);
    EXPECT_STREQ(r.message, "No saved state to restore");
    EXPECT_EQ(live_masses(), 1);
    EXPECT_EQ(history_undo_count(), 0);
}

TEST_F(Actions, EachButtonReportsWhatToRedrawAndWhetherItLeavesAnUndoStep)
{
    struct Case {
        const char *name;
        action_result (*act)();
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
        SetUp();
        int a = add_mass(100, 100), b = add_mass(200, 100);
        int s = add_spring(a, b).rest(30.0);
        sel_mass(a);
        sel_mass(b);
        sel_spring(s);
        action_result r = c.act();
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.message, nullptr);
        EXPECT_EQ(history_undo_count(), c.records ? 1 : 0);
    }
}

TEST_F(Actions, DeleteRemovesTheSelectionAndUndoBringsItBack)
{
    int a = add_mass(100, 100), b = add_mass(200, 100), c = add_mass(300, 100);
    add_spring(a, b);
    add_spring(b, c);
    sel_mass(b);
    act_delete();
    EXPECT_EQ(live_masses(), 2);
    EXPECT_EQ(live_springs(), 0);
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(live_masses(), 3);
    EXPECT_EQ(live_springs(), 2);
}

TEST_F(Actions, SelectAllSelectsEveryLiveObjectAndReportsItToThePanel)
{
    int a = add_mass(100, 100).weight(4.0), b = add_mass(200, 100).weight(4.0);
    int s = add_spring(a, b).k(7.0, 0.25);
    act_select_all();
    EXPECT_TRUE(selected(masses[a].status));
    EXPECT_TRUE(selected(masses[b].status));
    EXPECT_TRUE(selected(springs[s].status));
    // The selection's values become the panel's.
    EXPECT_EQ(mst.cur_mass, 4.0);
    EXPECT_EQ(mst.cur_ks, 7.0);
    EXPECT_EQ(mst.cur_kd, 0.25);
}

TEST_F(Actions, SetRestLengthMakesTheSelectedSpringsRestAtTheirLength)
{
    int a = add_mass(100, 100), b = add_mass(130, 140), c = add_mass(300, 100);
    int s = add_spring(a, b).rest(5.0), t = add_spring(b, c).rest(5.0);
    sel_spring(s);
    act_set_rest_length();
    EXPECT_DOUBLE_EQ(springs[s].restlen, 50.0);
    EXPECT_EQ(springs[t].restlen, 5.0);
}

TEST_F(Actions, SetCenterMakesTheOneSelectedMassTheCenter)
{
    add_mass(100, 100);
    int b = add_mass(200, 100);
    sel_mass(b);
    act_set_center();
    EXPECT_EQ(mst.center_id, b);
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(mst.center_id, -1);
}

TEST_F(Actions, DuplicateAddsACopyOfTheSelection)
{
    int a = add_mass(100, 100), b = add_mass(200, 100), c = add_mass(300, 100);
    sel_spring(add_spring(a, b));
    add_spring(b, c);
    sel_mass(a);
    sel_mass(b);
    act_duplicate();
    EXPECT_EQ(live_masses(), 5);
    EXPECT_EQ(live_springs(), 3);
}

TEST_F(Actions, RestoreBringsBackTheSavedStoreRecordAndTimeZero)
{
    int a = add_mass(100, 100);
    mst.cur_visc = 0.5;
    act_save_state();
    masses[a].x = 400;
    add_mass(50, 50);
    mst.cur_visc = 2.0;
    simulated_time = 12.5;
    action_result r = act_restore_state();
    EXPECT_EQ(r.flags, AR_ALL);
    EXPECT_EQ(live_masses(), 1);
    EXPECT_EQ(masses[a].x, 100.0);
    EXPECT_EQ(mst.cur_visc, 0.5);
    EXPECT_EQ(simulated_time, 0.0);
    // One undo step brings back what Restore replaced.
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(live_masses(), 2);
    EXPECT_EQ(mst.cur_visc, 2.0);
}

TEST_F(Actions, ResetEmptiesTheStoreAndBringsBackTheDefaults)
{
    add_mass(100, 100);
    mst.cur_visc = 3.0;
    mst.cur_mass = 9.0;
    simulated_time = 4.0;
    act_reset();
    EXPECT_EQ(live_masses(), 0);
    EXPECT_EQ(0, std::memcmp(&mst, &initst, sizeof mst));
    EXPECT_EQ(simulated_time, 0.0);
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(live_masses(), 1);
    EXPECT_EQ(mst.cur_visc, 3.0);
}

// --- values applied to the selection ----------------------------------------

TEST_F(Actions, ASliderValueGoesToTheSelectedObjectsOnly)
{
    int a = add_mass(100, 100), b = add_mass(200, 100);
    int s = add_spring(a, b), t = add_spring(b, a);
    sel_mass(a);
    sel_spring(s);
    mst.cur_mass = 25.0;
    mst.cur_rest = 0.25;
    mst.cur_ks = 6.0;
    mst.cur_kd = 0.125;
    struct Case {
        int sl;
        int flags;
    };
    const Case cases[] = {{SL_MASS, AR_DRAW},
                          {SL_ELAST, AR_NONE},
                          {SL_KSPRING, AR_NONE},
                          {SL_KDAMP, AR_NONE},
                          {SL_VISC, AR_NONE}};
    for (const Case &c : cases)
        EXPECT_EQ(act_slider(slider_limits[c.sl].id).flags, c.flags) << c.sl;
    EXPECT_EQ(masses[a].mass_val, 25.0);
    EXPECT_EQ(masses[a].radius, mass_radius(25.0));
    EXPECT_EQ(masses[a].elastic, 0.25);
    EXPECT_EQ(springs[s].ks, 6.0);
    EXPECT_EQ(springs[s].kd, 0.125);
    EXPECT_EQ(masses[b].mass_val, qmtest::start::weight);
    EXPECT_EQ(masses[b].radius, qmtest::start::radius);
    EXPECT_EQ(masses[b].elastic, qmtest::start::elastic);
    EXPECT_EQ(springs[t].ks, qmtest::start::ks);
    EXPECT_EQ(springs[t].kd, qmtest::start::kd);
}

TEST_F(Actions, FixedMassFixesOrFreesTheSelectionAndEndsADragHold)
{
    int a = add_mass(100, 100).status(S_TEMPFIXED), b = add_mass(200, 100);
    int c = add_mass(300, 100).fixed();
    sel_mass(a);
    sel_mass(b);
    mst.fix_mass = 1;
    EXPECT_EQ(act_fixed_mass().flags, AR_DRAW);
    EXPECT_EQ(masses[a].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    EXPECT_EQ(masses[b].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    mst.fix_mass = 0;
    act_fixed_mass();
    EXPECT_EQ(masses[a].status & S_FIXED, 0);
    EXPECT_EQ(masses[b].status & S_FIXED, 0);
    // Unselected masses keep their own.
    EXPECT_NE(masses[c].status & S_FIXED, 0);
}

}  // namespace
