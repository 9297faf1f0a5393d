// quivermesh-probe: times a running quivermesh as a user feels it, for
// scripts/measure-responsiveness.  It drives the program with XTest and
// watches the requests the program sends with RECORD: a click counts as
// handled when the redrawn check box is copied onto the panel window, a
// frame when the drawing is copied onto the drawing window.  Times are the
// server's own timestamps (1 ms resolution).  Prints Markdown table rows.
//
//   quivermesh-probe FILENAME SECONDS TRIALS
//
// FILENAME is typed into the program's file-name line and loaded; the
// processor time of the program and the server is reported when
// QM_PROG_PID and QM_SERVER_PID name them.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <sys/select.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "proc_cpu.h"

// Two X connections share the work: ctl injects pointer and key events through XTest, and rec
// brings back what RECORD intercepts. on_record() turns that stream into items appended to seen,
// and pump() drains rec, so waiting and collecting are the same act. A latency is the difference
// of server times between two items that wait_item() finds from a mark in seen. main() finds the
// windows, starts recording, loads the file, then measures clicks, full refreshes, edits and
// running frames in turn, each stage building on the program state left by the one before.
struct item {
    int kind;
    unsigned long time;
    uint32_t dst;
    int w, h;
};  // kind: request opcode or -event type
// Only ever appended to, so an index stays good while the vector grows; a pointer into it would
// not survive a reallocation.
static std::vector<item> seen;
// RECORD needs a pair: once the context is enabled, rec is given over to the intercepted data,
// while requests of the probe's own go through ctl.
static Display *ctl, *rec;
static Window root_win, main_win, acts_win, draw_win;

// Monotonic, so setting the system clock cannot stretch or cut a timeout. Used for waiting and for
// the processor-time span, not for latencies.
static double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void on_record(XPointer, XRecordInterceptData *d)
{
    // Some callbacks, such as the one that marks the start of the stream, carry no data, so p[0]
    // may be read only after this test.
    if (d->data_len > 0) {
        const unsigned char *p = d->data;
        if (d->category == XRecordFromClient && (p[0] == X_CopyPlane || p[0] == X_Bell)) {
            item it{p[0], d->server_time, 0, 0, 0};
            if (p[0] == X_CopyPlane) {
                // Offsets within the CopyPlane request: destination drawable at 8, width at 24,
                // height at 26. memcpy avoids assuming alignment and takes the bytes as they lie,
                // which requires a client with the probe's byte order.
                uint16_t w, h;
                memcpy(&it.dst, p + 8, 4);
                memcpy(&w, p + 24, 2);
                memcpy(&h, p + 26, 2);
                it.w = w;
                it.h = h;
            }
            seen.push_back(it);
        } else if (d->category == XRecordFromServer) {
            // Key and button events carry their server time at offset 4, so it is taken from the
            // event itself.
            uint32_t t;
            memcpy(&t, p + 4, 4);
            // The top bit of the type marks a sent event and is masked off. Negation keeps events
            // apart from requests: a ButtonPress is stored as -4, since a plain 4 would read as a
            // request opcode.
            seen.push_back(item{-(p[0] & 0x7f), t, 0, 0, 0});
        }
    }
    // The callback owns the data and must free it on every path, including the empty one.
    XRecordFreeData(d);
}

// Runs at least one pass even for 0 ms. It doubles as the probe's sleep, so that recorded data
// keeps flowing in during pauses.
static void pump(double ms)
{
    double end = now_ms() + ms;
    do {
        XRecordProcessReplies(rec);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(rec), &fds);
        // Set up anew on each pass because select() may alter both the set and the timeout. Its
        // result is not needed: the next XRecordProcessReplies() takes whatever has arrived and
        // does not block.
        timeval tv{0, 1000};
        select(ConnectionNumber(rec) + 1, &fds, nullptr, nullptr, &tv);
    } while (now_ms() < end);
    // Picks up data that arrived during the last select().
    XRecordProcessReplies(rec);
}

