// Refresh cost of the benchmark grids on a real X server: the full refresh,
// the bounding-box refresh, and as the baseline the same batched requests
// issued straight to Xlib from arrays built once.  Every iteration waits for
// the server (XSync), so the figures include the server's drawing.  The
// 100 x 100 grid is the benchmark scene (20 pixels apart); the 316 x 316 one
// is the grid scripts/measure-responsiveness runs (running_grid.h, 3 pixels
// apart, in the drawing area that script gives the program).  Also the
// redraws per second of the real event loop running that grid unpaced on a
// given number of threads, and the CPU used by the stopped loop over one
// idle second.  Run it with bench/x11/xbench.sh, which starts Xvfb.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../grid_scene.h"
#include "../running_grid.h"
#include "app/app_world.h"
#include "app/draw.h"
#include "app/graphs_window.h"
#include "app/loop.h"
#include "app/panel.h"
#include "app/run.h"
#include "core/lab.h"
#include "core/look.h"
#include "core/obj.h"
#include "core/pacing.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/run_control.h"
#include "core/world.h"
#include "display/disc_cover.h"
#include "display/display.h"
#include "display/footprint.h"
#include "proc_cpu.h"
#include "widget/widget.h"

namespace {

bool display_up()
{
    static int state = 0;  // 0 untried, 1 up, -1 no server
    if (state)
        return state > 0;
    if (!getenv("DISPLAY")) {
        state = -1;
        return false;
    }
    static char name[] = "quivermesh-xbench";
    static char *argv[] = {name, nullptr};
    init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
    // The program's world, over the drawing area as init_x measured it; it
    // comes before the panel, whose widgets are bound to its parameters.
    static World world(xres.draw_wid, xres.draw_ht);
    set_app_world(&world);
    init_widgets(widget_notify);
    make_widgets();
    // Drawing is measured at full speed, not at the pace of a watched run.
    run_set_speed(SPEED_UNPACED);
    state = 1;
    return true;
}

using qmtest::cpu_ticks;

// A child runs the real loop, stopped, with the benchmark grid loaded; its
// CPU time over one second of idleness is the figure (milliseconds).  It is
// registered first, but random interleaving may run it after this process
// has opened the display; the child then leaves what it inherited alone.
//
// The same child running a small scene paced at the default speed gives the
// CPU a watched run costs: the loop waits in select between steps.
void loop_cpu(benchmark::State &state, bool running, int grid, const char *counter)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    double ms = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // Whatever this process inherited names the parent's server
            // resources, and X lets any client free any resource: the
            // child's own set-up would free the parent's button pictures
            // (init_widgets releases those it finds in its tables).  So it
            // drops the parent's connection without a word to the server
            // and starts from empty tables.
            if (xres.dpy)
                close(ConnectionNumber(xres.dpy));
            xres.dpy = nullptr;
            widgets.numb = widgets.numm = widgets.numc = widgets.nums = 0;
            widgets.cb_pm = widgets.cbc_pm = widgets.cbub_pm = widgets.cbcb_pm = widgets.la_pm =
                widgets.lap_pm = widgets.ra_pm = widgets.rap_pm = None;
            static char name[] = "quivermesh-idle";
            static char *argv[] = {name, nullptr};
            init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
            // A world of the child's own, named before the panel is bound
            // to it.
            World world(xres.draw_wid, xres.draw_ht);
            set_app_world(&world);
            init_widgets(widget_notify);
            make_widgets();
            run_set_speed(running ? SPEED_DEFAULT : SPEED_UNPACED);
            grid_scene scene(world, grid);
            // The grid's area is the window's, as the program keeps them.
            xres.draw_wid = world.draw_wid = draw_area_wid(xres.main_wid);
            xres.draw_ht = world.draw_ht = draw_area_ht(xres.main_ht);
            review_system(1);
            if (running)
                panel.action = ACTION_RUNNING;
            char ok = 1;
            if (write(fds[1], &ok, 1) != 1)
                _exit(2);
            while (x_event())
                ;
            _exit(0);
        }
        close(fds[1]);
        char ok;
        if (read(fds[0], &ok, 1) != 1) {
            state.SkipWithError("child failed");
            return;
        }
        close(fds[0]);
        usleep(200000);
        long before = cpu_ticks(pid);
        sleep(1);
        long after = cpu_ticks(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        ms = (after - before) * 1000.0 / sysconf(_SC_CLK_TCK);
    }
    state.counters[counter] = ms;
}

