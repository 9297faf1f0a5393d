// A private Xvfb server for one test process, so that no other test's
// windows can cover ours while we read pixels back or look for our window by
// name.  Including this header registers it; DISPLAY points at it from the
// start of the first test to the end of the process.
#ifndef QM_TEST_DISPLAY_SERVER_H
#define QM_TEST_DISPLAY_SERVER_H

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qmtest {

// Starts Xvfb with one screen of the given size and depth and the extra
// arguments; -displayfd lets the server pick a free display.  Returns its
// process id and puts ":N" into display, or -1.
inline pid_t start_private_xvfb(const char *screen, const std::vector<std::string> &extra,
                                std::string &display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0)
            dup2(null_fd, 2);
        std::string fd = std::to_string(fds[1]);
        std::vector<const char *> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                                          screen, "-nolisten", "tcp", "-noreset"};
        for (const std::string &a : extra)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execvp("Xvfb", const_cast<char **>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        num += c;
    close(fds[0]);
    if (num.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + num;
    return pid;
}

inline void stop_private_xvfb(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

class display_server_env : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string display;
        pid_ = start_private_xvfb("1280x1024x24", {}, display);
        ASSERT_GT(pid_, 0) << "Xvfb did not start (scripts/setup installs it)";
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override { stop_private_xvfb(pid_); }

private:
    pid_t pid_ = -1;
};

inline const bool display_server_registered =
    (::testing::AddGlobalTestEnvironment(new display_server_env), true);

}  // namespace qmtest

#endif
