// The graphs window in-process on a private Xvfb, driven by events through
// the server: 'g' opens and closes it, the window manager's close message
// closes it and leaves the program running, the bars are drawn in
// proportion to the energies (pixels read back), it follows a run at the
// redraws and not at every step, its buttons fill the period table, and
// the exports write the lab's bytes and the picture through the file-name
// line.
#define QM_TEST_SCREEN "1600x1200x24"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/filename_line.h"
#include "app/graphs_window.h"
#include "app/keypress.h"
#include "app/strip.h"
#include "core/energy.h"
#include "core/lab.h"
#include "core/state_hash.h"
#include "display_support.h"
#include "scratch_dir.h"

using namespace qmtest;

namespace {

class GraphsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bring_up(); }

    void SetUp() override
    {
        ASSERT_NE(xres.dpy, nullptr);
        graphs_close();
        fresh_store();
        World &w = app_world();
        run_time_restart(w, false);
        lab_table_clear(w);
        lab_stopwatch_reset(w);
        panel.quitting = 0;
        panel.action = ACTION_STOPPED;
        file_line.file_op = F_NONE;
        w.params.adaptive_step = 0;
        w.params.cur_dt = 0.001;
        review_system(1);
        pump();
    }

    void TearDown() override
    {
        panel.action = ACTION_STOPPED;
        file_line.file_op = F_NONE;
        graphs_close();
        pump();
    }

    static void send(Window win, XEvent ev, long mask)
    {
        ev.xany.window = win;
        ev.xany.display = xres.dpy;
        XSendEvent(xres.dpy, win, False, mask, &ev);
    }

    static void key(Window win, KeySym ks, unsigned state = 0)
    {
        XEvent ev{};
        ev.type = KeyPress;
        ev.xkey.keycode = XKeysymToKeycode(xres.dpy, ks);
        ev.xkey.state = state;
        ev.xkey.root = DefaultRootWindow(xres.dpy);
        ev.xkey.same_screen = True;
        ASSERT_NE(ev.xkey.keycode, 0);
        send(win, ev, KeyPressMask);
        pump();
    }

    static void type(const std::string &text)
    {
        for (char c : text) {
            KeySym ks = c == '/'   ? XK_slash
                        : c == '.' ? XK_period
                        : c == '_' ? XK_minus
                                   : (KeySym)c;
            bool shift = c == '_' || (c >= 'A' && c <= 'Z');
            key(xres.draw_win, shift && c != '_' ? ks + ('a' - 'A') : ks, shift ? ShiftMask : 0);
        }
    }

    // A click of the first button on a button of the graphs window.
    static void click_button(int b)
    {
        graph_rect r = graph_button_rect(b);
        XEvent ev{};
        ev.type = ButtonPress;
        ev.xbutton.x = s_px(r.x + r.w / 2);
        ev.xbutton.y = s_px(r.y + r.h / 2);
        ev.xbutton.button = Button1;
        ev.xbutton.same_screen = True;
        send(graphs.win, ev, ButtonPressMask);
        pump();
    }

    // The top-level windows named "Quivermesh graphs" that are mapped.
    static int graphs_windows_shown()
    {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XSync(xres.dpy, False);
        XQueryTree(xres.dpy, DefaultRootWindow(xres.dpy), &root, &parent, &kids, &n);
        int found = 0;
        for (unsigned i = 0; i < n; i++) {
            char *name = nullptr;
            XWindowAttributes a;
            if (XFetchName(xres.dpy, kids[i], &name) && name &&
                std::string(name) == "Quivermesh graphs" &&
                XGetWindowAttributes(xres.dpy, kids[i], &a) && a.map_state == IsViewable)
                found++;
            if (name)
                XFree(name);
        }
        if (kids)
            XFree(kids);
        return found;
    }

    static image grab_graphs()
    {
        return grab(graphs.win, 0, 0, s_px(GRAPHS_WID), s_px(GRAPHS_HT), true);
    }

    // The first and last ink of row y between the bars' edges, or -1.
    static void ink_span(const image &im, int y, int *first, int *last)
    {
        *first = *last = -1;
        for (int x = GR_BAR_X0; x < GR_BAR_X1 + 2; x++)
            if (im.at(x, y)) {
                if (*first < 0)
                    *first = x;
                *last = x;
            }
    }

    // A fixed mass and a moving one under it on a stretched spring.
    static int hang_mass(double gravity_dir)
    {
        World &w = app_world();
        int top = add_mass(w, 300, 500).fixed();
        int bob = add_mass(w, 300, 350).vel(60, 0);
        add_spring(w, top, bob).k(2, 0).rest(100);
        w.params.force_on[FR_GRAV] = 1;
        w.params.cur_grav_val[FR_GRAV] = 10;
        w.params.cur_misc_val[FR_GRAV] = gravity_dir;
        return bob;
    }

    static void run_events(int n)
    {
        panel.action = ACTION_RUNNING;
        for (int i = 0; i < n; i++)
            ASSERT_TRUE(x_event());
        panel.action = ACTION_STOPPED;
        pump();
    }
};

