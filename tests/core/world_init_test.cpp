// The start-up every front end makes: the parameters it keeps, the drawing
// area, the empty store, and starting over.
#include <gtest/gtest.h>

#include <cstring>

#include "builder.h"
#include "core/actions.h"
#include "core/history.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "core/world_init.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;
using qmtest::live_masses;
using qmtest::live_springs;

bool same(const sim_state &a, const sim_state &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A new world's parameters are the built-in defaults.
TEST(WorldInit, KeepsTheBuiltInDefaultsForSaveStateAndReset)
{
    World w;
    world_init(w, 300, 200);
    EXPECT_TRUE(same(w.saved_params, w.params));
    EXPECT_TRUE(same(default_params, w.params));
    // A few of the built-in values, so that a start-up that changed them shows.
    EXPECT_EQ(w.params.cur_dt, 0.025);
    EXPECT_EQ(w.params.cur_mass, 1.0);
    EXPECT_EQ(w.params.show_spring, 1);
    EXPECT_EQ(w.params.center_id, -1);
    for (int f = 0; f < BF_NUM; f++)
        EXPECT_EQ(w.params.force_on[f], 0) << f;
    EXPECT_EQ(w.draw_wid, 300);
    EXPECT_EQ(w.draw_ht, 200);
}

TEST(WorldInit, LeavesOnlyTheRubberBandPair)
{
    World w;
    world_init(w, DEFAULT_DRAW_WID, DEFAULT_DRAW_HT);
    EXPECT_EQ(w.num_mass, 1);
    EXPECT_EQ(w.num_spring, 1);
    EXPECT_EQ(w.band_mass, 0);
    EXPECT_EQ(w.band_spring, 0);
    EXPECT_EQ(live_masses(w), 0);
    EXPECT_EQ(live_springs(w), 0);
    EXPECT_EQ(history_undo_count(w), 0);
    EXPECT_EQ(w.simulated_time, 0.0);
}

TEST(WorldInit, StartingOverEmptiesTheStoreAndTheHistory)
{
    World w;
    world_init(w, DEFAULT_DRAW_WID, DEFAULT_DRAW_HT);
    int a = add_mass(w, 100, 100);
    int b = add_mass(w, 200, 100);
    add_spring(w, a, b);
    ASSERT_TRUE(history_record(w));
    w.simulated_time = 3.0;
    w.params.cur_visc = 2.0;

    world_init(w, 640, 480);
    EXPECT_EQ(live_masses(w), 0);
    EXPECT_EQ(live_springs(w), 0);
    EXPECT_EQ(history_undo_count(w), 0);
    EXPECT_EQ(w.simulated_time, 0.0);
    EXPECT_EQ(w.draw_wid, 640);
    EXPECT_EQ(w.draw_ht, 480);
    // The parameters as they were are what Save State now keeps; Reset
    // still returns to the built-in defaults.
    EXPECT_EQ(w.saved_params.cur_visc, 2.0);
    EXPECT_EQ(w.params.cur_visc, 2.0);
    w.params.cur_visc = 5.0;
    act_reset(w);
    EXPECT_TRUE(same(w.params, default_params));
}

}  // namespace
