// A bounded soak: a minute of seeded random presses, drags, releases and
// keys over the panel and the drawing area of a running program with a
// structure loaded.  The program must still answer afterwards, end with
// status 0 on "Quit", and (in the sanitizer build) report nothing.
//
// QM_SOAK_SEED repeats a run; QM_SOAK_SECONDS changes its length.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

using namespace e2e;

namespace {

struct Rect {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Presses never land on these: "Quit" would end the run, and "Save File"
// is only used with a name we choose, so nothing is written outside the
// scratch folder.
const Rect quit_rect{103, 539, 194, 559}, save_rect{103, 514, 194, 534};
// Controls that can grow or replace the store.
const Rect duplicate_rect{4, 489, 95, 509}, restore_rect{103, 464, 194, 484};
const Rect save_state_rect{4, 464, 95, 484}, reset_rect{4, 539, 95, 559};

// A 4 x 4 grid of masses joined by their neighbours.
std::string example_file()
{
    std::vector<qmf_mass> ms;
    std::vector<qmf_spring> ss;
    for (int i = 0; i < 16; i++)
        ms.push_back({i + 1, 250.0 + 40 * (i % 4), 250.0 + 40 * (i / 4), 0, 0, 1, 0.9});
    int id = 1;
    for (int i = 0; i < 16; i++) {
        if (i % 4 < 3)
            ss.push_back({id++, i + 1, i + 2, 2, 0.5, 40});
        if (i < 12)
            ss.push_back({id++, i + 1, i + 5, 2, 0.5, 40});
    }
    return make_qmf(ms, ss);
}

// The examples shipped with the program, when the source tree has them.
std::vector<std::string> shipped_examples()
{
    std::vector<std::string> names;
    for (const char *n : {"ball", "bridge", "chain", "cloth", "jelly", "net", "tower", "wheel"}) {
        std::string path = std::string(QM_SOURCE_DIR) + "/examples/" + n + ".qmf";
        if (FILE *f = fopen(path.c_str(), "r")) {
            fclose(f);
            names.push_back(path);
        }
    }
    return names;
}

class random_input {
public:
    random_input(Session &s, unsigned seed, int example_masses)
        : s_(s), d_(s.drv), rng_(seed), example_masses_(example_masses)
    {}

    void run(long until_ms)
    {
        load_example();
        while (now_ms() < until_ms) {
            step();
            if (++actions_ % 25 == 0 && !d_.barrier())
                slow_barriers_++;
            if (estimate_ > 3000)
                reset_store();
        }
        release_all();
    }

    long actions() const { return actions_; }
    int resets() const { return resets_; }
    int slow_barriers() const { return slow_barriers_; }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return pick(0, 99) < percent; }

    void load_example()
    {
        s_.file_command(panel::load_file, s_.scratch.file("example"));
        estimate_ = example_masses_;
    }

    void reset_store()
    {
        release_all();
        s_.panel_click(panel::reset);
        resets_++;
        load_example();
    }

    void release_all()
    {
        for (int b = 1; b <= 5; b++)
            if (held_[b]) {
                d_.release(b);
                held_[b] = false;
            }
    }

    // An upper bound of the masses a press at panel point (x, y) can add.
    void account_panel_press(int x, int y)
    {
        if (duplicate_rect.contains(x, y))
            estimate_ *= 2;
        else if (save_state_rect.contains(x, y))
            saved_estimate_ = estimate_;
        else if (restore_rect.contains(x, y))
            estimate_ = std::max(estimate_, saved_estimate_);
    }

    Point panel_point()
    {
        for (;;) {
            int x = pick(0, 199), y = pick(0, 562);
            if (!quit_rect.contains(x, y) && !save_rect.contains(x, y))
                return {x, y};
        }
    }

    Point drawing_point() { return {pick(0, d_.draw_width() - 3), pick(0, d_.draw_height() - 1)}; }

    void step()
    {
        int what = pick(0, 99);
        if (what < 25) {
            // A click in the drawing area, any button, sometimes with Shift.
            Point p = drawing_point();
            bool shift = chance(20);
            if (shift)
                d_.modifier(XK_Shift_L, true);
            d_.click(d_.drawing(), p.x, p.y, pick(1, 5));
            if (shift)
                d_.modifier(XK_Shift_L, false);
            estimate_++;
        } else if (what < 45) {
            // A drag in the drawing area; it may end outside it.
            Point a = drawing_point(), b = drawing_point();
            if (chance(10))
                b.x = -pick(1, 150);
            d_.drag(d_.drawing(), a.x, a.y, b.x, b.y, pick(1, 3), pick(1, 10));
            estimate_++;
        } else if (what < 52) {
            // A lone press or a lone release (gestures cut short or doubled).
            int b = pick(1, 5);
            if (held_[b]) {
                d_.release(b);
                held_[b] = false;
            } else {
                Point p = drawing_point();
                d_.move(d_.drawing(), p.x, p.y);
                d_.press(b);
                held_[b] = true;
                estimate_++;
            }
        } else if (what < 70) {
            // A click on the panel, mostly button 1.
            Point p = panel_point();
            int b = chance(70) ? 1 : pick(2, 3);
            if (held_[b])
                return;
            account_panel_press(p.x, p.y);
            d_.click(d_.panel(), p.x, p.y, b);
        } else if (what < 74) {
            // Holding a slider arrow with button 2 or 3 lets it repeat.
            Point p = panel_point();
            int b = pick(2, 3);
            if (held_[b] || held_[1])
                return;
            account_panel_press(p.x, p.y);
            d_.move(d_.panel(), p.x, p.y);
            d_.press(b);
            sleep_ms(pick(0, 80));
            Point q = chance(50) ? p : panel_point();
            d_.move(d_.panel(), q.x, q.y);
            d_.release(b);
        } else if (what < 97) {
            typing();
        } else if (what < 98) {
            save_file();
        } else {
            // Mode and run switches are common targets.
            const Point targets[] = {panel::edit,    panel::mass,       panel::spring, panel::go,
                                     panel::gravity, panel::select_all, panel::del};
            if (held_[1])
                return;
            d_.click_panel(targets[pick(0, 6)]);
        }
    }

