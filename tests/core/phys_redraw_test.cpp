// The redraw clock of animate_obj, which each world's step keeps, from a
// new world's initial values: its counters are never reset.
#include "phys_helpers.h"

using namespace phys_test;

TEST(RedrawReports, EveryFiftiethOfTimeOrEveryNinthCall)
{
    World w;
    add_mass(w, 300, 300);
    w.params.cur_dt = 0.001;
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(animate_obj(w)) << "call " << i + 1;
    EXPECT_TRUE(animate_obj(w)) << "ninth call";
    EXPECT_FALSE(animate_obj(w)) << "the count starts again";

    // Long steps: only 0.05 is taken off per report, so each call of 0.2
    // reports and leaves 0.15 more on the clock.
    w.params.cur_dt = 0.2;
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(animate_obj(w)) << "long call " << i + 1;

    // 0.01 + 10·0.15 = 1.51 is left: calls that take no time report 30 times
    // while it lasts, then fall back to every ninth call.
    w.params.cur_dt = 0.0;
    for (int i = 0; i < 30; i++)
        EXPECT_TRUE(animate_obj(w)) << "surplus report " << i + 1;
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(animate_obj(w)) << "quiet call " << i + 1;
    EXPECT_TRUE(animate_obj(w));
}
