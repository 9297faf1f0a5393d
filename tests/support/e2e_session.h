// Driving the built program from outside, as a user would: a private Xvfb
// server, a scratch folder, the program as a child process, and a client
// connection that finds its windows, sends real input through XTest and
// reads pixels back.  SessionTest puts them together for one test.
#ifndef QM_E2E_SESSION_H
#define QM_E2E_SESSION_H

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "xserver.h"

namespace e2e {

// Each session has a server of its own, so that the global pointer and
// keyboard of XTest belong to one test at a time.
using XServer = qmtest::xserver;
using qmtest::now_ms;
using qmtest::sleep_ms;

// The session's folder: the working folder and QUIVERMESHDIR of the
// program, holding its home and state folders ("home", "state") too.
class Scratch : public qmtest::scratch_dir {
public:
    Scratch();
};

// The program under test, started in the scratch folder with QUIVERMESHDIR
// pointing there, HOME and XDG_STATE_HOME at folders of the scratch folder,
// and no QUIVERMESH_* setting of ours in its environment, so parallel
// sessions never share a file; its standard error goes to a file.
class Program {
public:
    Program(const XServer &server, const Scratch &scratch, std::vector<std::string> args = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    // Waits up to timeout_ms for the exit; true with the exit status (or 128
    // plus the signal) when it ended.
    bool wait_exit(int timeout_ms, int *status);
    bool running();
    std::string stderr_text() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string err_path_;
};

// True when a sanitizer or another runtime check wrote a report.
bool has_runtime_report(const std::string &stderr_text);

// A grabbed window image.
class Image {
public:
    Image() = default;
    explicit Image(XImage *img);
    ~Image();
    Image(Image &&o) noexcept;
    Image &operator=(Image &&o) noexcept;
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    bool ok() const { return img_ != nullptr; }
    int width() const;
    int height() const;
    unsigned long pixel(int x, int y) const;  // 0 outside
    // Pixels of the given value in the rectangle [x0, x1] x [y0, y1].
    int count(unsigned long value, int x0, int y0, int x1, int y1) const;
    bool same_as(const Image &o) const;
    // Writes the image as a binary PPM (for looking at a failure).
    bool save_ppm(const std::string &path) const;

private:
    XImage *img_ = nullptr;
};

// Panel coordinates of a few controls (pixels of the panel window).
struct Point {
    int x, y;
};
namespace panel {
const Point edit{147, 29}, mass{52, 79}, spring{147, 79};
const Point fixed_mass{12, 186}, show_springs{108, 186}, grid_snap{132, 402};
const Point gravity{18, 243}, go{163, 243};
const Point del{148, 422}, select_all{148, 447}, save_state{49, 474}, restore_state{148, 474};
const Point duplicate{49, 499}, insert_file{148, 499}, load_file{49, 524}, save_file{148, 524};
const Point reset{49, 549}, quit{148, 549};
// Number box of the slider whose rectangle starts at (4, y1) and ends at y2.
inline Point slider_box(int y1, int y2) { return {4 + 57, (y1 + y2 - 16) / 2 + 7}; }
inline Point slider_left(int y1, int y2) { return {4 + 8, (y1 + y2 - 16) / 2 + 8}; }
inline Point slider_right(int y1, int y2) { return {4 + 108, (y1 + y2 - 16) / 2 + 8}; }
const Point mass_box = slider_box(110, 125), elasticity_box = slider_box(127, 142);
const Point kspring_box = slider_box(144, 159), kdamp_box = slider_box(161, 176);
const Point grid_box = slider_box(394, 410);
}  // namespace panel

// The client side: one connection to the server, the program's windows, and
// input through XTest.
class Driver {
public:
    explicit Driver(const XServer &server);
    ~Driver();
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;
    bool connected() const { return dpy_ != nullptr; }
    bool has_xtest() const { return xtest_; }

    // Waits for the program's main window "Quivermesh" and its three child
    // windows, then for the program to have drawn its panel.
    bool attach(int timeout_ms = 10000);

    Display *display() const { return dpy_; }
    Window main_win() const { return main_; }
    Window panel() const { return acts_; }
    Window drawing() const { return draw_; }
    Window text() const { return text_; }
    int draw_width() const { return draw_w_; }
    int draw_height() const { return draw_h_; }

    unsigned long black() const { return black_; }
    unsigned long white() const { return white_; }
    unsigned long green() const { return green_; }