void BM_idle_loop_cpu(benchmark::State &state) { loop_cpu(state, false, 100, "idle_cpu_ms_per_s"); }
BENCHMARK(BM_idle_loop_cpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 5 x 5 grid falling at speed 10.
void BM_paced_small_run_cpu(benchmark::State &state)
{
    loop_cpu(state, true, 5, "paced_cpu_ms_per_s");
}
BENCHMARK(BM_paced_small_run_cpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every plane copy queues a NoExpose; drop them so the queue stays empty.
void sync_and_drain()
{
    XSync(xres.dpy, False);
    XEvent ev;
    while (XCheckTypedEvent(xres.dpy, NoExpose, &ev))
        ;
}

// The grid of a given side: the benchmark scene at 100, the running grid
// 3 pixels apart at 316.
grid_layout layout_of(int side)
{
    if (side == 316)
        return running_grid_layout(side, 3.0);
    grid_layout l;
    l.n = side;
    return l;
}

// Builds the scene and gives the window a drawing area that holds it.
std::unique_ptr<grid_scene> make_scene(int n)
{
    World &w = app_world();
    grid_layout l = layout_of(n);
    auto scene = std::make_unique<grid_scene>(w, l);
    if (n == 316) {
        set_running_grid_params(w, l);
        w.draw_wid = running_grid_area_wid(l);
        w.draw_ht = running_grid_area_ht(l);
    }
    int wid = w.draw_wid, ht = w.draw_ht;
    XResizeWindow(xres.dpy, xres.main_win, wid + DRAW_X, ht + TEXT_HT + 1);
    XSync(xres.dpy, False);
    while (XPending(xres.dpy))
        x_event();
    // The resize handler takes the size from the window; the scene's own
    // figure is the same.
    xres.draw_wid = w.draw_wid = wid;
    xres.draw_ht = w.draw_ht = ht;
    if (xres.draw_pm != None)
        XFreePixmap(xres.dpy, xres.draw_pm);
    make_draw_pm();
    review_system(1);
    sync_and_drain();
    return scene;
}

void BM_full_refresh(benchmark::State &state)
{
    if (!display_up()) {
        state.SkipWithError("no X display");
        return;
    }
    auto scene = make_scene((int)state.range(0));
    for (auto _ : state) {
        review_system(1);
        sync_and_drain();
    }
    state.counters["masses"] = app_world().num_mass - 1;
    state.counters["springs"] = scene->num_springs();
}
BENCHMARK(BM_full_refresh)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// During animation: the grid moves a little between refreshes.
void BM_bbox_refresh(benchmark::State &state)
{
    if (!display_up()) {
        state.SkipWithError("no X display");
        return;
    }
    auto scene = make_scene((int)state.range(0));
    World &w = app_world();
    review_system(0);
    int k = 0;
    for (auto _ : state) {
        double d = (k++ & 1) ? 1.0 : -1.0;
        for (int i = 1; i < w.num_mass; i++)
            w.masses[i].x += d;
        review_system(0);
        sync_and_drain();
    }
    state.counters["box_w"] = drawing.bb_lrx - drawing.bb_ulx + 1;
    state.counters["box_h"] = drawing.bb_lry - drawing.bb_uly + 1;
}
BENCHMARK(BM_bbox_refresh)->Arg(100)->Unit(benchmark::kMillisecond);

// The scene drawn with plain Xlib from arrays built once: every live spring
// a segment and every live mass an arc, one request each, as a program
// with no cleverness would draw it, and nothing between the calls.
void BM_raw_xlib_refresh(benchmark::State &state)
{
    if (!display_up()) {
        state.SkipWithError("no X display");
        return;
    }
    auto scene = make_scene((int)state.range(0));
    const World &w = app_world();
    std::vector<XSegment> segs;
    for (int i = 0; i < w.num_spring; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        const_mass_ref a = w.masses[s.m1], b = w.masses[s.m2];
        segs.push_back(
            XSegment{(short)a.x, (short)(w.draw_ht - a.y), (short)b.x, (short)(w.draw_ht - b.y)});
    }
    std::vector<XArc> arcs;
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        int r = m.radius;
        arcs.push_back(XArc{(short)(m.x - r), (short)(w.draw_ht - m.y - r),
                            (unsigned short)(2 * r + 1), (unsigned short)(2 * r + 1), 0, 23040});
    }
    for (auto _ : state) {
        XFillRectangle(xres.dpy, xres.draw_pm, xres.erasegc, 0, 0, xres.draw_wid, xres.draw_ht);
        XDrawSegments(xres.dpy, xres.draw_pm, xres.sdrawgc, segs.data(), (int)segs.size());
        XFillArcs(xres.dpy, xres.draw_pm, xres.drawgc, arcs.data(), (int)arcs.size());
        XCopyPlane(xres.dpy, xres.draw_pm, xres.draw_win, xres.fggc, 0, 0, xres.draw_wid,
                   xres.draw_ht, 0, 0, 1);
        XFlush(xres.dpy);
        sync_and_drain();
    }
    state.counters["segments"] = (double)segs.size();
    state.counters["arcs"] = (double)arcs.size();
}
BENCHMARK(BM_raw_xlib_refresh)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// The requests a full refresh of the scene now sends, built once and sent
// again with plain Xlib: the springs the discs leave visible, then the
// discs as one bitmap or'ed in.  What the full refresh costs beyond this is
// the program's own work: the scene read from the store, the discs stamped
// and the hidden springs found.
void BM_replayed_refresh(benchmark::State &state)
{
    if (!display_up()) {
        state.SkipWithError("no X display");
        return;
    }
    auto scene = make_scene((int)state.range(0));
    look_scene sc;
    build_scene(app_world(), sc);
    const int wid = xres.draw_wid, ht = xres.draw_ht;
    disc_cover cover;
    cover.start(xres.drawgc, 0, 0, wid, ht);
    for (const look_square &q : sc.discs)
        if (!cover.stamp(q.x, q.y, q.side)) {
            state.SkipWithError("a disc the cover does not take");
            return;
        }
    std::vector<XSegment> segs;
    for (const look_segment &e : sc.springs)
        segs.push_back(XSegment{(short)e.x1, (short)e.y1, (short)e.x2, (short)e.y2});
    segs.resize((size_t)cover.drop_covered(segment_footprints(xres.sdrawgc), segs.data(),
                                           (int)segs.size()));
    // The sheet as the server receives it, read back once.
    Pixmap sheet = XCreatePixmap(xres.dpy, xres.draw_pm, wid, ht, 1);
    XFillRectangle(xres.dpy, sheet, xres.erasegc, 0, 0, wid, ht);
    cover.send(sheet);
    XImage *image = XGetImage(xres.dpy, sheet, 0, 0, wid, ht, 1, XYPixmap);
    XFreePixmap(xres.dpy, sheet);
    if (!image) {
        state.SkipWithError("no image");
        return;
    }
    XGCValues v;
    v.function = GXor;
    v.foreground = 1;
    v.background = 0;
    GC orgc = XCreateGC(xres.dpy, xres.draw_pm, GCFunction | GCForeground | GCBackground, &v);
    for (auto _ : state) {
        XFillRectangle(xres.dpy, xres.draw_pm, xres.erasegc, 0, 0, wid, ht);
        XDrawSegments(xres.dpy, xres.draw_pm, xres.sdrawgc, segs.data(), (int)segs.size());
        XPutImage(xres.dpy, xres.draw_pm, orgc, image, 0, 0, 0, 0, wid, ht);
        XCopyPlane(xres.dpy, xres.draw_pm, xres.draw_win, xres.fggc, 0, 0, wid, ht, 0, 0, 1);
        XFlush(xres.dpy);
        sync_and_drain();
    }
    XFreeGC(xres.dpy, orgc);
    XDestroyImage(image);
    state.counters["segments"] = (double)segs.size();
    state.counters["springs"] = (double)sc.springs.size();
}
BENCHMARK(BM_replayed_refresh)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// Copies onto the drawing window, counted: one is one frame on the screen.
// The benchmark is linked with --wrap=XCopyPlane, so every call of the
// program's comes here first.
unsigned long frames_shown;

// The event loop running the grid unpaced, as with -speed max, on the given
// threads: an iteration is the loop's turns until the next frame reaches the
// drawing window, steps, input (the copies' NoExpose events) and all.
void BM_running_redraws(benchmark::State &state)
{
    if (!display_up()) {
        state.SkipWithError("no X display");
        return;
    }
    auto scene = make_scene((int)state.range(0));
    int threads_before = phys_threads();
    phys_set_threads((int)state.range(1));
    panel.action = ACTION_RUNNING;
    auto next_frame = [&] {
        unsigned long seen = frames_shown;
        while (frames_shown == seen)
            if (!x_event())
                return false;
        return true;
    };
    // The run's first frames, before it settles into its rhythm.
    for (int i = 0; i < 5; i++)
        if (!next_frame()) {
            state.SkipWithError("the loop ended");
            break;
        }
    for (auto _ : state)
        if (!next_frame()) {
            state.SkipWithError("the loop ended");
            break;
        }
    panel.action = ACTION_STOPPED;
    phys_set_threads(threads_before);
    sync_and_drain();
    state.counters["redraws_per_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["masses"] = app_world().num_mass - 1;
}
BENCHMARK(BM_running_redraws)
    ->Args({316, 8})
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One picture of the graphs window with its time graphs full: the energies
// and four probes over the newest 2000 samples, drawn and shown as every
// frame of a run draws it.
void BM_graphs_redraw(benchmark::State &state)
{
    if (!display_up()) {
        state.SkipWithError("no X display");
        return;
    }
    World &w = app_world();
    delete_all(w);
    init_objects(w);
    w.params.adaptive_step = 0;
    w.params.cur_dt = 0.001;
    w.params.force_on[FR_GRAV] = 1;
    for (int i = 0; i < LAB_MAX_PROBES; i++) {
        int top = create_mass(w);
        int bob = create_mass(w);
        w.masses[top].x = w.masses[bob].x = 100 + 100 * i;
        w.masses[top].y = 500;
        w.masses[bob].y = 350 - 20 * i;
        w.masses[top].status |= S_FIXED;
        int s = create_spring(w);
        w.springs[s].m1 = top;
        w.springs[s].m2 = bob;
        w.springs[s].ks = 1 + i;
        w.springs[s].restlen = 100;
        add_massparent(w, top, s);
        add_massparent(w, bob, s);
        lab_add_probe(w, bob);
    }
    run_set_running(w, true);
    while (lab_samples(w) == nullptr || lab_samples(w)->size() < 2500)
        run_step(w);
    run_set_running(w, false);
    graphs_show();
    sync_and_drain();
    for (auto _ : state) {
        graphs_follow();
        sync_and_drain();
    }
    state.counters["samples"] = (double)lab_samples(w)->size();
    graphs_close();
}
BENCHMARK(BM_graphs_redraw)->Unit(benchmark::kMillisecond);

}  // namespace

extern "C" int __real_XCopyPlane(Display *, Drawable, Drawable, GC, int, int, unsigned, unsigned,
                                 int, int, unsigned long);

extern "C" int __wrap_XCopyPlane(Display *d, Drawable src, Drawable dst, GC gc, int sx, int sy,
                                 unsigned w, unsigned h, int dx, int dy, unsigned long plane)
{
    if (dst == xres.draw_win)
        frames_shown++;
    return __real_XCopyPlane(d, src, dst, gc, sx, sy, w, h, dx, dy, plane);
}
