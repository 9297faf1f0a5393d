// The step's index of each mass's springs is built again when springs are
// given other ends, however that happens, and only then: a load or an undo
// that leaves as many masses and springs as there were, but joins other
// masses, must not step with the old index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder.h"
#include "core/file.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/world.h"
#include "single_threaded.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

// Three masses and one spring from the first to the second or the third:
// the same counts either way.
void build(World &w, int far_end)
{
    int m[3];
    m[0] = add_mass(w, 200, 200);
    m[1] = add_mass(w, 260, 200);
    m[2] = add_mass(w, 200, 280);
    add_spring(w, m[0], m[far_end]).k(5.0, 0.5).rest(20.0);
}

void steps(World &w, int n)
{
    for (int i = 0; i < n; i++)
        animate_obj(w);
}

bool same_states(const World &a, const World &b)
{
    if (a.num_mass != b.num_mass)
        return false;
    return std::memcmp(a.masses.st, b.masses.st, sizeof(mass_state) * (size_t)a.num_mass) == 0;
}

class StepIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        World x, y;
        build(x, 1);
        build(y, 2);
        to_second_ = ::testing::TempDir() + "step_index_second.qmf";
        to_third_ = ::testing::TempDir() + "step_index_third.qmf";
        ASSERT_EQ(save_file(x, to_second_.c_str()), FS_OK);
        ASSERT_EQ(save_file(y, to_third_.c_str()), FS_OK);
        // What the structure joined to the third mass does when it is all
        // the world ever held.
        ASSERT_EQ(load_file(alone_, to_third_.c_str(), false), FS_OK);
        steps(alone_, 40);
    }
    std::string to_second_, to_third_;
    World alone_;
};

TEST_F(StepIndex, ALoadWithTheSameCountsStepsTheNewSprings)
{
    World w;
    ASSERT_EQ(load_file(w, to_second_.c_str(), false), FS_OK);
    steps(w, 5);
    ASSERT_EQ(load_file(w, to_third_.c_str(), false), FS_OK);
    ASSERT_EQ(w.num_spring, alone_.num_spring);
    steps(w, 40);
    EXPECT_TRUE(same_states(w, alone_));
}

TEST_F(StepIndex, AnUndoToOtherEndsStepsThem)
{
    World w;
    ASSERT_EQ(load_file(w, to_third_.c_str(), false), FS_OK);
    ASSERT_TRUE(history_record(w));
    ASSERT_EQ(load_file(w, to_second_.c_str(), false), FS_OK);
    steps(w, 5);
    ASSERT_TRUE(history_undo(w));
    steps(w, 40);
    EXPECT_TRUE(same_states(w, alone_));
}

TEST_F(StepIndex, EndsWrittenByHandAndSaidAreStepped)
{
    World w;
    ASSERT_EQ(load_file(w, to_second_.c_str(), false), FS_OK);
    steps(w, 5);
    ASSERT_EQ(load_file(w, to_second_.c_str(), false), FS_OK);  // back to the start
    const int k = w.num_spring - 1, from = w.springs[k].m2, to = w.num_mass - 1;
    del_massparent(w, from, k);
    w.springs[k].m2 = to;
    add_massparent(w, to, k);
    store_links_changed(w);
    steps(w, 40);
    EXPECT_TRUE(same_states(w, alone_));
}

// After a reset the store is built up again to the same counts, the spring
// now to the third mass.
TEST_F(StepIndex, AResetThenTheSameCountsBuiltAgainAreStepped)
{
    World w;
    build(w, 1);
    steps(w, 5);
    delete_all(w);
    init_objects(w);
    build(w, 2);
    World fresh;
    build(fresh, 2);
    steps(w, 40);
    steps(fresh, 40);
    EXPECT_TRUE(same_states(w, fresh));
}

// The rubber band's spring keeps its slot while it is drawn from one mass
// to another: the step follows it to the mass it is attached to now.
TEST_F(StepIndex, TheBandsSpringPullsTheMassItIsAttachedToNow)
{
    World w, fresh;
    ASSERT_EQ(load_file(w, to_second_.c_str(), false), FS_OK);
    ASSERT_EQ(load_file(fresh, to_second_.c_str(), false), FS_OK);
    const std::vector<mass> start = qmtest::copy_masses(w);
    move_band_mass(w, 150, 150);
    attach_band_spring(w, 2);
    steps(w, 1);
    qmtest::put_masses(w, start);
    move_band_mass(w, 150, 150);
    attach_band_spring(w, 3);
    move_band_mass(fresh, 150, 150);
    attach_band_spring(fresh, 3);
    steps(w, 40);
    steps(fresh, 40);
    EXPECT_TRUE(same_states(w, fresh));
}

#ifdef QM_CHECKS
// The checked builds stop at the step after ends changed without saying so.
TEST_F(StepIndex, EndsWrittenByHandWithoutSayingSoStopTheCheckedBuild)
{
    qmtest::single_threaded guard;
    World w;
    ASSERT_EQ(load_file(w, to_second_.c_str(), false), FS_OK);
    steps(w, 1);
    const int k = w.num_spring - 1, from = w.springs[k].m2, to = w.num_mass - 1;
    del_massparent(w, from, k);
    w.springs[k].m2 = to;
    add_massparent(w, to, k);
    EXPECT_DEATH(steps(w, 1), "broken rule: index_matches");
}
#endif

}  // namespace