    // Pointer and buttons.
    void move(Window w, int x, int y);
    void press(int button);
    void release(int button);
    void click(Window w, int x, int y, int button = 1);
    // Panel points are given at scale 1, and land in the same control at
    // the program's scale.
    void click_panel(Point p, int button = 1)
    {
        click(acts_, p.x * scale_ + scale_ / 2, p.y * scale_ + scale_ / 2, button);
    }
    // The scale the program was started at: its windows, and the panel
    // points, are that many times larger.
    void set_scale(int k) { scale_ = k; }
    int scale() const { return scale_; }
    // Press at the start, steps motion events along the line, release at the
    // end.
    void drag(Window w, int x0, int y0, int x1, int y1, int button, int steps = 8);

    // Keys: a keysym with optional Shift / Control, or a text of printable
    // characters (Shift added where the keymap needs it).
    void key(KeySym sym, bool control = false);
    void type(const std::string &text);
    void modifier(KeySym sym, bool down);

    // Returns once the program has handled every event sent so far: paints a
    // mark on the panel, sends an exposure and waits for the program's
    // redraw to cover the mark.  False when it did not answer in time.
    bool barrier(int timeout_ms = 5000);

    Image grab(Window w);
    // Waits (bounded) until pred holds for a fresh grab of the drawing area.
    template <class Pred>
    bool wait_drawing(Pred pred, int timeout_ms = 10000);
    // Waits until two grabs of the drawing area taken apart are equal and
    // pred holds.
    template <class Pred>
    bool wait_drawing_settled(Pred pred, int timeout_ms = 20000);

    // Whether the strip starts with text, drawn as the program draws it at
    // scale 1: in the font 6x10 from x 3 on baseline 10, black on white.
    bool strip_starts_with(const std::string &text);

    // Ink near a point of the drawing area: pixels of the foreground colour
    // in the square of the given half size.
    int ink_near(const Image &img, int x, int y, int half = 2) const;

private:
    Display *dpy_ = nullptr;
    bool xtest_ = false;
    Window main_ = 0, acts_ = 0, draw_ = 0, text_ = 0;
    int draw_w_ = 0, draw_h_ = 0;
    int scale_ = 1;
    unsigned long black_ = 0, white_ = 0, green_ = 0, red_ = 0;
    GC gc_ = nullptr;
};

// One program under test with everything it needs: its own server, its
// scratch folder, the process and a driver attached to its windows.
class Session {
public:
    Session() = default;
    // A server with the given screen and server arguments.
    explicit Session(const char *screen, const std::vector<std::string> &extra = {})
        : server(screen, extra)
    {}
    XServer server;
    Scratch scratch;
    Driver drv{server};
    std::unique_ptr<Program> prog;

    // Starts the program and attaches to it; "" on success, else what failed.
    std::string start(std::vector<std::string> args = {});
    // Clicks "Quit"; the exit status, or -1 when it did not end in time.
    int quit(int timeout_ms = 5000);
    // Quit ends the program with status 0 and no runtime report on its
    // standard error.
    ::testing::AssertionResult quits_cleanly(int timeout_ms = 5000);
    // Runs a file button with the name typed over the drawing area: the line
    // is emptied (Ctrl-U), name typed, Return pressed.
    void file_command(Point button, const std::string &name);
    // Clicks a panel control and waits for the program to have handled it.
    void panel_click(Point p, int button = 1);
};

// A test with a started session: the program is running and the driver
// attached when the test body begins.  dw and h are the drawing area's
// window and height, the two facts most tests start from.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.start(), "");
        dw = d.drawing();
        h = d.draw_height();
    }

    Session s;
    Driver &d = s.drv;
    Window dw = 0;
    int h = 0;
};

template <class T>
class SessionTestWithParam : public SessionTest, public ::testing::WithParamInterface<T> {};

template <class Pred>
bool Driver::wait_drawing(Pred pred, int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    for (;;) {
        Image img = grab(draw_);
        if (img.ok() && pred(img))
            return true;
        if (now_ms() > end)
            return false;
        sleep_ms(20);
    }
}

template <class Pred>
bool Driver::wait_drawing_settled(Pred pred, int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    Image last = grab(draw_);
    for (;;) {
        sleep_ms(250);
        Image img = grab(draw_);
        if (img.ok() && last.ok() && img.same_as(last) && pred(img))
            return true;
        if (now_ms() > end)
            return false;
        last = std::move(img);
    }
}

}  // namespace e2e

#endif
