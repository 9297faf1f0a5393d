// A lab as a student does it, with real input under Xvfb: hang a mass on a
// spring, open the graphs, mark the mass as a probe, run it and read its
// period off the graphs window; change the mass twice and fill the period
// table; measure a length with the ruler; export the data, whose bytes are
// quivermesh-sim --energy --probe's for the same run, and the graph; close the
// graphs window through the window manager's message.  The text on the
// windows is read back from their pixels, cell by cell in the 6x10 font.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif

using namespace e2e;

namespace {

const double PI = 3.14159265358979323846;

// A window's pixels as ink (the program's foreground) or not.
struct Ink {
    int w = 0, h = 0;
    std::vector<char> px;
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h && px[(size_t)y * w + x];
    }
};

Ink ink_of(const Image &img, unsigned long ink)
{
    Ink r;
    r.w = img.width(), r.h = img.height();
    r.px.resize((size_t)r.w * r.h);
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++)
            r.px[(size_t)y * r.w + x] = img.pixel(x, y) == ink;
    return r;
}

enum { CELL_W = 6, CELL_H = 10, ASCENT = 8 };

// The cells of the 6x10 font, drawn on the test's own connection: the
// printable ASCII characters and the few Latin-1 signs the program shows.
class Glyphs {
public:
    explicit Glyphs(Display *x)
    {
        for (int c = 32; c < 127; c++)
            codes_.push_back((char)c);
        for (int c : {0xb0, 0xb1, 0xb2})
            codes_.push_back((char)c);
        int screen = DefaultScreen(x), n = (int)codes_.size(), w = n * CELL_W;
        Pixmap pm = XCreatePixmap(x, DefaultRootWindow(x), w, CELL_H, DefaultDepth(x, screen));
        XGCValues v;
        v.foreground = WhitePixel(x, screen);
        v.font = XLoadFont(x, "6x10");
        GC gc = XCreateGC(x, pm, GCForeground | GCFont, &v);
        XFillRectangle(x, pm, gc, 0, 0, w, CELL_H);
        XSetForeground(x, gc, BlackPixel(x, screen));
        XDrawString(x, pm, gc, 0, ASCENT, codes_.data(), n);
        Image img(XGetImage(x, pm, 0, 0, w, CELL_H, AllPlanes, ZPixmap));
        XFreeGC(x, gc);
        XFreePixmap(x, pm);
        Ink ink = ink_of(img, BlackPixel(x, screen));
        for (int i = 0; i < n; i++) {
            std::vector<char> cell(CELL_W * CELL_H);
            for (int y = 0; y < CELL_H; y++)
                for (int c = 0; c < CELL_W; c++)
                    cell[(size_t)y * CELL_W + c] = ink.at(i * CELL_W + c, y);
            cells_[codes_[i]] = cell;
        }
    }

    // The character whose cell is at (x, y) of the image, or 0.
    char read(const Ink &im, int x, int y) const
    {
        for (const auto &g : cells_)
            if (same(im, x, y, g.second))
                return g.first;
        return 0;
    }

    // Where text is drawn (the top left of its first cell), blanks of its
    // cells included; false when nowhere.
    bool find(const Ink &im, const std::string &text, int *fx, int *fy) const
    {
        for (int y = 0; y + CELL_H <= im.h; y++)
            for (int x = 0; x + CELL_W * (int)text.size() <= im.w; x++) {
                bool ok = true;
                for (size_t i = 0; i < text.size() && ok; i++) {
                    auto g = cells_.find(text[i]);
                    ok = g != cells_.end() && same(im, x + (int)i * CELL_W, y, g->second);
                }
                if (ok) {
                    *fx = x, *fy = y;
                    return true;
                }
            }
        return false;
    }

    // The text of the cells from (x, y) on, up to gap blank cells in a row
    // or a cell that is no character ('?' stands for it, and ends it).
    std::string line(const Ink &im, int x, int y, int gap = 3) const
    {
        std::string s;
        int blanks = 0;
        for (; x + CELL_W <= im.w && blanks < gap; x += CELL_W) {
            char c = read(im, x, y);
            if (c == 0) {
                s += '?';
                break;
            }
            s += c;
            blanks = c == ' ' ? blanks + 1 : 0;
        }
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }

