// Shared by the physics tests: a world with the built-in parameters and a
// force switched on; masses and springs come from builder.h.
#ifndef QM_TEST_PHYS_HELPERS_H
#define QM_TEST_PHYS_HELPERS_H

#include <gtest/gtest.h>

#include "builder.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace phys_test {

using qmtest::add_mass;
using qmtest::add_spring;

inline void force_on(World &w, int f, double v1, double v2)
{
    w.params.force_on[f] = 1;
    w.params.cur_grav_val[f] = v1;
    w.params.cur_misc_val[f] = v2;
}

// Each test's world: the built-in parameters, an empty store and the
// default 642 × 550 drawing area.
class PhysTest : public ::testing::Test {
protected:
    World w;
};

}  // namespace phys_test

#endif
