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

namespace qmtest {

class display_server_env : public ::testing::Environment {
public:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            close(fds[0]);
            int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd >= 0)
                dup2(null_fd, 2);
            // -displayfd: the server picks a free display and writes its number.
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string num;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            num += c;
        close(fds[0]);
        ASSERT_FALSE(num.empty()) << "Xvfb did not start (scripts/setup installs it)";
        setenv("DISPLAY", (":" + num).c_str(), 1);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

inline const bool display_server_registered =
    (::testing::AddGlobalTestEnvironment(new display_server_env), true);

}  // namespace qmtest

#endif
