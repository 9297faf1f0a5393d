// The X program: data directory, options, display, world, panel, then the
// event loop until the user quits; the work goes to the recovery file at
// every exit but a lack of memory.
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/filename_line.h"
#include "app/loop.h"
#include "app/panel.h"
#include "app/run.h"
#include "app/server_failure.h"
#include "app/strip.h"
#include "cli/options.h"
#include "core/file_actions.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

int main(int argc, char **argv)
{
    // A save into a pipe whose reader left fails with EPIPE and says so in
    // the strip; the program and its work go on.
    signal(SIGPIPE, SIG_IGN);
    data_directory(file_line.filename);

    settings s;
    switch (parse_options(argc, argv, s)) {
    case PARSE_OK: break;
    case PARSE_USAGE: usage();
    case PARSE_BAD_THICKNESS: fputs(thickness_message, stderr); return 255;
    }
    drawing.bboxing = s.bboxing;
    phys_set_threads(s.threads);

    open_display(s.display_name);
    xres.scale_k = choose_scale(s.scale, XGetDefault(xres.dpy, "Quivermesh", "scale"),
                                std::getenv("QUIVERMESH_SCALE"), screen_dpi());
    init_x(argc, argv, s.display_name, s.geometry, s.fg, s.bg, s.hl, s.spthick);
    // The world, over the drawing area as init_x measured it; it comes before
    // the panel, whose widgets are bound to its parameters.
    World world(xres.draw_wid, xres.draw_ht);
    world.spthick = s.spthick;
    set_app_world(&world);
    watch_server_failures();
    init_widgets(widget_notify);
    make_widgets();
    run_set_speed(s.speed);
    // A recovery file an earlier run left is loaded with -recover, else kept
    // for Ctrl-R; either way the strip says what became of it.
    show_result(act_recovery_start(world, s.recover));
    watch_signals();
    while (x_event())
        ;
    // The window goes first, so that Quit is answered at once.
    clean_up();
    recovery_write(world);
    // Ended by a signal: the status a shell would report for it.
    if (int sig = ending_signal())
        return 128 + sig;
    return 0;
}
