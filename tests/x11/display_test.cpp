// The resources made by init_x, read back from the server: windows and their
// layout, pixmaps, colours, the graphics contexts' settings, event masks,
// the window-manager properties, the icon and the start-up picture.
#include <sys/wait.h>
#include <unistd.h>

#include "bitmaps/bitmaps.h"
#include "core/frontend.h"
#include "display_support.h"

using namespace qmtest;

namespace {

// Checks what init_x leaves on the X server by reading it back through Xlib. The suite brings the
// display up once and photographs the drawing pixmap; the tests in this process share that
// connection and compare windows, pixmaps, contexts and properties with fixed tables. Tests that
// need other init_x arguments, another display or a call to fatal fork a child, drop the inherited
// connection there, and get the outcome back as an exit status. The status is either a plain
// answer or a set of bits, one for each condition that held.
qmtest::image startup_image;  // draw_pm as init_x left it

// A forked child opens a connection of its own; the parent's stays reachable
// here so that the leak checker does not count it.
Display *parent_connection;

// Called in the child, after fork and before init_x or fatal. The child has its own copy of xres,
// so clearing dpy there leaves the parent's connection in use, and fatal can be tried with no
// display open.
void forget_parent_connection()
{
    parent_connection = xres.dpy;
    xres.dpy = nullptr;
}

class DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bring_up(false);
        // Taken before any test body runs, since later drawing into draw_pm would replace the
        // start-up picture.
        startup_image = grab_pm();
    }
};

struct geom {
    int x, y;
    unsigned w, h, border, depth;
};

// Serves windows and pixmaps alike. For a window, x and y give the outer corner of its border
// relative to the parent, while w and h leave the border out. The root window is an output Xlib
// insists on and is dropped.
geom geometry_of(Drawable d)
{
    geom g{};
    Window root;
    XGetGeometry(xres.dpy, d, &root, &g.x, &g.y, &g.w, &g.h, &g.border, &g.depth);
    return g;
}

// Reads one pixel of X bitmap data: rows are padded to whole bytes and the lowest bit is the
// leftmost pixel. At width 9 a row takes (9 + 7) / 8 = 2 bytes, so pixel (8, 1) is bit 0 of byte
// 3.
int bit(const unsigned char *bits, int width, int x, int y)
{
    return (bits[y * ((width + 7) / 8) + x / 8] >> (x % 8)) & 1;
}

TEST_F(DisplayTest, WindowLayout)
{
    // Neighbouring windows share a border line. acts_win, 200 wide with a border of 1 on each
    // side, covers columns 0 to 201, and draw_win starts at 201; draw_win covers rows 0 to 551 and
    // text_win starts at 551. A change to one size therefore moves the others.
    struct {
        Window w;
        int x, y;
        unsigned wd, ht;
    } cases[] = {
        {xres.main_win, 0, 0, 843, 565},
        {xres.acts_win, 0, 0, 200, 563},
        {xres.draw_win, 201, 0, 642, 550},
        {xres.text_win, 201, 551, 642, 14},
    };
    for (auto &c : cases) {
        geom g = geometry_of(c.w);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.w, c.wd);
        EXPECT_EQ(g.h, c.ht);
        EXPECT_EQ(g.border, 1u);
        XWindowAttributes a;
        XGetWindowAttributes(xres.dpy, c.w, &a);
        // IsViewable also requires the ancestors to be mapped, so a mapped child of an unmapped
        // main_win would fail here.
        EXPECT_EQ(a.map_state, IsViewable);
    }
    EXPECT_EQ(xres.main_wid, 843);
    EXPECT_EQ(xres.main_ht, 565);
    EXPECT_EQ(xres.draw_wid, 642);
    EXPECT_EQ(xres.draw_ht, 550);
    EXPECT_EQ(app_world().draw_wid, 642) << "the world's area is the display's";
    EXPECT_EQ(app_world().draw_ht, 550);
}

