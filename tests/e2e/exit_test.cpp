// Ending the program: the panel's "Quit" and the capital Q key.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "session.h"

using namespace e2e;

namespace {

struct Ending {
    const char *name;
    bool by_key;     // capital Q typed over the drawing area
    int status;
};

class ExitTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ExitTest, EndsWithItsStatus)
{
    XServer server;
    ASSERT_TRUE(server.ok());
    Scratch scratch;
    Program prog(server, scratch);
    Driver drv(server);
    ASSERT_TRUE(drv.connected());
    ASSERT_TRUE(drv.has_xtest());
    ASSERT_TRUE(drv.attach()) << prog.stderr_text();

    // Lower-case q is no command: the program must still answer afterwards.
    drv.move(drv.drawing(), 100, 100);
    drv.type("q");
    ASSERT_TRUE(drv.barrier());
    ASSERT_TRUE(prog.running());

    if (GetParam().by_key)
        drv.type("Q");
    else
        drv.click_panel(panel::quit);
    int status = -1;
    ASSERT_TRUE(prog.wait_exit(5000, &status)) << "the program did not end";
    EXPECT_EQ(status, GetParam().status);
    EXPECT_FALSE(has_runtime_report(prog.stderr_text())) << prog.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Endings, ExitTest,
                         ::testing::Values(Ending{"QuitButton", false, 0},
                                           Ending{"CapitalQ", true, 255}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
