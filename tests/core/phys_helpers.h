// Shared by the physics tests: an empty store with the built-in parameters
// and a force switched on; masses and springs come from world.h.
#ifndef QM_TEST_PHYS_HELPERS_H
#define QM_TEST_PHYS_HELPERS_H

#include <gtest/gtest.h>

#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "world.h"

namespace phys_test {

// mst is constant-initialised with the built-in defaults, so this copy taken
// during dynamic initialisation holds them.
inline const sim_state &defaults()
{
    static const sim_state d = mst;
    return d;
}

inline void fresh_world()
{
    if (masses)
        delete_all();
    mst = defaults();
    init_objects();
    draw_wid = 642;
    draw_ht = 550;
}

using qmtest::add_mass;
using qmtest::add_spring;

inline void force_on(int f, double v1, double v2)
{
    mst.bf_mode[f] = 4 + f;
    mst.cur_grav_val[f] = v1;
    mst.cur_misc_val[f] = v2;
}

class World : public ::testing::Test {
protected:
    void SetUp() override { fresh_world(); }
    void TearDown() override { delete_all(); }
};

}  // namespace phys_test

#endif
