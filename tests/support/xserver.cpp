/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor
 * forks, the child execs the server, and the parent collects characters until a newline, end of
 * file or the deadline. display_ stays empty when nothing arrives, and ok() reports that. stop()
 * sends SIGTERM, falls back to SIGKILL and reaps the child, but only in the process that
 * constructed the object.
 */
#include "xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace qmtest {

// Xvfb writes its display number once it accepts connections; a server
// that says nothing in this time counts as not started.
static const int start_timeout_ms = 15000;
// How long SIGTERM gets before stop() turns to SIGKILL.
static const int stop_timeout_ms = 5000;

long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void sleep_ms(int ms)
{
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into ts, so an
    // interrupted sleep resumes rather than starts over.
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Reaps pid within timeout_ms; false when it is still running.
static bool reap(pid_t pid, int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    for (;;) {
        int raw;
        pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid || r < 0)
            return r == pid;
        if (now_ms() > end)
            return false;
        sleep_ms(10);
    }
}

xserver::xserver(const char *screen, const std::vector<std::string> &extra)
{
    owner_ = getpid();
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::string fd = std::to_string(fds[1]);
    std::vector<const char *> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                                      screen, "-nolisten",  "tcp",      "-noreset"};
    for (const std::string &a : extra)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        // Quiet the server's notes about display numbers in use.
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp("Xvfb", const_cast<char **>(argv.data()));
        _exit(127);
    }
    // With the parent's write end closed, a server that exits early shows up as end of file.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    std::string num;
    long end = now_ms() + start_timeout_ms;
    // Non-blocking reads let the loop check its deadline while the server is silent.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (now_ms() < end) {
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n == 1) {
            if (c == '\n')
                break;
            num += c;
        } else if (n == 0) {
            break;
        } else {
            sleep_ms(10);
        }
    }
    close(fds[0]);
    if (!num.empty())
        display_ = ":" + num;
}

xserver::~xserver() { stop(); }

void xserver::stop()
{
    if (pid_ > 0 && getpid() == owner_) {
        kill(pid_, SIGTERM);
        if (!reap(pid_, stop_timeout_ms)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A second stop(), such as the destructor's after an explicit call, then does nothing.
    pid_ = -1;
}

}  // namespace qmtest
