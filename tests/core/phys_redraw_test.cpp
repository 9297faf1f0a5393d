// The redraw clock of animate_obj.  Its two counters are statics that live
// for the whole process and are never reset, so this file holds one test
// that starts from their initial values.
#include "phys_helpers.h"

using namespace phys_test;

TEST(RedrawReports, EveryFiftiethOfTimeOrEveryNinthCall)
{
    fresh_world();
    add_mass(300, 300);
    mst.cur_dt = 0.001;
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(animate_obj()) << "call " << i + 1;
    EXPECT_TRUE(animate_obj()) << "ninth call";
    EXPECT_FALSE(animate_obj()) << "the count starts again";

    // Long steps: only 0.05 is taken off per report, so each call of 0.2
    // reports and leaves 0.15 more on the clock.
    mst.cur_dt = 0.2;
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(animate_obj()) << "long call " << i + 1;

    // 0.01 + 10·0.15 = 1.51 is left: calls that take no time report 30 times
    // while it lasts, then fall back to every ninth call.
    mst.cur_dt = 0.0;
    for (int i = 0; i < 30; i++)
        EXPECT_TRUE(animate_obj()) << "surplus report " << i + 1;
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(animate_obj()) << "quiet call " << i + 1;
    EXPECT_TRUE(animate_obj());
    delete_all();
}
