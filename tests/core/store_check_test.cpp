// The store's invariants: a sound store passes, and each planted fault is
// found and named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/history.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/store_check.h"
#include "world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

// Masses 1, 2, 3; spring a joins 1 and 2, spring b joins 2 and 3.
struct triangle {
    int m1, m2, m3, a, b;
};

triangle build()
{
    qmtest::fresh_world();
    triangle t{};
    t.m1 = add_mass(100, 100);
    t.m2 = add_mass(200, 100);
    t.m3 = add_mass(300, 100);
    t.a = add_spring(t.m1, t.m2);
    t.b = add_spring(t.m2, t.m3);
    return t;
}

// Removes spring s from the list of mass m, as a faulty edit would.
void unlist(int m, int s)
{
    mass &ms = masses[m];
    for (int k = 0; k < ms.num_pars; k++)
        if (ms.pars[k] == s) {
            ms.pars[k] = ms.pars[--ms.num_pars];
            return;
        }
}

TEST(StoreCheck, ASoundStorePasses)
{
    triangle t = build();
    EXPECT_EQ(store_check(), "");
    delete_mass(t.m3);
    EXPECT_EQ(store_check(), "");
    // A pull in progress: the rubber band is alive, to a live mass.
    attach_fake_spring(t.m1);
    EXPECT_EQ(store_check(), "");
    delete_all();
    init_objects();
    EXPECT_EQ(store_check(), "");
}

struct fault_case {
    const char *name;
    std::function<void(const triangle &)> plant;
    const char *found;  // the description store_check gives
};

const fault_case k_faults[] = {
    {"SpringToADeletedMass", [](const triangle &t) { masses[t.m3].status = 0; },
     "spring 2 joins mass 3, which is not live"},
    {"SpringEndOutsideTheTable", [](const triangle &t) { springs[t.b].m2 = num_mass; },
     "spring 2 joins mass 4, which is not live"},
    {"SpringMissingFromAList", [](const triangle &t) { unlist(t.m2, t.a); },
     "spring 1 is not listed once by each of its ends"},
    {"SpringListedTwice", [](const triangle &t) { add_massparent(t.m1, t.a); },
     "spring 1 is not listed once by each of its ends"},
    {"ListNamesASpringThatEndsElsewhere", [](const triangle &t) { add_massparent(t.m1, t.b); },
     "mass 1 lists spring 2, which does not end at it"},
    {"ListNamesNoSlot", [](const triangle &t) { masses[t.m1].pars[0] = num_spring + 5; },
     "mass 1 lists spring 8, which is not a slot"},
    {"ListLongerThanItsBlock",
     [](const triangle &t) { masses[t.m2].num_pars = masses[t.m2].pars_alloc + 1; },
     "the spring list of mass 2 is longer than its block"},
    {"CentreOutsideTheTable", [](const triangle &) { mst.center_id = num_mass; },
     "the centre 4 is not a slot"},
    {"RubberBandToADeletedMass",
     [](const triangle &t) {
         attach_fake_spring(t.m3);
         masses[t.m3].status = 0;
     },
     "the rubber band pulls at mass 3, which is not live"},
    {"RubberBandMassAlive", [](const triangle &) { masses[fake_mass].status |= S_ALIVE; },
     "the rubber-band mass is not fixed and dead"},
    {"MoreSlotsThanTheTableHolds", [](const triangle &) { num_spring = num_spring_alloc + 1; },
     "more slots than the tables hold"},
};

class StoreFault : public ::testing::TestWithParam<fault_case> {
protected:
    void TearDown() override
    {
        // Whatever was planted, the tables are freed as they were made.
        if (num_spring > num_spring_alloc)
            num_spring = num_spring_alloc;
        for (int m = 0; m < num_mass; m++)
            if (masses[m].num_pars > masses[m].pars_alloc)
                masses[m].num_pars = masses[m].pars_alloc;
        delete_all();
    }
};

TEST_P(StoreFault, IsFoundAndNamed)
{
    triangle t = build();
    ASSERT_EQ(store_check(), "");
    GetParam().plant(t);
    EXPECT_EQ(store_check(), GetParam().found);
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
    build();
    EXPECT_DEATH(delete_mass(num_mass), "broken rule: m >= 0 && m < num_mass");
    EXPECT_DEATH(add_massparent(num_mass, 1), "broken rule");
}

TEST(StoreCheckDeath, ABrokenStoreStopsTheNextAction)
{
    triangle t = build();
    masses[t.m3].status = 0;
    EXPECT_DEATH(history_record(), "broken rule: spring 2 joins mass 3, which is not live");
}
#endif

}  // namespace