    // The line that starts with text, "" when there is none.
    std::string line_starting(const Ink &im, const std::string &text, int *fx = nullptr,
                              int *fy = nullptr) const
    {
        int x = 0, y = 0;
        if (!find(im, text, &x, &y))
            return "";
        if (fx)
            *fx = x, *fy = y;
        return line(im, x, y);
    }

private:
    static bool same(const Ink &im, int x, int y, const std::vector<char> &cell)
    {
        for (int r = 0; r < CELL_H; r++)
            for (int c = 0; c < CELL_W; c++)
                if (im.at(x + c, y + r) != (cell[(size_t)r * CELL_W + c] != 0))
                    return false;
        return true;
    }

    std::vector<char> codes_;
    std::map<char, std::vector<char>> cells_;
};

class LabSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fast run, so that periods of several seconds of simulated time
        // pass in a fraction of a second.
        ASSERT_EQ(s.start({"-speed", "128"}), "");
        dw = d.drawing();
        h = d.draw_height();
        glyphs.reset(new Glyphs(d.display()));
        ASSERT_TRUE(qmtest::write_text(s.scratch.file("spring.qmf"),
                                       qmtest::read_text(QM_SOURCE_DIR "/examples/spring.qmf")));
        s.file_command(panel::load_file, s.scratch.file("spring"));
        ASSERT_TRUE(d.strip_starts_with("Loaded "));
    }

    // A key typed over the drawing area, handled before this returns.
    void key(KeySym sym, bool control = false)
    {
        d.move(dw, d.draw_width() - 20, 20);
        d.key(sym, control);
        ASSERT_TRUE(d.barrier());
    }
    void type(const std::string &text)
    {
        d.move(dw, d.draw_width() - 20, 20);
        d.type(text);
        ASSERT_TRUE(d.barrier());
    }

    Window find_graphs()
    {
        Display *x = d.display();
        Window root, parent, *kids = nullptr, found = 0;
        unsigned n = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n))
            for (unsigned i = 0; i < n && !found; i++) {
                char *name = nullptr;
                XWindowAttributes a;
                if (XFetchName(x, kids[i], &name) && name) {
                    if (std::string(name) == "Quivermesh graphs" &&
                        XGetWindowAttributes(x, kids[i], &a) && a.map_state == IsViewable)
                        found = kids[i];
                    XFree(name);
                }
            }
        if (kids)
            XFree(kids);
        return found;
    }

    // Waits for the graphs window to be shown (or gone).
    bool wait_graphs(bool shown, int timeout_ms = 5000)
    {
        long end = now_ms() + timeout_ms;
        for (;;) {
            graphs = find_graphs();
            if ((graphs != 0) == shown)
                return true;
            if (now_ms() > end)
                return false;
            sleep_ms(20);
        }
    }

    Ink graphs_ink() { return ink_of(d.grab(graphs), d.black()); }

    // Waits until the graphs window shows a line starting with start for
    // which pred holds; the line, or "" on time-out.
    template <class Pred>
    std::string wait_line(const std::string &start, Pred pred, int timeout_ms = 30000)
    {
        long end = now_ms() + timeout_ms;
        for (;;) {
            std::string l = glyphs->line_starting(graphs_ink(), start);
            if (!l.empty() && pred(l))
                return l;
            if (now_ms() > end)
                return "";
            sleep_ms(50);
        }
    }

    // A click on the graphs window's button with this label.
    void click_graphs_button(const std::string &label)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(glyphs->find(graphs_ink(), label, &x, &y)) << label;
        d.click(graphs, x + CELL_W * (int)label.size() / 2, y + CELL_H / 2);
        ASSERT_TRUE(d.barrier());
    }

    // The name typed into the file-name line that an export button opened.
    void export_to(const std::string &button, const std::string &name)
    {
        click_graphs_button(button);
        d.move(dw, d.draw_width() / 2, d.draw_height() / 2);
        d.key(XK_u, true);
        d.type(name);
        d.key(XK_Return);
        ASSERT_TRUE(d.barrier());
    }

    qmf_file saved()
    {
        s.file_command(panel::save_file, s.scratch.file("now"));
        return parse_qmf(s.scratch.read("now.qmf"));
    }

    Session s;
    Driver &d = s.drv;
    Window dw = 0, graphs = 0;
    int h = 0;
    std::unique_ptr<Glyphs> glyphs;
};

// "mass 2  T = 6.28319 ± 0.00000 (8 periods)": T and the count.
bool parse_period(const std::string &line, double *t, int *periods)
{
    size_t at = line.find("T = ");
    size_t open = line.find('(');
    if (at == std::string::npos || open == std::string::npos)
        return false;
    *t = std::strtod(line.c_str() + at + 4, nullptr);
    *periods = std::atoi(line.c_str() + open + 1);
    return *t > 0 && *periods > 0;
}

