/*
 * Checks that a fresh store hands out mass index 1 first.
 */
#include <gtest/gtest.h>

#include "obj.h"
#include "quivermesh.h"

TEST(Store, StartsWithRubberBandPair)
{
    init_objects();
    EXPECT_EQ(num_mass, 1);
    EXPECT_EQ(num_spring, 1);
    EXPECT_EQ(create_mass(), 1);
    delete_all();
}
