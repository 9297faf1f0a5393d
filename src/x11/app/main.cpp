// The X program: parameters, data directory, options, display, panel, store,
// then the event loop until the user quits.
#include <cstdio>

#include "app/draw.h"
#include "app/filename_line.h"
#include "app/loop.h"
#include "app/panel.h"
#include "cli/options.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "display/display.h"
#include "widget/widget.h"

int main(int argc, char **argv)
{
    sst = mst;
    initst = sst;
    data_directory(filename);

    settings s;
    switch (parse_options(argc, argv, s)) {
    case PARSE_OK: break;
    case PARSE_USAGE: usage();
    case PARSE_BAD_THICKNESS:
        fputs(thickness_message, stderr);
        return 255;
    }
    spthick = s.spthick;
    bboxing = s.bboxing;
    phys_set_threads(s.threads);

    init_x(argc, argv, s.display_name, s.geometry, s.fg, s.bg, s.hl);
    init_widgets(widget_notify);
    make_widgets();
    init_objects();
    watch_signals();
    while (x_event())
        ;
    clean_up();
    // Ended by a signal: the status a shell would report for it.
    if (int sig = ending_signal())
        return 128 + sig;
    return 0;
}
