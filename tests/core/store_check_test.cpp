// The store's invariants: a sound store passes, and each planted fault is
// found and named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/store_check.h"
#include "core/world.h"
#include "single_threaded.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

// Masses 1, 2, 3; spring a joins 1 and 2, spring b joins 2 and 3.
struct triangle {
    int m1, m2, m3, a, b;
};

triangle build(World &w)
{
    triangle t{};
    t.m1 = add_mass(w, 100, 100);
    t.m2 = add_mass(w, 200, 100);
    t.m3 = add_mass(w, 300, 100);
    t.a = add_spring(w, t.m1, t.m2);
    t.b = add_spring(w, t.m2, t.m3);
    return t;
}

// Removes spring s from the list of mass m, as a faulty edit would.
void unlist(World &w, int m, int s)
{
    mass_ref ms = w.masses[m];
    for (int k = 0; k < ms.num_pars; k++)
        if (ms.pars[k] == s) {
            ms.pars[k] = ms.pars[--ms.num_pars];
            return;
        }
}

TEST(StoreCheck, ASoundStorePasses)
{
    World w;
    triangle t = build(w);
    EXPECT_EQ(store_check(w), "");
    delete_mass(w, t.m3);
    EXPECT_EQ(store_check(w), "");
    // A pull in progress: the rubber band is alive, to a live mass.
    attach_band_spring(w, t.m1);
    EXPECT_EQ(store_check(w), "");
    delete_all(w);
    init_objects(w);
    EXPECT_EQ(store_check(w), "");
}

struct fault_case {
    const char *name;
    std::function<void(World &, const triangle &)> plant;
    const char *found;  // the description store_check gives
};

const fault_case k_faults[] = {
    {"SpringToADeletedMass", [](World &w, const triangle &t) { w.masses[t.m3].status = 0; },
     "spring 2 joins mass 3, which is not live"},
    {"SpringFromADeletedMass", [](World &w, const triangle &t) { w.masses[t.m1].status = 0; },
     "spring 1 joins mass 1, which is not live"},
    {"SpringEndOutsideTheTable",
     [](World &w, const triangle &t) { w.springs[t.b].m2 = w.num_mass; },
     "spring 2 joins mass 4, which is not live"},
    {"SpringMissingFromAList", [](World &w, const triangle &t) { unlist(w, t.m2, t.a); },
     "spring 1 is not listed once by each of its ends"},
    {"SpringListedTwice", [](World &w, const triangle &t) { add_massparent(w, t.m1, t.a); },
     "spring 1 is not listed once by each of its ends"},
    {"ListNamesASpringThatEndsElsewhere",
     [](World &w, const triangle &t) { add_massparent(w, t.m1, t.b); },
     "mass 1 lists spring 2, which does not end at it"},
    {"ListNamesNoSlot",
     [](World &w, const triangle &t) { w.masses[t.m1].pars[0] = w.num_spring + 5; },
     "mass 1 lists spring 8, which is not a slot"},
    {"ListLongerThanItsBlock",
     [](World &w, const triangle &t) { w.masses[t.m2].num_pars = w.masses[t.m2].pars_alloc + 1; },
     "the spring list of mass 2 is longer than its block"},
    {"CentreOutsideTheTable", [](World &w, const triangle &) { w.params.center_id = w.num_mass; },
     "the centre 4 is not a slot"},
    {"RubberBandToADeletedMass",
     [](World &w, const triangle &t) {
         attach_band_spring(w, t.m3);
         w.masses[t.m3].status = 0;
     },
     "the rubber band pulls at mass 3, which is not live"},
    {"RubberBandMassAlive",
     [](World &w, const triangle &) { w.masses[w.band_mass].status |= S_ALIVE; },
     "the rubber-band mass is not fixed and dead"},
    {"MoreSlotsThanTheTableHolds",
     [](World &w, const triangle &) { w.num_spring = w.num_spring_alloc + 1; },
     "more slots than the tables hold"},
};

class StoreFault : public ::testing::TestWithParam<fault_case> {
protected:
    void TearDown() override
    {
        // Whatever was planted, the world frees its tables as they were made.
        if (w.num_spring > w.num_spring_alloc)
            w.num_spring = w.num_spring_alloc;
        for (int m = 0; m < w.num_mass; m++)
            if (w.masses[m].num_pars > w.masses[m].pars_alloc)
                w.masses[m].num_pars = w.masses[m].pars_alloc;
    }

    World w;
};

TEST_P(StoreFault, IsFoundAndNamed)
{
    triangle t = build(w);
    ASSERT_EQ(store_check(w), "");
    GetParam().plant(w, t);
    EXPECT_EQ(store_check(w), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Planted, StoreFault, ::testing::ValuesIn(k_faults),
                         [](const ::testing::TestParamInfo<fault_case> &i) {
                             return i.param.name;
                         });

#ifdef QM_CHECKS
// The checked builds stop at a store call given an index outside the tables,
// and at the first action after the store was broken.
TEST(StoreCheckDeath, AnIndexOutsideTheTableStops)
{
    qmtest::single_threaded guard;
    World w;
    build(w);
    EXPECT_DEATH(delete_mass(w, w.num_mass), "broken rule: m >= 0 && m < w.num_mass");
    EXPECT_DEATH(add_massparent(w, w.num_mass, 1), "broken rule");
}

TEST(StoreCheckDeath, ABrokenStoreStopsTheNextAction)
{
    qmtest::single_threaded guard;
    World w;
    triangle t = build(w);
    w.masses[t.m3].status = 0;
    EXPECT_DEATH(history_record(w), "broken rule: spring 2 joins mass 3, which is not live");
}
#endif

}  // namespace