// Index of the first item from 'from' on that matches, waiting up to timeout.
template <class P>
static long wait_item(size_t from, P pred, double timeout_ms)
{
    double end = now_ms() + timeout_ms;
    for (;;) {
        // The list is searched before the clock is looked at, so an item already recorded is found
        // even when the timeout has run out.
        for (size_t i = from; i < seen.size(); i++)
            if (pred(seen[i]))
                return (long)i;
        if (now_ms() > end)
            return -1;
        pump(1);
    }
}

static void move_to(Window w, int x, int y)
{
    int rx, ry;
    Window child;
    // XTest takes positions relative to the root window, so the window's point is translated
    // first; the -1 below means the screen the pointer is on.
    XTranslateCoordinates(ctl, w, root_win, x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(ctl, -1, rx, ry, CurrentTime);
    // Returns only when the server has processed the motion, so a button event sent next acts at
    // the new position.
    XSync(ctl, False);
}

static void button(int b, bool down)
{
    XTestFakeButtonEvent(ctl, b, down, CurrentTime);
    XSync(ctl, False);
}

// No modifier is held, so this suits symbols that their key gives without Shift.
static void key(KeySym ks)
{
    KeyCode kc = XKeysymToKeycode(ctl, ks);
    XTestFakeKeyEvent(ctl, kc, True, CurrentTime);
    XTestFakeKeyEvent(ctl, kc, False, CurrentTime);
    XSync(ctl, False);
}

// Depth first, testing w before its children, and returning 0 when no window in the tree bears the
// name.
static Window find_named(Window w, const char *name)
{
    char *n = nullptr;
    if (XFetchName(ctl, w, &n) && n) {
        // The comparison must come before XFree() releases the name.
        bool hit = !strcmp(n, name);
        XFree(n);
        if (hit)
            return w;
    }
    Window r, parent, *kids = nullptr;
    unsigned nk = 0;
    Window found = 0;
    if (XQueryTree(ctl, w, &r, &parent, &kids, &nk)) {
        for (unsigned i = 0; i < nk && !found; i++)
            found = find_named(kids[i], name);
        if (kids)
            XFree(kids);
    }
    return found;
}

// Press (and release) at a panel point and time each until the panel
// window receives a copy: press-to-copy and release-to-copy, in ms.
static bool click_latency(int x, int y, std::vector<double> &press, std::vector<double> &release)
{
    move_to(acts_win, x, y);
    // First pass presses, second releases; each appends one sample to its own list.
    for (int down = 1; down >= 0; down--) {
        // The waits below look only at items from this mark on.
        size_t from = seen.size();
        button(1, down);
        long ev = wait_item(
            from, [&](const item &i) { return i.kind == -(down ? ButtonPress : ButtonRelease); },
            5000);
        if (ev < 0)
            return false;
        // Starts at the event, so a copy recorded ahead of it is not taken for the answer. An
        // event at 1000 and a copy at 1012 give a sample of 12 ms.
        long cp = wait_item(
            ev, [](const item &i) { return i.kind == X_CopyPlane && i.dst == acts_win; }, 5000);
        if (cp < 0)
            return false;
        (down ? press : release).push_back((double)(seen[cp].time - seen[ev].time));
    }
    return true;
}

// CPU time (user + system) of a process in seconds, from /proc.
static double cpu_seconds(long pid)
{
    long ticks = qmtest::cpu_ticks((pid_t)pid);
    // Ticks are divided by the system's tick rate: 250 ticks at 100 per second are 2.5 s. A
    // negative count becomes -1, which main() tests before printing.
    return ticks < 0 ? -1 : (double)ticks / sysconf(_SC_CLK_TCK);
}

// v is a copy, so sorting leaves the caller's samples in order of time.
static double pct(std::vector<double> v, double p)
{
    // Without this, size() - 1 would wrap round for an empty list.
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    // Rounds to the nearest rank. With 10 samples, p = 0.5 gives 4.5 + 0.5, index 5; p = 0.95
    // gives 8.55 + 0.5, index 9; p = 1 also gives 9, the largest.
    size_t i = (size_t)(p * (v.size() - 1) + 0.5);
    return v[i];
}

static void report_clicks(const char *what, std::vector<double> &press,
                          std::vector<double> &release)
{
    printf(
        "| panel click, %s: press to redrawn check box | median %.0f ms, 95th percentile %.0f ms, "
        "worst %.0f ms (%zu clicks) |\n",
        what, pct(press, 0.5), pct(press, 0.95), pct(press, 1), press.size());
    printf(
        "| panel click, %s: release to redrawn check box | median %.0f ms, 95th percentile %.0f "
        "ms, worst %.0f ms |\n",
        what, pct(release, 0.5), pct(release, 0.95), pct(release, 1));
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: quivermesh-probe FILENAME SECONDS TRIALS\n");
        return 2;
    }
    const char *file = argv[1];
    double seconds = atof(argv[2]);
    int trials = atoi(argv[3]);
    ctl = XOpenDisplay(nullptr);
    rec = XOpenDisplay(nullptr);
    if (!ctl || !rec) {
        fprintf(stderr, "quivermesh-probe: cannot open the display\n");
        return 1;
    }
    root_win = DefaultRootWindow(ctl);
    for (int i = 0; i < 200 && !main_win; i++) {
        main_win = find_named(root_win, "Quivermesh");
        if (!main_win)
            pump(50);
    }
    if (!main_win) {
        fprintf(stderr, "quivermesh-probe: no Quivermesh window\n");
        return 1;
    }
    pump(300);
    Window r, parent, *kids = nullptr;
    unsigned nk = 0;
    XQueryTree(ctl, main_win, &r, &parent, &kids, &nk);
    for (unsigned i = 0; i < nk; i++) {
        XWindowAttributes a;
        XGetWindowAttributes(ctl, kids[i], &a);
        if (a.x == 0 && a.y == 0 && a.width == 200)
            acts_win = kids[i];
        else if (a.x == 201 && a.y == 0)
            draw_win = kids[i];
    }
    if (kids)
        XFree(kids);
    if (!acts_win || !draw_win) {
        fprintf(stderr, "quivermesh-probe: the panel and drawing windows were not found\n");
        return 1;
    }

    XRecordRange *ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_CopyPlane;
    ranges[0]->device_events.first = KeyPress;
    ranges[0]->device_events.last = ButtonRelease;
    ranges[1]->core_requests.first = ranges[1]->core_requests.last = X_Bell;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext ctx = XRecordCreateContext(ctl, XRecordFromServerTime | XRecordFromClientTime,
                                              &clients, 1, ranges, 2);
    XSync(ctl, False);
    if (!ctx || !XRecordEnableContextAsync(rec, ctx, on_record, nullptr)) {
        fprintf(stderr, "quivermesh-probe: the RECORD extension is not available\n");
        return 1;
    }
    pump(100);

    // Load File, the name, Return: loaded when the drawing area is copied.
    move_to(acts_win, 49, 524);
    button(1, true);
    button(1, false);
    pump(200);
    for (const char *c = file; *c; c++) {
        char s[2] = {*c, 0};
        key(*c == '.' ? XK_period : XStringToKeysym(s));
    }
    size_t from = seen.size();
    key(XK_Return);
    long ret = wait_item(
        from, [](const item &i) { return i.kind == -KeyPress; }, 5000);
    long drawn =
        ret < 0 ? -1
                : wait_item(
                      ret,
                      [](const item &i) {
                          return (i.kind == X_CopyPlane && i.dst == draw_win) || i.kind == X_Bell;
                      },
                      60000);
    if (drawn < 0 || seen[drawn].kind == X_Bell) {
        fprintf(stderr, "quivermesh-probe: the program did not load %s\n", file);
        return 1;
    }
    printf("| load in the program: Return to the drawn structure | %lu ms |\n",
           seen[drawn].time - seen[ret].time);
    pump(500);

    std::vector<double> press, release;
    for (int t = 0; t < trials; t++)
        if (!click_latency(160, 402, press, release)) {
            fprintf(stderr, "quivermesh-probe: a click on Grid Snap went unanswered\n");
            return 1;
        }
    report_clicks("stopped", press, release);

    // Ctrl-L redraws the whole drawing area: key press to the copy onto the
    // drawing window is one full refresh, the program's part and the
    // server's together.
    std::vector<double> full;
    KeyCode ctrl = XKeysymToKeycode(ctl, XK_Control_L), ell = XKeysymToKeycode(ctl, XK_l);
    for (int t = 0; t < trials / 2 + 1; t++) {
        size_t at = seen.size();
        XTestFakeKeyEvent(ctl, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(ctl, ell, True, CurrentTime);
        XTestFakeKeyEvent(ctl, ell, False, CurrentTime);
        XTestFakeKeyEvent(ctl, ctrl, False, CurrentTime);
        XSync(ctl, False);
        long kp = wait_item(
            at, [](const item &i) { return i.kind == -KeyPress; }, 5000);
        if (kp >= 0)
            kp = wait_item(
                kp + 1, [](const item &i) { return i.kind == -KeyPress; }, 5000);
        long cp =
            kp < 0
                ? -1
                : wait_item(
                      kp, [](const item &i) { return i.kind == X_CopyPlane && i.dst == draw_win; },
                      10000);
        if (cp < 0) {
            fprintf(stderr, "quivermesh-probe: Ctrl-L drew nothing\n");
            return 1;
        }
        full.push_back((double)(seen[cp].time - seen[kp].time));
        pump(100);
    }
    printf(
        "| full refresh of the drawing area (Ctrl-L to the copy), stopped | median %.0f ms, worst "
        "%.0f ms (%zu times) |\n",
        pct(full, 0.5), pct(full, 1), full.size());

    // Edits of the big structure, each an undo step: a mass placed, a drag
    // of one mass and Ctrl-Z.  The panel click goes right after the edit,
    // so its answer waits for the edit to be handled.
    {
        Window root;
        int gx, gy;
        unsigned gw, gh, gb, gd;
        XGetGeometry(ctl, draw_win, &root, &gx, &gy, &gw, &gh, &gb, &gd);
        int corner_x = 50, corner_y = (int)gh - 20;  // the grid's first mass
        std::vector<double> pp, pr, dp, dr, up, ur;
        KeyCode ctrl_k = XKeysymToKeycode(ctl, XK_Control_L), zed = XKeysymToKeycode(ctl, XK_z);
        for (int t = 0; t < trials / 4 + 1; t++) {
            // Mass mode, a click in the empty top of the area.
            move_to(acts_win, 52, 79);
            button(1, true);
            button(1, false);
            move_to(draw_win, 100 + 5 * t, 5);
            button(1, true);
            button(1, false);
            if (!click_latency(160, 402, pp, pr)) {
                fprintf(stderr, "quivermesh-probe: a click after placing a mass went unanswered\n");
                return 1;
            }
            pump(300);
            // Edit mode: select the corner mass, drag it with button 2.
            move_to(acts_win, 147, 29);
            button(1, true);
            button(1, false);
            move_to(draw_win, corner_x, corner_y);
            button(1, true);
            button(1, false);
            button(2, true);
            for (int k = 1; k <= 4; k++)
                move_to(draw_win, corner_x + 3 * k, corner_y - 2 * k);
            button(2, false);
            if (!click_latency(160, 402, dp, dr)) {
                fprintf(stderr, "quivermesh-probe: a click after a drag went unanswered\n");
                return 1;
            }
            pump(300);
            // Two undos: the Grid Snap click just timed, then the drag.
            XTestFakeKeyEvent(ctl, ctrl_k, True, CurrentTime);
            for (int k = 0; k < 2; k++) {
                XTestFakeKeyEvent(ctl, zed, True, CurrentTime);
                XTestFakeKeyEvent(ctl, zed, False, CurrentTime);
            }
            XTestFakeKeyEvent(ctl, ctrl_k, False, CurrentTime);
            XSync(ctl, False);
            if (!click_latency(160, 402, up, ur)) {
                fprintf(stderr, "quivermesh-probe: a click after Ctrl-Z went unanswered\n");
                return 1;
            }
            pump(300);
        }
        report_clicks("right after placing a mass", pp, pr);
        report_clicks("right after a drag", dp, dr);
        report_clicks("right after undoing a click and the drag", up, ur);
    }

    // Go, a warm-up, then count the frames.
    move_to(acts_win, 163, 243);
    button(1, true);
    button(1, false);
    pump(2000);
    size_t first = seen.size();
    long prog_pid = getenv("QM_PROG_PID") ? atol(getenv("QM_PROG_PID")) : 0;
    long server_pid = getenv("QM_SERVER_PID") ? atol(getenv("QM_SERVER_PID")) : 0;
    double prog0 = cpu_seconds(prog_pid), server0 = cpu_seconds(server_pid), wall0 = now_ms();
    pump(seconds * 1000);
    double prog1 = cpu_seconds(prog_pid), server1 = cpu_seconds(server_pid), wall1 = now_ms();
    std::vector<unsigned long> frames;
    double area = 0;
    for (size_t i = first; i < seen.size(); i++)
        if (seen[i].kind == X_CopyPlane && seen[i].dst == draw_win) {
            frames.push_back(seen[i].time);
            area += (double)seen[i].w * seen[i].h;
        }
    if (frames.size() < 2) {
        fprintf(stderr, "quivermesh-probe: the running program redrew %zu times in %.0f s\n",
                frames.size(), seconds);
        return 1;
    }
    std::vector<double> gaps;
    for (size_t i = 1; i < frames.size(); i++)
        gaps.push_back((double)(frames[i] - frames[i - 1]));
    double span = (double)(frames.back() - frames.front());
    printf(
        "| redraws while running | %.1f per second (%zu in %.1f s); interval median %.0f ms, 95th "
        "percentile %.0f ms; mean copied area %.0f pixels |\n",
        (frames.size() - 1) * 1000.0 / span, frames.size(), span / 1000, pct(gaps, 0.5),
        pct(gaps, 0.95), area / frames.size());
    if (prog0 >= 0 && server0 >= 0 && prog1 >= 0 && server1 >= 0) {
        double wall = (wall1 - wall0) / 1000;
        printf("| processor time while running | program %.0f %% of one core, X server %.0f %% |\n",
               100 * (prog1 - prog0) / wall, 100 * (server1 - server0) / wall);
    }

    press.clear();
    release.clear();
    srand(1);
    for (int t = 0; t < trials; t++) {
        pump(50 + rand() % 200);  // sample every phase of the step and the redraw
        if (!click_latency(160, 402, press, release)) {
            fprintf(stderr,
                    "quivermesh-probe: a click on Grid Snap went unanswered while running\n");
            return 1;
        }
    }
    report_clicks("running", press, release);

    // Quit: the time from the release until the window is gone (destroyed,
    // or at least unmapped), seen on this connection.  The program's exit,
    // after the recovery file is on disk, is the script's to time.
    XSelectInput(ctl, main_win, StructureNotifyMask);
    move_to(acts_win, 148, 549);
    while (XPending(ctl)) {
        XEvent ev;
        XNextEvent(ctl, &ev);
    }
    button(1, true);
    button(1, false);
    double released = now_ms(), gone = -1;
    while (gone < 0 && now_ms() - released < 10000) {
        while (gone < 0 && XPending(ctl)) {
            XEvent ev;
            XNextEvent(ctl, &ev);
            if ((ev.type == DestroyNotify || ev.type == UnmapNotify) && ev.xany.window == main_win)
                gone = now_ms();
        }
        if (gone < 0) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(ctl), &fds);
            timeval tv{0, 1000};
            select(ConnectionNumber(ctl) + 1, &fds, nullptr, nullptr, &tv);
        }
    }
    if (gone < 0) {
        fprintf(stderr, "quivermesh-probe: the window was still there 10 s after Quit\n");
        return 1;
    }
    printf("| Quit, running: the click's release to the window gone | %.0f ms |\n",
           gone - released);
    fflush(stdout);
    XRecordDisableContext(ctl, ctx);
    XRecordFreeContext(ctl, ctx);
    XSync(ctl, False);
    return 0;
}