TEST_F(DisplayTest, PixmapsAreOneBitDeep)
{
    struct {
        Pixmap p;
        unsigned w, h;
    } cases[] = {{xres.draw_pm, 642, 550}, {xres.acts_pm, 200, 563}, {xres.startup_pm, 160, 164}};
    for (auto &c : cases) {
        geom g = geometry_of(c.p);
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h);
        EXPECT_EQ(g.depth, 1u);
    }
    // Both corners given to count are inclusive, hence 199 and 562 for a 200 by 563 pixmap.
    EXPECT_EQ(grab(xres.acts_pm, 0, 0, 200, 563, false).count(0, 0, 199, 562), 0)
        << "panel image cleared";
}

TEST_F(DisplayTest, StartupPictureIsCentredAtStart)
{
    // Gives (241, 193), so the picture fills columns 241 to 400 and rows 193 to 356; everything
    // around it must be paper.
    int x0 = (642 - 160) / 2, y0 = (550 - 164) / 2;
    int ink = 0;
    for (int y = 0; y < 550; y++)
        for (int x = 0; x < 642; x++) {
            int want = 0;
            if (x >= x0 && x < x0 + 160 && y >= y0 && y < y0 + 164)
                want = bit(startup_bits, 160, x - x0, y - y0);
            // An assertion rather than an expectation, so a shifted picture stops at its first
            // wrong pixel instead of reporting thousands.
            ASSERT_EQ(startup_image.at(x, y), want) << x << "," << y;
            ink += want;
        }
    // Without this, a blank bitmap compared with a blank pixmap would pass.
    EXPECT_GT(ink, 500);
}

TEST_F(DisplayTest, ColoursAsNamed)
{
    // The test server is 24-bit true colour.
    EXPECT_EQ(xres.fcolor, 0xffffffUL);
    EXPECT_EQ(xres.bcolor, 0x000000UL);
    EXPECT_EQ(xres.hcolor, 0x00ff00UL) << "green is the highlight default on a colour display";
    EXPECT_EQ(xres.planes, DefaultDepth(xres.dpy, DefaultScreen(xres.dpy)));
    EXPECT_EQ(xres.xfd, ConnectionNumber(xres.dpy));
}

struct gc_case {
    const char *name;
    GC *gc;
    unsigned long fg, bg;
    int line_width, line_style, fill_style;
};

TEST_F(DisplayTest, GraphicsContextSettings)
{
    const int spthick = app_world().spthick;
    // The first five contexts draw in one-bit pixmaps, where 1 is ink and 0 paper; the rest carry
    // the display's pixel values. selectboxgc is solid here because the default green differs from
    // both white and black.
    const gc_case cases[] = {
        {"drawgc", &xres.drawgc, 1, 0, 0, LineSolid, FillSolid},
        {"sdrawgc", &xres.sdrawgc, 1, 0, spthick, LineSolid, FillSolid},
        {"selectgc", &xres.selectgc, 1, 0, 0, LineSolid, FillStippled},
        {"selectlinegc", &xres.selectlinegc, 1, 0, spthick, LineOnOffDash, FillSolid},
        {"erasegc", &xres.erasegc, 0, 0, 0, LineSolid, FillSolid},
        {"fggc", &xres.fggc, xres.fcolor, xres.bcolor, 0, LineSolid, FillSolid},
        {"bggc", &xres.bggc, xres.bcolor, xres.bcolor, 0, LineSolid, FillSolid},
        {"revgc", &xres.revgc, xres.bcolor, xres.hcolor, 0, LineSolid, FillSolid},
        {"hlgc", &xres.hlgc, xres.hcolor, xres.bcolor, 0, LineSolid, FillSolid},
        {"selectboxgc", &xres.selectboxgc, xres.hcolor, xres.bcolor, 0, LineSolid, FillSolid},
    };
    for (const gc_case &c : cases) {
        XGCValues v;
        // Xlib fills in just the fields named in the mask, so a check on a further field needs its
        // bit added here.
        ASSERT_TRUE(XGetGCValues(xres.dpy, *c.gc,
                                 GCForeground | GCBackground | GCLineWidth | GCLineStyle |
                                     GCFillStyle | GCFont | GCDashOffset,
                                 &v))
            << c.name;
        EXPECT_EQ(v.foreground, c.fg) << c.name;
        EXPECT_EQ(v.background, c.bg) << c.name;
        EXPECT_EQ(v.line_width, c.line_width) << c.name;
        EXPECT_EQ(v.line_style, c.line_style) << c.name;
        EXPECT_EQ(v.fill_style, c.fill_style) << c.name;
        // The dash list cannot be read back; the dotted spring's pixels
        // show it (draw_test).
        EXPECT_EQ(v.dash_offset, 0) << c.name;
        // Every context carries the 6x10 font.
        XFontStruct *f = XQueryFont(xres.dpy, v.font);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->max_bounds.width, 6) << c.name;
        EXPECT_EQ(f->ascent + f->descent, 10) << c.name;
        // Frees the client's description of the font and leaves the font itself open. XFreeFont
        // would also close the font the contexts were given.
        XFreeFontInfo(nullptr, f, 1);
    }
}