    void typing()
    {
        // Over the drawing area keys edit the file name; over the panel they
        // may go to a slider in entry.
        if (chance(60)) {
            Point p = drawing_point();
            d_.move(d_.drawing(), p.x, p.y);
        } else {
            Point p = panel_point();
            d_.move(d_.panel(), p.x, p.y);
        }
        static const KeySym specials[] = {XK_Return, XK_Escape, XK_BackSpace, XK_Delete,
                                          XK_Left,   XK_Right,  XK_Home,      XK_End,
                                          XK_Tab,    XK_Begin,  XK_F1,        XK_KP_Enter};
        static const KeySym controls[] = {XK_a, XK_b, XK_d, XK_e, XK_f, XK_k,
                                          XK_l, XK_t, XK_u, XK_y, XK_g, XK_q};
        // Lower-case letters, digits and a few signs: never a capital Q, and
        // nothing that names a folder outside the scratch folder.
        static const char text[] = "abcdefghijklmnopqrstuvwxyz0123456789.-+e ";
        int n = pick(1, 6);
        for (int i = 0; i < n; i++) {
            int k = pick(0, 99);
            if (k < 55) {
                d_.type(std::string(1, text[pick(0, (int)sizeof text - 2)]));
            } else if (k < 80) {
                KeySym sym = specials[pick(0, 11)];
                if (sym == XK_Return)
                    estimate_ += example_masses_;  // perhaps an insert of the example
                d_.key(sym);
            } else {
                d_.key(controls[pick(0, 11)], true);
            }
        }
    }

    void save_file()
    {
        release_all();
        char name[32];
        snprintf(name, sizeof name, "soak%d", saves_++ % 4);
        s_.file_command(panel::save_file, s_.scratch.file(name));
    }

    Session &s_;
    Driver &d_;
    std::mt19937 rng_;
    int example_masses_;
    bool held_[6] = {};
    long estimate_ = 0, saved_estimate_ = 0;
    long actions_ = 0;
    int resets_ = 0, saves_ = 0, slow_barriers_ = 0;
};

class Soak : public SessionTest {};

TEST_F(Soak, RandomInputForAMinute)
{
    unsigned seed = (unsigned)time(nullptr);
    if (const char *e = getenv("QM_SOAK_SEED"))
        seed = (unsigned)strtoul(e, nullptr, 10);
    int seconds = 60;
    if (const char *e = getenv("QM_SOAK_SECONDS"))
        seconds = atoi(e);
    printf("soak seed %u (repeat with QM_SOAK_SEED=%u), %d s\n", seed, seed, seconds);
    fflush(stdout);
    RecordProperty("seed", std::to_string(seed));

    // The structure to start from: a shipped example picked by the seed, or
    // a grid of our own.
    std::vector<std::string> shipped = shipped_examples();
    std::string example =
        shipped.empty() ? example_file() : qmtest::read_text(shipped[seed % shipped.size()]);
    printf("soak example: %s\n",
           shipped.empty() ? "4 x 4 grid" : shipped[seed % shipped.size()].c_str());
    qmf_file parsed = parse_qmf(example);
    ASSERT_TRUE(parsed.ok);

    // Loaded through the file-name line once the soak begins.
    s.scratch.write("example.qmf", example);

    random_input soak(s, seed, (int)parsed.masses.size());
    soak.run(now_ms() + seconds * 1000L);
    printf("soak: %ld actions, %d resets, %d slow answers\n", soak.actions(), soak.resets(),
           soak.slow_barriers());

    ASSERT_TRUE(s.prog->running())
        << "the program ended during the soak (seed " << seed << "); stderr:\n"
        << s.prog->stderr_text();
    EXPECT_TRUE(d.barrier(5000)) << "no answer within 5 s after the soak (seed " << seed << ")";
    EXPECT_EQ(s.quit(5000), 0) << "seed " << seed;
    std::string err = s.prog->stderr_text();
    EXPECT_FALSE(has_runtime_report(err)) << "seed " << seed << ":\n" << err;
}

}  // namespace
