// Ending the program: the panel's "Quit" and the capital Q key.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "e2e_session.h"

using namespace e2e;

namespace {

struct Ending {
    const char *name;
    bool by_key;  // capital Q typed over the drawing area
    int status;
};

class ExitTest : public SessionTestWithParam<Ending> {};

TEST_P(ExitTest, EndsWithItsStatus)
{
    // Lower-case q is no command: the program must still answer afterwards.
    d.move(dw, 100, 100);
    d.type("q");
    ASSERT_TRUE(d.barrier());
    ASSERT_TRUE(s.prog->running());

    if (GetParam().by_key)
        d.type("Q");
    else
        d.click_panel(panel::quit);
    int status = -1;
    ASSERT_TRUE(s.prog->wait_exit(5000, &status)) << "the program did not end";
    EXPECT_EQ(status, GetParam().status);
    EXPECT_FALSE(has_runtime_report(s.prog->stderr_text())) << s.prog->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Endings, ExitTest,
                         ::testing::Values(Ending{"QuitButton", false, 0},
                                           Ending{"CapitalQ", true, 255}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