TEST_F(DisplayTest, StippleIsACheckerboard)
{
    XGCValues v;
    ASSERT_TRUE(XGetGCValues(xres.dpy, xres.selectgc, GCStipple, &v));
    geom g = geometry_of(v.stipple);
    // The size is asserted first because reading a 2 by 2 area from a smaller pixmap is an X
    // error. Ink falls where x + y is even.
    ASSERT_EQ(g.w, 2u);
    ASSERT_EQ(g.h, 2u);
    image st = grab(v.stipple, 0, 0, 2, 2, false);
    EXPECT_EQ(st.at(0, 0), 1);
    EXPECT_EQ(st.at(1, 1), 1);
    EXPECT_EQ(st.at(1, 0), 0);
    EXPECT_EQ(st.at(0, 1), 0);
}

TEST_F(DisplayTest, EventMasks)
{
    const long panel = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                       Button1MotionMask | Button2MotionMask | Button3MotionMask;
    struct {
        Window w;
        long mask;
    } cases[] = {
        {xres.main_win, ExposureMask | StructureNotifyMask},
        {xres.text_win, ExposureMask | KeyPressMask},
        {xres.acts_win, panel},
        {xres.draw_win, panel},
    };
    for (auto &c : cases) {
        XWindowAttributes a;
        XGetWindowAttributes(xres.dpy, c.w, &a);
        // your_event_mask holds what this connection selected, and equality makes a surplus event
        // fail as well as a missing one.
        EXPECT_EQ(a.your_event_mask, c.mask);
    }
}

TEST_F(DisplayTest, WindowManagerProperties)
{
    char *name = nullptr;
    ASSERT_TRUE(XFetchName(xres.dpy, xres.main_win, &name));
    EXPECT_STREQ(name, "Quivermesh");
    XFree(name);
    char *icon_name = nullptr;
    ASSERT_TRUE(XGetIconName(xres.dpy, xres.main_win, &icon_name));
    EXPECT_STREQ(icon_name, "Quivermesh");
    XFree(icon_name);

    char **argv = nullptr;
    int argc = 0;
    ASSERT_TRUE(XGetCommand(xres.dpy, xres.main_win, &argv, &argc));
    ASSERT_EQ(argc, 1);
    EXPECT_STREQ(argv[0], "quivermesh");
    XFreeStringList(argv);

    XSizeHints h;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(xres.dpy, xres.main_win, &h, &supplied));
    EXPECT_EQ(h.flags & (PSize | PMinSize), PSize | PMinSize);
    // These flags would tell the window manager that the user chose the place or size, when the
    // program did.
    EXPECT_FALSE(h.flags & (USPosition | USSize));
    EXPECT_EQ(h.width, 843);
    EXPECT_EQ(h.height, 565);
    EXPECT_EQ(h.min_width, 400);
    // The minimum height equals the initial height, so the window may be narrowed to 400 but not
    // made shorter.
    EXPECT_EQ(h.min_height, 565);

    // Both the input hint and the icon survive (setting the icon through the
    // standard properties would otherwise drop the input hint).
    XWMHints *wm = XGetWMHints(xres.dpy, xres.main_win);
    ASSERT_NE(wm, nullptr);
    EXPECT_TRUE(wm->flags & InputHint);
    EXPECT_TRUE(wm->input);
    ASSERT_TRUE(wm->flags & IconPixmapHint);
    // The id is copied out before the hints are freed; the pixmap lives on the server and outlasts
    // the structure.
    Pixmap icon = wm->icon_pixmap;
    XFree(wm);

    geom g = geometry_of(icon);
    ASSERT_EQ(g.w, 32u);
    ASSERT_EQ(g.h, 32u);
    EXPECT_EQ((int)g.depth, xres.planes);
    XImage *xi = XGetImage(xres.dpy, icon, 0, 0, 32, 32, AllPlanes, ZPixmap);
    ASSERT_NE(xi, nullptr);
    int ink = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // The icon has the screen's full depth, yet its pixels are expected to hold the plain
            // values 0 and 1, not fcolor and bcolor.
            EXPECT_EQ(XGetPixel(xi, x, y), (unsigned long)bit(icon_bits, 32, x, y))
                << x << "," << y;
            ink += bit(icon_bits, 32, x, y);
        }
    XDestroyImage(xi);
    EXPECT_GT(ink, 100);
}

