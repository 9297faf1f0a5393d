// What every session promises the tests: the program runs in a folder of
// its own, with its own home, state and data folders, and no QUIVERMESH_*
// setting from whoever runs the tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "e2e_session.h"
#include "text_file.h"

using namespace e2e;

namespace {

class SessionEnvironment : public SessionTest {
protected:
    void SetUp() override
    {
        setenv("QUIVERMESH_PROBE", "from the test runner", 1);
        SessionTest::SetUp();
        unsetenv("QUIVERMESH_PROBE");
    }
};

// The NUL-separated NAME=value list the kernel keeps for a process.
std::map<std::string, std::string> environment_of(pid_t pid)
{
    std::string text = qmtest::read_text("/proc/" + std::to_string(pid) + "/environ");
    std::map<std::string, std::string> env;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(at, end - at);
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        at = end + 1;
    }
    return env;
}

TEST_F(SessionEnvironment, ProgramHasFoldersOfItsOwnAndNoInheritedSettings)
{
    std::map<std::string, std::string> env = environment_of(s.prog->pid());
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env["HOME"], s.scratch.file("home"));
    EXPECT_EQ(env["XDG_STATE_HOME"], s.scratch.file("state"));
    EXPECT_EQ(env["QUIVERMESHDIR"], s.scratch.path() + "/");
    EXPECT_EQ(env["DISPLAY"], s.server.display());
    for (const auto &e : env)
        EXPECT_NE(e.first.rfind("QUIVERMESH_", 0), 0u) << e.first << " reached the program";

    std::string cwd(4096, '\0');
    ssize_t n =
        readlink(("/proc/" + std::to_string(s.prog->pid()) + "/cwd").c_str(), &cwd[0], cwd.size());
    ASSERT_GT(n, 0);
    cwd.resize((size_t)n);
    EXPECT_EQ(cwd, s.scratch.path());

    EXPECT_TRUE(s.quits_cleanly());
}

// Two sessions at once share no folder and no server.
TEST(Sessions, TwoAtOnceShareNothing)
{
    Session a, b;
    ASSERT_EQ(a.start(), "");
    ASSERT_EQ(b.start(), "");
    EXPECT_NE(a.scratch.path(), b.scratch.path());
    EXPECT_NE(a.server.display(), b.server.display());
    EXPECT_TRUE(a.quits_cleanly());
    EXPECT_TRUE(b.quits_cleanly());
}

}  // namespace
