// The built program as a user starts it: the failures at start-up with their
// exact messages and status 255, the geometry option, and a clean exit when
// the window manager closes the window.
#include "display_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the built program as a child process and judges it from outside, by its exit status, its
// standard error and its top-level window. start() forks and executes the binary with standard
// error on a pipe, and read_all() drains that pipe once the child has ended. The failure cases go
// through run(), which waits a limited time and returns status and text together. The geometry
// cases instead use start() directly, look for the window over an X connection of their own, and
// end the program with a window manager's close message.
const char *program() { return QM_BINARY_DIR "/quivermesh"; }

struct run_result {
    int status = -1;  // exit status, or -1 if it did not exit by itself
    std::string err;
};

// Returns the child's pid and hands the read end of its standard error to the caller, who must
// pass it to read_all() to have it closed. A failed pipe gives -1 and leaves err_fd unset.
pid_t start(const std::vector<std::string> &args, int *err_fd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The write end becomes descriptor 2 before both originals are closed; the duplicate stays
        // open across execv, so messages of the new program land in the pipe.
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        execv(program(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 cannot be mistaken for the expected 255.
        _exit(127);
    }
    // The parent must drop its own write end, or read_all() would never see end of file after the
    // child is gone.
    close(fds[1]);
    *err_fd = fds[0];
    return pid;
}

std::string read_all(int fd)
{
    std::string s;
    char buf[512];
    ssize_t n;
    // Collects until end of file (0) or an error (-1), so it blocks while a process still holds
    // the write end.
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    close(fd);
    return s;
}

run_result run(const std::vector<std::string> &args)
{
    run_result r;
    int fd;
    pid_t pid = start(args, &fd);
    if (pid < 0)
        return r;
    // Each failure case ends at once; one that starts instead is stopped.
    int status = 0;
    bool exited = false;
    // Polls up to 100 times with 20 ms between, about two seconds, so a program that starts
    // normally cannot hang the suite.
    for (int i = 0; i < 100 && !exited; i++) {
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited)
            usleep(20000);
    }
    if (!exited) {
        // The second waitpid reaps the killed child, which also guarantees that the read below
        // meets end of file.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    r.err = read_all(fd);
    // A child that was killed, here or by a signal of its own, keeps status -1 and so fails the
    // comparison with 255.
    if (exited && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    return r;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(program(), X_OK), 0) << "build the quivermesh target first";
        ASSERT_NE(getenv("DISPLAY"), nullptr);
    }
};

struct failure_case {
    const char *name;
    std::vector<std::string> args;
    std::string message;
};

// Takes the DISPLAY and binary checks from StartupTest, so a missing build is reported as such and
// not as a wrong message.
class StartupFailureTest : public StartupTest,
                           public ::testing::WithParamInterface<failure_case> {};

TEST_P(StartupFailureTest, ExactMessageAndStatus255)
{
    const failure_case &c = GetParam();
    // An exit status keeps only the low eight bits, so a program ending with -1 is seen here as
    // 255.
    run_result r = run(c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.message);
}

const std::string usage_message =
    "Usage: quivermesh [-d|display displayname] [-geometry geom] [-rv]\n"
    "                  [-bg color] [-fg color] [-hl color] [-st int] [-nbb]\n"
    "                  [-recover] [-speed s] [-scale k] [-threads n]\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, StartupFailureTest,
    ::testing::Values(
        failure_case{"no_server", {"-display", ":4097"}, "Could not open display\n"},
        failure_case{"bad_display_name", {"-d", "no such display"}, "Could not open display\n"},
        failure_case{"unknown_fg", {"-fg", "nosuchcolour"}, "Unknown color: nosuchcolour\n"},
        failure_case{
            "fg_before_bg", {"-bg", "nosuch2", "-fg", "nosuch1"}, "Unknown color: nosuch1\n"},
        failure_case{"unknown_bg", {"-bg", "#12"}, "Unknown color: #12\n"},
        failure_case{"unknown_hl", {"-hl", "blurple"}, "Unknown color: blurple\n"},
        failure_case{"rv_swaps_names", {"-rv", "-fg", "nosuch"}, "Unknown color: nosuch\n"},
        failure_case{"bad_option", {"-foo"}, usage_message},
        failure_case{"two_dashes", {"--display", ":0"}, usage_message},
        failure_case{"missing_value", {"-fg"}, usage_message},
        failure_case{
            "negative_thickness", {"-st", "-1"}, "String thickness value must be non-negative\n"}),
    [](const auto &p) { return std::string(p.param.name); });

// Finds the program's top-level window by its name.
Window find_window(Display *d, const char *name)
{
    // Only direct children of the root are searched, so the window must not have been reparented
    // into a frame by a window manager.
    Window root = DefaultRootWindow(d), parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &kids, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; i++) {
        char *wname = nullptr;
        // XFetchName allocates the name, which is freed whether or not it matches.
        if (XFetchName(d, kids[i], &wname) && wname) {
            if (strcmp(wname, name) == 0)
                found = kids[i];
            XFree(wname);
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

struct geometry_case {
    const char *geometry;
    int x, y;
    unsigned w, h;
};

class GeometryTest : public StartupTest, public ::testing::WithParamInterface<geometry_case> {};

TEST_P(GeometryTest, WindowGeometryAndCleanClose)
{
    const geometry_case &c = GetParam();
    std::vector<std::string> args;
    if (c.geometry)
        args = {"-geometry", c.geometry};
    int fd;
    pid_t pid = start(args, &fd);
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = 0;
    // The window appears some time after the fork, so the tree is asked again every 20 ms, for
    // about four seconds at most.
    for (int i = 0; i < 200 && !w; i++) {
        w = find_window(d, "Quivermesh");
        if (!w)
            usleep(20000);
    }
    ASSERT_NE(w, 0u) << "the window did not appear";
    Window root;
    int x, y;
    unsigned ww, wh, border, depth;
    XGetGeometry(d, w, &root, &x, &y, &ww, &wh, &border, &depth);
    EXPECT_EQ(ww, c.w);
    EXPECT_EQ(wh, c.h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);

    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    // The close request travels as a 32-bit-format message whose first data word is the
    // WM_DELETE_WINDOW atom.
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    // With an event mask of 0 the server sends the event to the client that created the window,
    // whatever that client selected.
    XSendEvent(d, w, False, 0, &ev);
    // The wait below makes no X calls, so without this flush the message could stay in the local
    // buffer and never be sent.
    XFlush(d);
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 200 && !exited; i++) {
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited)
            usleep(20000);
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(exited) << "the close message did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_all(fd), "");
    XCloseDisplay(d);
}

// A null geometry passes no option and expects the default 843 x 565. The 300x200 case expects 400
// x 565: both sides are raised to a minimum, while 900x700 is taken as given.
INSTANTIATE_TEST_SUITE_P(Geometry, GeometryTest,
                         ::testing::Values(geometry_case{nullptr, 0, 0, 843, 565},
                                           geometry_case{"+100+50", 100, 50, 843, 565},
                                           geometry_case{"300x200", 0, 0, 400, 565},
                                           geometry_case{"900x700+10+20", 10, 20, 900, 700}));

}  // namespace