TEST_F(DisplayTest, GetPixmapKeepsTheBits)
{
    // Nine columns force a second byte in each row, with seven bits of padding, so a wrong row
    // stride would show.
    static const unsigned char bits[] = {0x81, 0x01, 0x7e, 0x00, 0x00, 0x01};  // 9 x 3
    Pixmap p = get_pixmap(bits, 9, 3);
    geom g = geometry_of(p);
    EXPECT_EQ(g.depth, 1u);
    image im = grab(p, 0, 0, 9, 3, false);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 9; x++)
            EXPECT_EQ(im.at(x, y), bit(bits, 9, x, y)) << x << "," << y;
    // The pixmap from get_pixmap is the caller's to free.
    XFreePixmap(xres.dpy, p);
}

// The highlight choice and the selection box's line style, each in a child
// process of its own since init_x runs once per process.
struct highlight_case {
    // A null hl leaves the choice to init_x. dashed and hcolor are the expected results: in the
    // table below, the box is dotted when hl repeats either fg or bg.
    const char *fg, *bg, *hl;
    bool dashed;
    unsigned long hcolor;
};

// The child returns bit 1 for a dotted selection box and bit 2 for the expected highlight pixel,
// so dotted with the right colour gives 3 and solid with the right colour gives 2. The result is
// -1 if the child did not exit normally.
int probe_highlight(const highlight_case &c, const char *display = nullptr)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (display)
            setenv("DISPLAY", display, 1);
        static char name[] = "quivermesh";
        static char *argv[] = {name, nullptr};
        forget_parent_connection();
        init_x(1, argv, nullptr, nullptr, c.fg, c.bg, c.hl, 0);
        XGCValues v;
        XGetGCValues(xres.dpy, xres.selectboxgc, GCLineStyle, &v);
        int code = (v.line_style == LineOnOffDash ? 1 : 0) | (xres.hcolor == c.hcolor ? 2 : 0);
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit
        // would run and flush a second time.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether init_x on the given display, without a highlight name, made the
// highlight the foreground colour: 1 if so, 0 if not.
int probe_foreground_is_highlight(const char *display)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display, 1);
        static char name[] = "quivermesh";
        static char *argv[] = {name, nullptr};
        forget_parent_connection();
        init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
        // The second comparison rules out a display on which foreground and background came out as
        // the same pixel, where a matching highlight would prove little.
        _exit(xres.hcolor == xres.fcolor && xres.fcolor != xres.bcolor ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DisplayTest, HighlightDefaultAndSelectionBoxStyle)
{
    const highlight_case cases[] = {
        {"white", "black", nullptr, false, 0x00ff00}, {"white", "black", "blue", false, 0x0000ff},
        {"white", "black", "white", true, 0xffffff},  {"red", "black", "red", true, 0xff0000},
        {"white", "black", "black", true, 0x000000},  {"black", "white", nullptr, false, 0x00ff00},
    };
    for (const highlight_case &c : cases) {
        int code = probe_highlight(c);
        // Bit 2 is demanded of each row, so the colour must match whichever line style is
        // expected.
        EXPECT_EQ(code, (c.dashed ? 1 : 0) | 2)
            << c.fg << " " << c.bg << " " << (c.hl ? c.hl : "-");
    }
}