TEST_F(GraphsTest, TheKeyOpensAndClosesItAndTheMainWindowGoesOn)
{
    EXPECT_EQ(graphs_windows_shown(), 0);
    key(xres.draw_win, XK_g);
    ASSERT_TRUE(graphs_open());
    EXPECT_EQ(graphs_windows_shown(), 1);
    // The picture is shown: the buttons' frames and the text are ink.
    image im = grab_graphs();
    EXPECT_GT(im.count(0, 0, GRAPHS_WID - 1, GRAPHS_HT - 1), 1000);
    // A second 'g', typed in the graphs window itself, closes it.
    key(graphs.win, XK_g);
    EXPECT_FALSE(graphs_open());
    EXPECT_EQ(graphs_windows_shown(), 0);
    // The main window still answers: a key and a redraw.
    add_mass(app_world(), 200, 200).radius(4);
    key(xres.draw_win, XK_l, ControlMask);
    EXPECT_GT(grab_win().count(195, wy(200) - 5, 205, wy(200) + 5), 10);
    EXPECT_EQ(panel.quitting, 0);
}

TEST_F(GraphsTest, TheWindowManagersCloseClosesItAlone)
{
    key(xres.draw_win, XK_g);
    ASSERT_TRUE(graphs_open());
    Window win = graphs.win;
    XEvent ev{};
    ev.type = ClientMessage;
    ev.xclient.message_type = XInternAtom(xres.dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)xres.wm_delete_window;
    ev.xclient.data.l[1] = CurrentTime;
    send(win, ev, NoEventMask);
    // A loop told to quit stops taking events: a bounded pump.
    XSync(xres.dpy, False);
    for (int i = 0; i < 100 && XPending(xres.dpy) && x_event(); i++)
        XSync(xres.dpy, False);
    ASSERT_EQ(panel.quitting, 0) << "the program was told to quit";
    EXPECT_FALSE(graphs_open());
    EXPECT_EQ(graphs_windows_shown(), 0);
    // The main window still answers.
    add_mass(app_world(), 200, 200).radius(4);
    key(xres.draw_win, XK_l, ControlMask);
    EXPECT_GT(grab_win().count(195, wy(200) - 5, 205, wy(200) + 5), 10);
    // It opens again.
    key(xres.draw_win, XK_g);
    EXPECT_TRUE(graphs_open());
    EXPECT_EQ(graphs_windows_shown(), 1);
    // The main window's own close message still quits.
    ev.xclient.window = xres.main_win;
    send(xres.main_win, ev, NoEventMask);
    pump();
    EXPECT_EQ(panel.quitting, 1);
    panel.quitting = 0;
}

struct bars_case {
    const char *what;
    double gravity_dir;
};

class Bars : public GraphsTest, public ::testing::WithParamInterface<bars_case> {};