std::string six_digits(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

TEST_F(LabSession, TimesTheSpringFillsThePeriodTableAndMeasuresWithTheRuler)
{
    // The graphs, by their key.
    key(XK_g);
    ASSERT_TRUE(wait_graphs(true)) << "no graphs window";
    EXPECT_NE(glyphs->line_starting(graphs_ink(), "Stopwatch 0.000 stopped"), "");

    // The hanging mass is selected and marked as a probe.
    d.click(dw, 321, h - 350);
    ASSERT_TRUE(d.barrier());
    type("p");
    EXPECT_TRUE(d.strip_starts_with("Probes: p1 mass 2"));
    EXPECT_NE(
        wait_line("mass 2  T: fewer than two crossings", [](const std::string &) { return true; }),
        "");
    type("t");  // the stopwatch runs with the run

    const double masses[] = {1, 4, 9};
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            // The selected mass gets the typed value.
            s.panel_click(panel::mass_box);
            d.type(six_digits(masses[i]));
            d.key(XK_Return);
            ASSERT_TRUE(d.barrier());
        }
        key(XK_space);
        double t = 0;
        int periods = 0;
        std::string line = wait_line("mass 2  T = ", [&](const std::string &l) {
            return parse_period(l, &t, &periods) && periods >= 6;
        });
        key(XK_space);
        ASSERT_NE(line, "") << "no period after a run with mass " << masses[i];
        // Stopped: the line holds still; its period is the closed form's to
        // the six digits it shows.
        line = glyphs->line_starting(graphs_ink(), "mass 2  T = ");
        ASSERT_TRUE(parse_period(line, &t, &periods)) << line;
        double closed = 2 * PI * std::sqrt(masses[i] / 1.0);
        EXPECT_EQ(six_digits(t), six_digits(closed)) << line;
        EXPECT_NE(line.find("\xb1 0.0000"), std::string::npos) << line;
        click_graphs_button("Add to table");
        EXPECT_TRUE(d.strip_starts_with("Period table: " + std::to_string(i + 1) + " row"));
    }

    // The table, as shown: the masses, the spring constant, T and T
    // squared, which over m is 4 pi^2 / k.
    Ink ink = graphs_ink();
    EXPECT_NE(glyphs->line_starting(ink, "Period table: 3 rows"), "");
    int tx = 0, ty = 0;
    ASSERT_TRUE(glyphs->find(ink, "#   mass", &tx, &ty));
    for (int i = 0; i < 3; i++) {
        std::vector<std::string> row = words(glyphs->line(ink, tx, ty + 12 * (i + 1), 30));
        ASSERT_EQ(row.size(), 5u) << i;
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(std::stod(row[1]), masses[i]);
        EXPECT_EQ(row[2], "1");
        EXPECT_EQ(row[3], six_digits(2 * PI * std::sqrt(masses[i])));
        EXPECT_NEAR(std::stod(row[4]) / masses[i], 4 * PI * PI, 1e-4) << i;
    }
    // The stopwatch counted the three runs' time.
    std::string watch = glyphs->line_starting(ink, "Stopwatch ");
    EXPECT_GT(std::strtod(watch.c_str() + 10, nullptr), 3 * 6 * 2 * PI) << watch;

    // The ruler from the top mass to the hanging one, released beside them:
    // its ends snap, its label says their distance and angle.
    qmf_file f = saved();
    const qmf_mass *top = f.mass(1), *bob = f.mass(2);
    ASSERT_TRUE(top && bob);
    double dx = bob->x - top->x, dy = bob->y - top->y;
    char want[64];
    std::snprintf(want, sizeof want, "%.1f px  %.1f\xb0", std::sqrt(dx * dx + dy * dy),
                  std::atan2(dy, dx) * 180 / PI);
    d.move(dw, (int)top->x + 3, h - (int)top->y + 2);
    d.modifier(XK_Control_L, true);
    d.drag(dw, (int)top->x + 3, h - (int)top->y + 2, (int)bob->x - 3,
           h - (int)std::lround(bob->y) - 2, 1);
    d.modifier(XK_Control_L, false);
    ASSERT_TRUE(d.barrier());
    int lx = 0, ly = 0;
    EXPECT_TRUE(glyphs->find(ink_of(d.grab(dw), d.black()), want, &lx, &ly)) << want;
    // It measured and changed nothing.
    qmf_file after = saved();
    EXPECT_EQ(after.mass(2)->x, bob->x);
    EXPECT_EQ(after.mass(2)->y, bob->y);
    EXPECT_EQ(after.masses.size(), f.masses.size());

    // The data with the probe's columns, and the table, out.
    export_to("Export data", s.scratch.file("lab"));
    EXPECT_TRUE(d.strip_starts_with("Saved " + s.scratch.file("lab.csv")));
    std::string csv = s.scratch.read("lab.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "step,time,kinetic,spring,gravity,total,x2,y2,vx2,vy2,speed2");
    export_to("Export table", s.scratch.file("table"));
    std::string table = s.scratch.read("table.csv");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;

    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(LabSession, TheExportedDataIsQuivermeshSimsEnergyFileAndTheGraphIsThePicture)
{
    if (std::string(QM_SIM).empty())
        GTEST_SKIP() << "quivermesh-sim is not built";
    key(XK_g);
    ASSERT_TRUE(wait_graphs(true));
    // The hanging mass a probe from the start: its columns follow the
    // energy's.
    d.click(dw, 321, h - 350);
    ASSERT_TRUE(d.barrier());
    type("p");
    key(XK_space);
    // Until the graph has a few hundred samples.
    std::string rec = wait_line("Samples every ", [](const std::string &l) {
        return std::atoi(l.c_str() + l.find("), ") + 3) > 300;
    });
    key(XK_space);
    ASSERT_NE(rec, "");
    rec = glyphs->line_starting(graphs_ink(), "Samples every ");
    int every = std::atoi(rec.c_str() + 14);
    EXPECT_EQ(every, 10) << rec;

    export_to("Export data", s.scratch.file("run"));
    EXPECT_TRUE(d.strip_starts_with("Saved " + s.scratch.file("run.csv")));
    std::string csv = s.scratch.read("run.csv");
    ASSERT_GT(csv.size(), 1000u);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "step,time,kinetic,spring,gravity,total,x2,y2,vx2,vy2,speed2");
    // The steps of the run: the last row is the present state.
    size_t last = csv.rfind('\n', csv.size() - 2);
    long steps = std::atol(csv.c_str() + last + 1);
    ASSERT_GT(steps, 3000);
    std::string cmd = std::string("'") + QM_SIM + "' --steps " + std::to_string(steps) +
                      " --every " + std::to_string(every) + " --probe 2 --energy '" +
                      s.scratch.file("sim.csv") + "' '" + s.scratch.file("spring.qmf") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(csv == s.scratch.read("sim.csv")) << "the export differs from " << cmd;

    // The graph: a PBM of the window above its buttons, ink black.
    export_to("Export graph", s.scratch.file("graph"));
    std::string pbm = s.scratch.read("graph.pbm");
    Image img = d.grab(graphs);
    Ink ink = ink_of(img, d.black());
    int bx = 0, by = 0;
    ASSERT_TRUE(glyphs->find(ink, "Add to table", &bx, &by));
    int w = img.width(), ht = 0;
    char magic[3] = {};
    int n = 0;
    ASSERT_EQ(std::sscanf(pbm.c_str(), "%2s %d %d%n", magic, &w, &ht, &n), 3);
    EXPECT_STREQ(magic, "P4");
    EXPECT_EQ(w, img.width());
    EXPECT_GT(ht, by - 20);
    EXPECT_LT(ht, by);
    size_t at = (size_t)n + 1, row = (size_t)(w + 7) / 8;
    ASSERT_EQ(pbm.size(), at + row * ht);
    int differ = 0;
    for (int y = 0; y < ht; y++)
        for (int x = 0; x < w; x++)
            differ += (((pbm[at + y * row + x / 8] >> (7 - x % 8)) & 1) != 0) != ink.at(x, y);
    EXPECT_EQ(differ, 0);

    // The window manager's close button closes the graphs alone.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = graphs;
    ev.xclient.message_type = XInternAtom(d.display(), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d.display(), "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d.display(), graphs, False, NoEventMask, &ev);
    XSync(d.display(), False);
    EXPECT_TRUE(wait_graphs(false)) << "the graphs window is still shown";
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(s.prog->running());
    key(XK_g);
    EXPECT_TRUE(wait_graphs(true)) << "it does not open again";
    key(XK_g);
    EXPECT_TRUE(wait_graphs(false)) << "its key does not close it";
    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