// Without colour the highlight falls back to the foreground, and the
// selection box, no longer set apart by colour, is dotted.
TEST_F(DisplayTest, GreyScaleDisplayHighlightsWithForeground)
{
    const char *classes[] = {"0", "1"};  // StaticGray, GrayScale
    for (const char *cc : classes) {
        xserver grey("640x600x8", {"-cc", cc});
        ASSERT_TRUE(grey.ok());
        // White on a grey-scale display is its brightest grey.
        int code = probe_highlight({"white", "black", nullptr, true, 0}, grey.display().c_str());
        // Just the dotted bit is looked at. The hcolor of 0 passed above is a filler, as the pixel
        // for white depends on the server's colormap; the next probe compares the pixels inside
        // the child instead.
        EXPECT_EQ(code & 1, 1) << "dotted selection box, class " << cc;
        int fg_code = probe_foreground_is_highlight(grey.display().c_str());
        EXPECT_EQ(fg_code, 1) << "class " << cc;
    }
}

// With a spring thickness set before init_x, both spring contexts draw lines
// that wide: a horizontal spring covers three rows.
TEST_F(DisplayTest, SpringThicknessWidensSpringLines)
{
    pid_t pid = fork();
    if (pid == 0) {
        static char name[] = "quivermesh";
        static char *argv[] = {name, nullptr};
        forget_parent_connection();
        World &w = app_world();
        // Changes the child's copy of the world, so the parent's thickness stays as it was for
        // later tests.
        w.spthick = 3;
        init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, w.spthick);
        XGCValues a, b;
        XGetGCValues(xres.dpy, xres.sdrawgc, GCLineWidth, &a);
        XGetGCValues(xres.dpy, xres.selectlinegc, GCLineWidth, &b);
        int code = (a.line_width == 3 ? 1 : 0) | (b.line_width == 3 ? 2 : 0);
        init_objects(w);
        w.params.show_spring = 1;
        int m1 = add_mass(w, 100, 300).radius(1);
        int m2 = add_mass(w, 300, 300).radius(1);
        add_spring(w, m1, m2);
        review_system(1);
        image im = grab_pm();
        // Model y runs upwards: 550 - 300 puts the spring on row 250. Columns 150 to 250 stay
        // clear of the end discs, and 101 columns times rows 249 to 251 make the 303 pixels; the
        // two rows on either side must be blank.
        int row = w.draw_ht - 300;
        if (im.count(150, row - 1, 250, row + 1) == 303 &&
            im.count(150, row - 3, 250, row - 2) == 0 && im.count(150, row + 2, 250, row + 3) == 0)
            code |= 4;
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 1 and 2 for the two contexts' line widths, plus 4 for the drawn pixels.
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// fatal prints its message unchanged, releases the display and exits 255,
// also before the display is open.
int run_fatal(bool open_first, const char *msg, int err_fd)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Standard error is redirected before init_x, so anything printed while the display opens
        // would land in the pipe too and spoil the exact match.
        dup2(err_fd, 2);
        forget_parent_connection();
        if (open_first) {
            static char name[] = "quivermesh";
            static char *argv[] = {name, nullptr};
            init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
        }
        fatal(msg);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DisplayTest, FatalReleasesAndExits255)
{
    struct {
        bool open_first;
        const char *msg;
        const char *expected;
    } cases[] = {
        {true, "Out of memory", "Out of memory"},
        {false, "Out of memory", "Out of memory"},
        {true, nullptr, ""},
    };
    for (auto &c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        int status = run_fatal(c.open_first, c.msg, fds[1]);
        // The parent's write end must be closed before the read. Otherwise the null message, which
        // leaves the pipe empty, would make read wait forever instead of reporting end of file.
        close(fds[1]);
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        // Covers end of file and a failed read alike: both leave an empty string.
        buf[n > 0 ? n : 0] = '\0';
        EXPECT_EQ(status, 255);
        EXPECT_STREQ(buf, c.expected);
    }
}

}  // namespace
