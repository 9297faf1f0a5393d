// The start-up every front end makes: the parameters it keeps, the drawing
// area, the empty store, and starting over.
#include <gtest/gtest.h>

#include <cstring>

#include "core/actions.h"
#include "core/history.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world_init.h"
#include "world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;
using qmtest::live_masses;
using qmtest::live_springs;

bool same(const sim_state &a, const sim_state &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs first in its own process: nothing else has touched the parameters.
TEST(WorldInit, KeepsTheBuiltInDefaultsForSaveStateAndReset)
{
    world_init(300, 200);
    EXPECT_TRUE(same(sst, mst));
    EXPECT_TRUE(same(initst, mst));
    // A few of the built-in values, so that a start-up that changed them shows.
    EXPECT_EQ(mst.cur_dt, 0.025);
    EXPECT_EQ(mst.cur_mass, 1.0);
    EXPECT_EQ(mst.show_spring, 1);
    EXPECT_EQ(mst.center_id, -1);
    for (int f = 0; f < BF_NUM; f++)
        EXPECT_EQ(mst.bf_mode[f], -1) << f;
    EXPECT_EQ(draw_wid, 300);
    EXPECT_EQ(draw_ht, 200);
}

TEST(WorldInit, LeavesOnlyTheRubberBandPair)
{
    world_init(DEFAULT_DRAW_WID, DEFAULT_DRAW_HT);
    EXPECT_EQ(num_mass, 1);
    EXPECT_EQ(num_spring, 1);
    EXPECT_EQ(fake_mass, 0);
    EXPECT_EQ(fake_spring, 0);
    EXPECT_EQ(live_masses(), 0);
    EXPECT_EQ(live_springs(), 0);
    EXPECT_EQ(history_undo_count(), 0);
    EXPECT_EQ(simulated_time, 0.0);
}

TEST(WorldInit, StartingOverEmptiesTheStoreAndTheHistory)
{
    world_init(DEFAULT_DRAW_WID, DEFAULT_DRAW_HT);
    int a = add_mass(100, 100);
    int b = add_mass(200, 100);
    add_spring(a, b);
    ASSERT_TRUE(history_record());
    simulated_time = 3.0;
    mst.cur_visc = 2.0;

    world_init(640, 480);
    EXPECT_EQ(live_masses(), 0);
    EXPECT_EQ(live_springs(), 0);
    EXPECT_EQ(history_undo_count(), 0);
    EXPECT_EQ(simulated_time, 0.0);
    EXPECT_EQ(draw_wid, 640);
    EXPECT_EQ(draw_ht, 480);
    // The parameters as they were are what Save State and Reset now keep.
    EXPECT_EQ(sst.cur_visc, 2.0);
    mst.cur_visc = 5.0;
    act_reset();
    EXPECT_EQ(mst.cur_visc, 2.0);
}

}  // namespace
