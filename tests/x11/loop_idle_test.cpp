// While the simulation is stopped the loop sleeps in select: a child process
// running the real loop uses next to no CPU over a second of idleness, and
// the window manager's close message ends it with status 0.
#include "display_support.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_world.h"
#include "app/loop.h"
#include "app/panel.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "display/display.h"
#include "proc_cpu.h"
#include "widget/widget.h"

namespace {

using qmtest::cpu_ticks;

[[noreturn]] void run_program(int report_fd)
{
    static char name[] = "quivermesh";
    static char *argv[] = {name, nullptr};
    init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
    // As main makes it: the world over the measured area, before the panel.
    World world(xres.draw_wid, xres.draw_ht);
    set_app_world(&world);
    init_widgets(widget_notify);
    make_widgets();
    run_set_speed(SPEED_UNPACED);
    unsigned long id = xres.main_win;
    if (write(report_fd, &id, sizeof id) != (ssize_t)sizeof id)
        _exit(3);
    close(report_fd);
    while (x_event())
        ;
    clean_up();
    _exit(0);
}

TEST(IdleLoop, BlocksWhileStoppedAndQuitsOnClose)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        run_program(fds[1]);
    }
    close(fds[1]);
    unsigned long id = 0;
    ASSERT_EQ(read(fds[0], &id, sizeof id), (ssize_t)sizeof id);
    close(fds[0]);

    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    usleep(300000);  // let it draw its first exposures
    long before = cpu_ticks(pid);
    sleep(1);
    long after = cpu_ticks(pid);
    ASSERT_GE(before, 0);
    long hz = sysconf(_SC_CLK_TCK);
    // A busy loop would use the whole second; blocking uses nothing.
    EXPECT_LE(after - before, hz / 20) << "CPU ticks over one idle second, " << hz << " a second";

    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = ClientMessage;
    ev.xclient.window = (Window)id;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSendEvent(d, (Window)id, False, 0, &ev);
    XFlush(d);

    int status = 0;
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        usleep(50000);
        if (i == 99) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the close message did not end the program";
        }
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    XCloseDisplay(d);
}

}  // namespace