// Each bar's length over its energy is the one scale of all the bars, the
// negative ones drawn left of the zero line, and together they span the
// width.
TEST_P(Bars, AreInProportionToTheEnergies)
{
    hang_mass(GetParam().gravity_dir);
    energy e = compute_energy(app_world());
    const double v[BAR_COUNT] = {e.kinetic, e.spring, e.gravity, e.total};
    ASSERT_GT(e.kinetic, 100);
    ASSERT_GT(e.spring, 100);
    ASSERT_GT(std::fabs(e.gravity), 100);
    key(xres.draw_win, XK_g);
    ASSERT_TRUE(graphs_open());
    image im = grab_graphs();
    // The zero line crosses the gaps between the rows.
    int gap_y = GR_BARS_Y + GR_BAR_HT + 1, axis = -1, last = -1;
    ink_span(im, gap_y, &axis, &last);
    ASSERT_GE(axis, GR_BAR_X0);
    ASSERT_EQ(axis, last) << "only the zero line crosses the gap";
    double pos = 0, neg = 0;
    for (double x : v)
        pos = std::max(pos, x), neg = std::max(neg, -x);
    double unit = (GR_BAR_X1 - GR_BAR_X0) / (pos + neg);
    EXPECT_NEAR(axis - GR_BAR_X0, neg * unit, 1.0);
    int lens[BAR_COUNT];
    for (int i = 0; i < BAR_COUNT; i++) {
        int y = GR_BARS_Y + i * GR_BAR_ROW + GR_BAR_HT / 2, first, end;
        ink_span(im, y, &first, &end);
        int len = v[i] > 0 ? end - axis + 1 : axis - first;
        if (v[i] > 0)
            EXPECT_EQ(first, axis) << i;
        else
            EXPECT_EQ(end, axis) << "a negative bar ends at the zero line " << i;
        lens[i] = len;
        EXPECT_NEAR(len, std::fabs(v[i]) * unit, 1.0) << i;
    }
    // Each pair in the ratio of its energies, to the pixel.
    for (int i = 1; i < BAR_COUNT; i++)
        EXPECT_NEAR(lens[i] * std::fabs(v[0] / v[i]), lens[0], 1.0 + std::fabs(v[0] / v[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Gravity, Bars,
                         ::testing::Values(bars_case{"down", 0.0}, bars_case{"up", 180.0}),
                         [](const auto &p) { return std::string(p.param.what); });

// The picture follows the run: the bars change while it goes, redrawn with
// the drawing area's frames, not at every step.
TEST_F(GraphsTest, FollowsARunAtTheRedraws)
{
    int bob = hang_mass(0.0);
    World &w = app_world();
    w.masses[bob].status |= S_SELECTED;
    key(xres.draw_win, XK_p);
    ASSERT_EQ(lab_probe(w, 0), bob);
    key(xres.draw_win, XK_g);
    ASSERT_TRUE(graphs_open());
    image before = grab_graphs();
    unsigned long drawn = graphs.redraws;
    unsigned long long steps = w.step_count;
    run_events(20000);
    unsigned long during = graphs.redraws - drawn;
    unsigned long long stepped = w.step_count - steps;
    EXPECT_GT(stepped, 1000u);
    EXPECT_GT(during, 2u) << "the window did not follow the run";
    EXPECT_LT(during * 20, stepped) << "drawn at far more than the frames";
    image after = grab_graphs();
    int row = GR_BARS_Y + GR_BAR_HT / 2;
    EXPECT_NE(before.count(GR_BAR_X0, row, GR_BAR_X1, row),
              after.count(GR_BAR_X0, row, GR_BAR_X1, row))
        << "the kinetic bar did not move";
    EXPECT_TRUE(lab_samples(w) && lab_samples(w)->size() > 100);
}

// The text drawn into the window's picture, caught as the display draws it.
std::vector<std::string> &texts()
{
    static std::vector<std::string> t;
    return t;
}

void note_text(Drawable d, int, int, const char *s, int n)
{
    if (d == graphs.canvas.pm)
        texts().emplace_back(s, (size_t)n);
}

bool shown_text(const std::string &start)
{
    for (const std::string &t : texts())
        if (t.rfind(start, 0) == 0)
            return true;
    return false;
}

TEST_F(GraphsTest, ShowsThePeriodStopwatchAndTableThatTheButtonsFill)
{
    World &w = app_world();
    int top = add_mass(w, 300, 500).fixed();
    int bob = add_mass(w, 300, 350);
    add_spring(w, top, bob).k(1, 0).rest(100);
    w.masses[bob].status |= S_SELECTED;
    w.params.cur_dt = 0.01;
    key(xres.draw_win, XK_p);
    key(xres.draw_win, XK_t);
    key(xres.draw_win, XK_g);
    ASSERT_TRUE(graphs_open());
    click_button(GB_ADD_ROW);
    EXPECT_EQ(lab_table_size(w), 0u) << "a row without a period";
    EXPECT_STREQ(strip_text(), "No period yet: run until the probe has crossed its centre twice");
    while (w.simulated_time < 30)
        run_events(2000);
    xres.string_drawn = note_text;
    texts().clear();
    graphs_follow();
    xres.string_drawn = nullptr;
    char head[32];
    std::snprintf(head, sizeof head, "mass %d  ", bob);
    EXPECT_TRUE(shown_text(head + lab_period_line(w, 0, true))) << lab_period_line(w, 0);
    EXPECT_TRUE(shown_text(lab_stopwatch_line(w)));
    EXPECT_NE(lab_stopwatch_line(w), "Stopwatch 0.000 running");
    click_button(GB_ADD_ROW);
    ASSERT_EQ(lab_table_size(w), 1u);
    EXPECT_EQ(lab_table_row(w, 0).period, lab_period(w, 0).mean);
    xres.string_drawn = note_text;
    texts().clear();
    graphs_follow();
    xres.string_drawn = nullptr;
    EXPECT_TRUE(shown_text("Period table: 1 row"));
    char period[32];
    std::snprintf(period, sizeof period, "%.6g", lab_period(w, 0).mean);
    EXPECT_TRUE(shown_text(period));
    click_button(GB_CLEAR_TABLE);
    EXPECT_EQ(lab_table_size(w), 0u);
    // 'T' resets the stopwatch.
    key(xres.draw_win, XK_T, ShiftMask);
    EXPECT_EQ(lab_stopwatch_line(w), "Stopwatch 0.000 stopped");
}

TEST_F(GraphsTest, TheExportsWriteTheLabsBytesAndThePicture)
{
    scratch_dir dir;
    World &w = app_world();
    hang_mass(0.0);
    run_events(3000);
    key(xres.draw_win, XK_g);
    ASSERT_TRUE(graphs_open());

    auto export_to = [&](int button, const std::string &name) {
        click_button(button);
        ASSERT_NE(file_line.file_op, F_NONE);
        key(xres.draw_win, XK_u, ControlMask);
        type(name);
        key(xres.draw_win, XK_Return);
    };

    export_to(GB_EXPORT_DATA, dir.file("run"));
    EXPECT_EQ(file_line.file_op, F_NONE);
    EXPECT_TRUE(dir.read("run.csv") == lab_export_csv(w));
    EXPECT_EQ(std::string(strip_text()), "Saved " + dir.file("run.csv"));

    // The file exists, but this run just wrote it: no question.
    export_to(GB_EXPORT_DATA, dir.file("run.csv"));
    EXPECT_FALSE(file_line.asking_to_replace);
    EXPECT_EQ(file_line.file_op, F_NONE);

    // A file this run did not write is asked about, and kept on Escape.
    dir.write("mine.csv", "keep me\n");
    export_to(GB_EXPORT_TABLE, dir.file("mine"));
    EXPECT_TRUE(file_line.asking_to_replace);
    key(xres.draw_win, XK_Escape);
    EXPECT_EQ(dir.read("mine.csv"), "keep me\n");
    export_to(GB_EXPORT_TABLE, dir.file("mine"));
    key(xres.draw_win, XK_Return);
    EXPECT_EQ(dir.read("mine.csv"), lab_table_csv(w));

    // The picture: a PBM of the window above its buttons, ink black.
    export_to(GB_EXPORT_GRAPH, dir.file("graph"));
    std::string pbm = dir.read("graph.pbm");
    int wid = s_px(GRAPHS_WID), ht = s_px(GR_PICTURE_HT);
    std::string head = "P4\n" + std::to_string(wid) + " " + std::to_string(ht) + "\n";
    ASSERT_EQ(pbm.compare(0, head.size(), head), 0) << pbm.substr(0, 20);
    int row = (wid + 7) / 8;
    ASSERT_EQ(pbm.size(), head.size() + (size_t)row * ht);
    image im = grab_graphs();
    int differ = 0, ink = 0;
    for (int y = 0; y < ht; y++)
        for (int x = 0; x < wid; x++) {
            int bit = (pbm[head.size() + (size_t)y * row + x / 8] >> (7 - x % 8)) & 1;
            differ += bit != im.at(x, y);
            ink += bit;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 1000);

    // A folder cannot be written: the reason in the strip.
    export_to(GB_EXPORT_DATA, dir.path() + "/no/such/folder/x");
    EXPECT_EQ(
        std::string(strip_text()).rfind("Cannot save " + dir.path() + "/no/such/folder/x.csv: ", 0),
        0u)
        << strip_text();
}

}  // namespace
