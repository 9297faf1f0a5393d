// The looks of masses and springs, the refresh box, the start-up picture,
// copying to the window, and drawing far or non-finite positions, all read
// back from the server with XGetImage.
#include <cmath>
#include <limits>

#include "bitmaps/bitmaps.h"
#include "display_support.h"

using namespace qmtest;

namespace {

class DrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bring_up(); }
    void SetUp() override
    {
        ASSERT_NE(xres.dpy, nullptr);
        fresh_store();
        drawing.bboxing = 1;
        app_world().spthick = 0;
        pump();
    }
};

// Window point of a mass placed by the tests: integral model values map
// exactly.
struct wpt {
    int x, y;
};

wpt place(double x, double y) { return {(int)x, app_world().draw_ht - (int)y}; }

// X puts pixel centres on integer coordinates, so a disc with corner
// (x - r, y - r) and size 2r + 1 is centred on (x + 1/2, y + 1/2) with radius
// r + 1/2.  Pixels on its rim may go either way and are not checked.
int disc_side(int dx, int dy, int r)
{
    double d = std::hypot(dx - 0.5, dy - 0.5);
    if (d <= r + 0.5 - 0.75)
        return 1;
    if (d >= r + 0.5 + 0.75)
        return 0;
    return -1;
}

TEST_F(DrawTest, FreeDiscIsSolidInkOfItsRadius)
{
    World &w = app_world();
    for (int r : {1, 3, 7}) {
        fresh_store();
        add_mass(w, 100, 200).radius(r);
        review_system(1);
        image im = grab_pm();
        wpt c = place(100, 200);
        for (int dy = -r - 3; dy <= r + 3; dy++)
            for (int dx = -r - 3; dx <= r + 3; dx++) {
                int side = disc_side(dx, dy, r);
                if (side >= 0) {
                    EXPECT_EQ(im.at(c.x + dx, c.y + dy), side)
                        << "r " << r << " at " << dx << "," << dy;
                }
            }
        // The window shows the same picture in the foreground colour.
        image win = grab_win();
        EXPECT_EQ(win.at(c.x, c.y), 1);
        EXPECT_EQ(win.at(c.x + r + 2, c.y), 0);
    }
}

// Selected discs and rings are half-toned by the 2x2 stipple; the paper disc
// drawn first hides what lies beneath, here a spring through the centre.
TEST_F(DrawTest, SelectedDiscIsHalfToneOverPaper)
{
    World &w = app_world();
    const int r = 6;
    int a = add_mass(w, 60, 300).radius(1), b = add_mass(w, 300, 300).radius(1);
    add_spring(w, a, b);
    add_mass(w, 180, 300).radius(r).status(S_SELECTED);
    review_system(1);
    image im = grab_pm();
    wpt c = place(180, 300);
    EXPECT_EQ(im.at(c.x - 2 * r, c.y), 1) << "the spring is drawn outside the disc";
    int inside = 0;
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
            if (disc_side(dx, dy, r) != 1)
                continue;
            int x = c.x + dx, y = c.y + dy;
            EXPECT_EQ(im.at(x, y), (x + y) % 2 == 0 ? 1 : 0) << dx << "," << dy;
            inside++;
        }
    EXPECT_GT(inside, 90);
}

struct ring_case {
    const char *name;
    int status;
    bool halftone;
};

class FixedRingTest : public DrawTest, public ::testing::WithParamInterface<ring_case> {};

// A fixed mass is a ring of radius 4 whatever its own radius; the centre is
// paper even with a spring under it.
TEST_P(FixedRingTest, RingOfRadiusFour)
{
    World &w = app_world();
    const ring_case &rc = GetParam();
    image first;
    for (int radius : {1, 20}) {
        fresh_store();
        int a = add_mass(w, 60, 300).radius(1), b = add_mass(w, 300, 300).radius(1);
        add_spring(w, a, b);
        add_mass(w, 180, 300).radius(radius).status(rc.status);
        review_system(1);
        image im = grab_pm();
        wpt c = place(180, 300);
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                EXPECT_EQ(im.at(c.x + dx, c.y + dy), 0) << "centre " << dx << "," << dy;
        int ring = 0;
        for (int dy = -8; dy <= 8; dy++)
            for (int dx = -8; dx <= 8; dx++) {
                int d2 = dx * dx + dy * dy;
                int x = c.x + dx, y = c.y + dy;
                if (dy == 0 && std::abs(dx) >= 5)
                    continue;  // the spring
                if (d2 >= 7 * 7) {
                    EXPECT_EQ(im.at(x, y), 0) << "outside " << dx << "," << dy;
                }
                if (im.at(x, y)) {
                    ring++;
                    EXPECT_GE(d2, 3 * 3) << dx << "," << dy;
                    if (rc.halftone) {
                        EXPECT_EQ((x + y) % 2, 0) << "half-tone " << dx << "," << dy;
                    }
                }
            }
        EXPECT_GT(ring, rc.halftone ? 8 : 20);
        // The radius field plays no part.
        if (radius == 1) {
            first = im;
        } else {
            EXPECT_EQ(first.px, im.px);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, FixedRingTest,
                         ::testing::Values(ring_case{"fixed", S_FIXED, false},
                                           ring_case{"selected", S_FIXED | S_SELECTED, true}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(DrawTest, TemporarilyFixedMassLooksFree)
{
    World &w = app_world();
    add_mass(w, 180, 300).radius(7).status(S_FIXED | S_TEMPFIXED);
    review_system(1);
    image im = grab_pm();
    wpt c = place(180, 300);
    EXPECT_EQ(im.count(c.x - 4, c.y - 4, c.x + 4, c.y + 4), 81) << "a solid disc of radius 7";
}

TEST_F(DrawTest, CentreMassGetsSquareOutline)
{
    World &w = app_world();
    const int r = 5;
    int m = add_mass(w, 200, 200).radius(r);
    w.params.center_id = m;
    review_system(1);
    image im = grab_pm();
    wpt c = place(200, 200);
    // The outline spans x - r .. x + r + 1 (an XDrawRectangle of side 2r + 1).
    for (int k = -r; k <= r + 1; k++) {
        EXPECT_EQ(im.at(c.x + k, c.y - r), 1) << "top " << k;
        EXPECT_EQ(im.at(c.x + k, c.y + r + 1), 1) << "bottom " << k;
        EXPECT_EQ(im.at(c.x - r, c.y + k), 1) << "left " << k;
        EXPECT_EQ(im.at(c.x + r + 1, c.y + k), 1) << "right " << k;
    }
    EXPECT_EQ(im.at(c.x + r + 2, c.y), 0);
    EXPECT_EQ(im.at(c.x - r - 1, c.y), 0);
}

TEST_F(DrawTest, SolidAndDottedSprings)
{
    World &w = app_world();
    int a = add_mass(w, 100, 400).radius(1), b = add_mass(w, 400, 400).radius(1);
    int c = add_mass(w, 100, 300).radius(1), d = add_mass(w, 400, 300).radius(1);
    add_spring(w, a, b);
    add_spring(w, c, d).status(S_SELECTED);
    review_system(1);
    image im = grab_pm();
    int solid = wy(400), dotted = wy(300);
    EXPECT_EQ(im.count(150, solid, 350, solid), 201);
    EXPECT_EQ(im.count(150, solid - 1, 350, solid - 1), 0) << "a thin line";
    EXPECT_EQ(im.count(150, solid + 1, 350, solid + 1), 0);
    for (int x = 150; x < 350; x++)
        EXPECT_NE(im.at(x, dotted), im.at(x + 1, dotted)) << "one on, one off at " << x;
    EXPECT_EQ(im.count(150, dotted - 1, 350, dotted - 1), 0);
}

TEST_F(DrawTest, HiddenSpringsKeepTheRubberBand)
{
    World &w = app_world();
    int a = add_mass(w, 100, 400).radius(1), b = add_mass(w, 400, 400).radius(1);
    add_spring(w, a, b);
    w.params.show_spring = 0;
    review_system(1);
    image im = grab_pm();
    EXPECT_EQ(im.count(150, wy(400), 350, wy(400)), 0) << "springs hidden";
    EXPECT_EQ(im.at(100, wy(400)), 1) << "masses still drawn";

    // The rubber band from mass a to the pointer, at model (100, 100).
    attach_band_spring(w, a);
    move_band_mass(w, 100, 100);
    review_system(1);
    im = grab_pm();
    EXPECT_EQ(im.count(100, wy(350), 100, wy(150)), wy(150) - wy(350) + 1);
    EXPECT_EQ(im.count(150, wy(400), 350, wy(400)), 0);

    kill_band_spring(w);
    review_system(1);
    im = grab_pm();
    EXPECT_EQ(im.count(100, wy(350), 100, wy(150)), 0) << "a dead band is not drawn";
}

TEST_F(DrawTest, EmptyStoreRefreshesToBlank)
{
    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, xres.draw_wid, xres.draw_ht);
    review_system(1);
    EXPECT_EQ(grab_pm().count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1), 0);
    EXPECT_EQ(grab_win().count(0, 0, win_last_x(), xres.draw_ht - 1), 0);
}
// The centre mark is drawn wherever its square reaches the area, even when
// its mass's disc lies wholly outside.  At x = -4.5 with radius 3 the square
// runs from column trunc(-7.5) = -7 to column 0, the disc from -7 to -1.
// A huge square wholly left of the area draws nothing, however its far
// edges are kept in range.
struct centre_edge_case {
    const char *name;
    double x;
    int radius;
    int column0;  // ink pixels in column 0, and in the whole area
};

class CentreMarkTest : public DrawTest, public ::testing::WithParamInterface<centre_edge_case> {};

TEST_P(CentreMarkTest, IsNotCulledWithItsMass)
{
    World &w = app_world();
    const centre_edge_case &c = GetParam();
    int m = add_mass(w, c.x, 200).radius(c.radius);
    w.params.center_id = m;
    review_system(1);
    image im = grab_pm();
    EXPECT_EQ(im.count(0, 0, 0, xres.draw_ht - 1), c.column0);
    EXPECT_EQ(im.count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1), c.column0);
    if (c.column0 > 0) {
        int top = (int)std::trunc(w.draw_ht - 200.0 - c.radius);
        EXPECT_EQ(im.at(0, top), 1);
        EXPECT_EQ(im.at(0, top + 2 * c.radius + 1), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LeftEdge, CentreMarkTest,
    ::testing::Values(centre_edge_case{"RightEdgeOnColumnZero", -4.5, 3, 2 * 3 + 2},
                      centre_edge_case{"HugeSquareWhollyLeft", -20000.5, 16000, 0}),
    [](const auto &p) { return std::string(p.param.name); });

// Masses whose square touches the area are drawn, the others skipped.
TEST_F(DrawTest, MassesAtTheEdgeAreDrawn)
{
    World &w = app_world();
    add_mass(w, -3, 200).radius(5);              // reaches columns 0 to 2
    add_mass(w, w.draw_wid + 2, 300).radius(5);  // reaches the last columns
    add_mass(w, 300, -3).radius(5);              // reaches the bottom row
    review_system(1);
    image im = grab_pm();
    EXPECT_EQ(im.at(0, wy(200)), 1);
    EXPECT_EQ(im.at(2, wy(200)), 1);
    EXPECT_EQ(im.at(xres.draw_wid - 2, wy(300)), 1);
    EXPECT_EQ(im.at(300, xres.draw_ht - 1), 1);
}

// --- The refresh box ---------------------------------------------------

TEST_F(DrawTest, MovedMassLeavesNoTrace)
{
    World &w = app_world();
    int m = add_mass(w, 100, 100).radius(4);
    review_system(1);
    review_system(0);
    const double path[][2] = {{130, 110}, {180, 160}, {400, 300}, {50, 500}};
    double px = 100, py = 100;
    for (auto &p : path) {
        w.masses[m].x = p[0];
        w.masses[m].y = p[1];
        review_system(0);
        image win = grab_win();
        EXPECT_EQ(win.at((int)px, wy(py)), 0) << "trace at " << px << "," << py;
        EXPECT_EQ(win.at((int)p[0], wy(p[1])), 1);
        EXPECT_EQ(win.count(0, 0, win_last_x(), xres.draw_ht - 1),
                  grab_pm().count(0, 0, win_last_x(), xres.draw_ht - 1));
        px = p[0], py = p[1];
    }
}

// Ink outside the structure is erased by the first bounding-box refresh
// after a full one, but not by the next ones, whose box is the structure's.
TEST_F(DrawTest, FirstBoxRefreshAfterFullCoversAll)
{
    World &w = app_world();
    add_mass(w, 300, 300);
    review_system(1);
    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, 10, 10);
    review_system(0);
    EXPECT_EQ(grab_pm().count(0, 0, 9, 9), 0);
    EXPECT_EQ(grab_win().count(0, 0, 9, 9), 0);

    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, 10, 10);
    review_system(0);
    EXPECT_EQ(grab_pm().count(0, 0, 9, 9), 100) << "the box no longer covers the corner";
}

TEST_F(DrawTest, ShrinkingToNothingStillClearsTheOldBox)
{
    World &w = app_world();
    int m = add_mass(w, 300, 300);
    review_system(1);
    review_system(0);
    review_system(0);
    w.masses[m].status = 0;
    review_system(0);
    EXPECT_EQ(grab_win().count(0, 0, win_last_x(), xres.draw_ht - 1), 0);
}

struct margin_case {
    int spthick;
    bool centre;
};

class MarginTest : public DrawTest, public ::testing::WithParamInterface<margin_case> {};

TEST_P(MarginTest, BoxIsMassBoxPlusMargin)
{
    World &w = app_world();
    w.spthick = GetParam().spthick;
    const int r = 5;
    int m = add_mass(w, 300, 200).radius(r);
    if (GetParam().centre)
        w.params.center_id = m;
    int rr = r + (GetParam().centre ? 1 : 0);
    review_system(1);
    review_system(0);
    review_system(0);
    int margin = 1 + w.spthick;
    EXPECT_EQ(drawing.bb_ulx, 300 - rr - margin);
    EXPECT_EQ(drawing.bb_lrx, 300 + rr + margin);
    EXPECT_EQ(drawing.bb_uly, w.draw_ht - (200 + rr) - margin);
    EXPECT_EQ(drawing.bb_lry, w.draw_ht - (200 - rr) + margin);
    w.spthick = 0;
}

INSTANTIATE_TEST_SUITE_P(Thickness, MarginTest,
                         ::testing::Values(margin_case{0, false}, margin_case{3, false},
                                           margin_case{0, true}, margin_case{7, true}));

TEST_F(DrawTest, BoxIsClampedToTheArea)
{
    World &w = app_world();
    add_mass(w, 2, 3).radius(5);
    add_mass(w, w.draw_wid + 1, w.draw_ht + 1).radius(5);
    review_system(1);
    review_system(0);
    review_system(0);
    EXPECT_EQ(drawing.bb_ulx, 0);
    EXPECT_EQ(drawing.bb_uly, 0);
    EXPECT_EQ(drawing.bb_lrx, xres.draw_wid - 1);
    EXPECT_EQ(drawing.bb_lry, xres.draw_ht - 1);
}

// A box whose far side would end k pixels past the last column and row
// (k = -1 ends just inside) stops on them; only k <= 0 leaves it unclamped.
TEST_F(DrawTest, BoxReachingTheFarEdgeStopsOnItsLastPixel)
{
    World &w = app_world();
    const int r = 5, margin = 1;  // spthick 0
    for (int k = -1; k <= 2; k++) {
        fresh_store();
        add_mass(w, w.draw_wid - 1 + k - margin - r, r + margin + 1 - k).radius(r);
        review_system(1);
        review_system(0);
        review_system(0);
        int want_x = xres.draw_wid - 1 + (k < 0 ? k : 0),
            want_y = xres.draw_ht - 1 + (k < 0 ? k : 0);
        EXPECT_EQ(drawing.bb_lrx, want_x) << "k " << k;
        EXPECT_EQ(drawing.bb_lry, want_y) << "k " << k;
    }
}

// A mass box whose far edge plus the margin lands exactly on the area's
// width or height is clamped to the last column or row; one a pixel short is
// kept as it is.
struct far_edge_case {
    const char *name;
    int dx, y;                      // mass at x = draw_wid - dx, radius 5
    int lrx_from_wid, lry_from_ht;  // expected bb_lrx - draw_wid, bb_lry - draw_ht
};

class FarEdgeTest : public DrawTest, public ::testing::WithParamInterface<far_edge_case> {};

TEST_P(FarEdgeTest, BoxClampsOnTheLastColumnAndRow)
{
    World &w = app_world();
    const far_edge_case &c = GetParam();
    add_mass(w, w.draw_wid - c.dx, c.y).radius(5);
    review_system(1);
    review_system(0);  // joins the whole area with the mass box
    review_system(0);  // the mass box alone
    EXPECT_EQ(drawing.bb_lrx - xres.draw_wid, c.lrx_from_wid);
    EXPECT_EQ(drawing.bb_lry - xres.draw_ht, c.lry_from_ht);
}

// trunc(x + 5) + 1 and trunc(draw_ht - (y - 5)) + 1 for each row.
INSTANTIATE_TEST_SUITE_P(Edges, FarEdgeTest,
                         ::testing::Values(far_edge_case{"RightEdgeExactly", 6, 300, -1, -294},
                                           far_edge_case{"RightEdgeShort", 7, 300, -1, -294},
                                           far_edge_case{"RightEdgeTwoShort", 8, 300, -2, -294},
                                           far_edge_case{"BottomEdgeExactly", 300, 6, -294, -1},
                                           far_edge_case{"BottomEdgeTwoShort", 300, 8, -294, -2}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(DrawTest, NoBoxingRefreshesEverything)
{
    World &w = app_world();
    drawing.bboxing = 0;
    add_mass(w, 300, 300);
    review_system(1);
    for (int i = 0; i < 3; i++) {
        XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, 10, 10);
        review_system(0);
        EXPECT_EQ(grab_pm().count(0, 0, 9, 9), 0) << "refresh " << i;
        EXPECT_EQ(drawing.bb_lrx, xres.draw_wid - 1);
        EXPECT_EQ(drawing.bb_lry, xres.draw_ht - 1);
    }
}

// --- Start-up picture and copying ----------------------------------------

struct startup_case {
    int wid, ht;
    int x, y;  // expected top-left corner
};

class StartupPictureTest : public DrawTest, public ::testing::WithParamInterface<startup_case> {};

TEST_P(StartupPictureTest, CentredAndExact)
{
    const startup_case &sc = GetParam();
    // The drawing area of another size, the display's and the world's as a
    // resize leaves them.
    World &w = app_world();
    int saved_w = xres.draw_wid, saved_h = xres.draw_ht;
    XFreePixmap(xres.dpy, xres.draw_pm);
    xres.draw_wid = w.draw_wid = sc.wid;
    xres.draw_ht = w.draw_ht = sc.ht;
    make_draw_pm();
    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, xres.draw_wid, xres.draw_ht);
    draw_startup_picture();
    image im = grab_pm();
    int ink_total = 0, ink_art = 0;
    for (int y = 0; y < xres.draw_ht; y++)
        for (int x = 0; x < xres.draw_wid; x++) {
            int ax = x - sc.x, ay = y - sc.y;
            int art = 0;
            if (ax >= 0 && ax < STARTUP_WID && ay >= 0 && ay < STARTUP_HT)
                art = (startup_bits[ay * (STARTUP_WID / 8) + ax / 8] >> (ax % 8)) & 1;
            ASSERT_EQ(im.at(x, y), art) << "at " << x << "," << y;
            ink_total += im.at(x, y);
            ink_art += art;
        }
    EXPECT_GT(ink_art, 500) << "the picture has content";
    EXPECT_EQ(drawing.bb_ulx, 0);
    EXPECT_EQ(drawing.bb_lrx, xres.draw_wid - 1);
    XFreePixmap(xres.dpy, xres.draw_pm);
    xres.draw_wid = w.draw_wid = saved_w;
    xres.draw_ht = w.draw_ht = saved_h;
    make_draw_pm();
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartupPictureTest,
                         ::testing::Values(startup_case{200, 300, 20, 68},
                                           startup_case{199, 165, 19, 0},
                                           startup_case{642, 550, 241, 193},
                                           startup_case{170, 100, 5, -32}));

// What the start-up picture and the help tell a new user, line by line.
struct told_case {
    const char *picture;
    void (*draw)();
    const char *line;
};

class PictureTellsTest : public DrawTest, public ::testing::WithParamInterface<told_case> {};

TEST_P(PictureTellsTest, ShowsTheLine)
{
    const told_case &c = GetParam();
    c.draw();
    EXPECT_TRUE(image_has_text(grab_pm(), c.line)) << c.picture << " lacks \"" << c.line << "\"";
    review_system(1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PictureTellsTest,
    ::testing::Values(
        told_case{"the start-up picture", draw_startup_picture, "Springs are soft at"},
        told_case{"the start-up picture", draw_startup_picture, "Kspring 1: try 100 for"},
        told_case{"the start-up picture", draw_startup_picture, "a stiff structure"},
        told_case{"the help", draw_help_picture,
                  "Quivermesh: help (gone at the next key or click)"},
        told_case{"the help", draw_help_picture,
                  "Springs are soft at Kspring 1: try 100 for a stiff structure"},
        told_case{"the help", draw_help_picture,
                  "Space        start or stop the run, as Go! does"}));

struct subsystem_case {
    int x, y, w, h;
    int ix0, iy0, ix1, iy1;  // expected inked rectangle, inclusive; ix1 < ix0 for none
};

class ViewSubsystemTest : public DrawTest, public ::testing::WithParamInterface<subsystem_case> {};

TEST_P(ViewSubsystemTest, CopiesOnlyTheInsidePart)
{
    const subsystem_case &c = GetParam();
    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, xres.draw_wid, xres.draw_ht);
    XFillRectangle(xres.dpy, xres.draw_win, xres.bggc, 0, 0, xres.draw_wid, xres.draw_ht);
    view_subsystem(c.x, c.y, c.w, c.h);
    image win = grab_win();
    int expected = c.ix1 < c.ix0 ? 0 : (c.ix1 - c.ix0 + 1) * (c.iy1 - c.iy0 + 1);
    EXPECT_EQ(win.count(0, 0, win_last_x(), xres.draw_ht - 1), expected);
    if (expected) {
        EXPECT_EQ(win.count(c.ix0, c.iy0, c.ix1, c.iy1), expected);
    }
    XFillRectangle(xres.dpy, xres.draw_pm, xres.erasegc, 0, 0, xres.draw_wid, xres.draw_ht);
}

INSTANTIATE_TEST_SUITE_P(
    Clipping, ViewSubsystemTest,
    ::testing::Values(subsystem_case{10, 20, 30, 40, 10, 20, 39, 59},
                      subsystem_case{-10, -5, 30, 20, 0, 0, 19, 14},
                      subsystem_case{630, 540, 50, 50, 630, 540, 640, 549},
                      subsystem_case{-50, 10, 20, 20, 1, 1, 0, 0},
                      subsystem_case{700, 10, 20, 20, 1, 1, 0, 0},
                      subsystem_case{10, -100, 20, 20, 1, 1, 0, 0},
                      subsystem_case{-2147483647, -2147483647, 2147483647, 2147483647, 1, 1, 0, 0},
                      subsystem_case{5, 5, 2147483647, 2147483647, 5, 5, 640, 549}));

// --- Far and non-finite positions ----------------------------------------

TEST_F(DrawTest, FarSpringEndDoesNotWrapOntoTheArea)
{
    World &w = app_world();
    // Window x 65586 would wrap to 50 in a 16-bit segment field.
    int a = add_mass(w, 300, 200).radius(1), b = add_mass(w, 65586, 200).radius(1);
    add_spring(w, a, b);
    review_system(1);
    image im = grab_pm();
    EXPECT_EQ(im.count(0, wy(200), 298, wy(200)), 0) << "nothing left of the near end";
    EXPECT_EQ(im.count(302, wy(200), xres.draw_wid - 1, wy(200)), xres.draw_wid - 302);
}

TEST_F(DrawTest, ClippedSpringKeepsItsSlope)
{
    World &w = app_world();
    // From window (10, 10) along the diagonal towards a point a million
    // pixels away: every pixel of the diagonal inside the area is ink.
    int a = add_mass(w, 10, w.draw_ht - 10).radius(1);
    int b = add_mass(w, 1e6 + 10, w.draw_ht - (1e6 + 10)).radius(1);
    add_spring(w, a, b);
    review_system(1);
    image im = grab_pm();
    for (int k = 20; k < xres.draw_ht - 1; k += 7)
        EXPECT_EQ(im.at(k, k), 1) << k;
    EXPECT_EQ(im.at(100, 120), 0);
}

TEST_F(DrawTest, NonFiniteAndHugePositionsAreSafe)
{
    World &w = app_world();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[][2] = {{nan, 100},  {100, nan},     {inf, 100},  {-inf, 100},
                             {100, -inf}, {1e300, 1e300}, {-1e300, 5}, {3e9, -3e9}};
    int anchor = add_mass(w, 300, 300);
    for (auto &p : bad) {
        int m = add_mass(w, p[0], p[1]);
        add_spring(w, anchor, m);
        int c = add_mass(w, p[0], p[1]).status(S_FIXED | S_SELECTED);
        w.params.center_id = c;
    }
    review_system(1);
    review_system(0);
    review_system(0);
    image im = grab_pm();
    EXPECT_EQ(im.at(300, wy(300)), 1) << "the finite mass is drawn";
    // The box holds the finite mass and the lines towards the far ends.
    EXPECT_GE(drawing.bb_ulx, 0);
    EXPECT_LE(drawing.bb_lrx, xres.draw_wid - 1);
    EXPECT_GE(drawing.bb_uly, 0);
    EXPECT_LE(drawing.bb_lry, xres.draw_ht - 1);
}

TEST_F(DrawTest, NonFiniteMassIsNotDrawn)
{
    World &w = app_world();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int m = add_mass(w, nan, nan).radius(10);
    w.params.center_id = m;
    review_system(1);
    review_system(0);
    review_system(0);
    EXPECT_EQ(grab_pm().count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1), 0);
}

struct pos_case {
    double x, y;
    bool ok;
    int wx, wy;  // for ok cases; wy relative to draw_ht when rel_y
    bool rel_y;
};

TEST_F(DrawTest, WindowPositionHelper)
{
    World &w = app_world();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const pos_case cases[] = {
        {10.7, 20.2, true, 10, -20, true},  // truncation toward zero of draw_ht - y
        {0, 0, true, 0, 0, true},
        {-5.5, 600, true, -5, -600, true},
        {1e12, 0, true, w.draw_wid + COORD_MARGIN, 0, true},
        {-1e12, -1e12, true, -COORD_MARGIN, w.draw_ht + COORD_MARGIN, false},
        {nan, 0, false, 0, 0, false},
        {0, inf, false, 0, 0, false},
        {-inf, 3, false, 0, 0, false},
    };
    for (const pos_case &c : cases) {
        int x = 12345, y = 12345;
        bool ok = window_pos(c.x, c.y, &x, &y);
        EXPECT_EQ(ok, c.ok) << c.x << "," << c.y;
        if (!c.ok) {
            EXPECT_EQ(x, 12345);
            continue;
        }
        EXPECT_EQ(x, c.wx) << c.x;
        int want_y = c.rel_y ? (int)(w.draw_ht - c.y) : c.wy;
        EXPECT_EQ(y, want_y) << c.y;
    }
}

TEST_F(DrawTest, OverlayHelpersDrawOnTheWindow)
{
    XFillRectangle(xres.dpy, xres.draw_win, xres.bggc, 0, 0, xres.draw_wid, xres.draw_ht);
    draw_mass(xres.draw_win, 100, 100, 1.0);  // radius 3
    draw_spring(xres.draw_win, 200, 50, 300, 50);
    draw_spring(xres.draw_win, 400, 60, 65936, 60);  // would wrap to column 400
    draw_mass(xres.draw_win, -2147483647, 5, 1.0);
    image win = grab_win();
    EXPECT_EQ(win.count(98, 100, 103, 100), 6);
    EXPECT_EQ(win.at(105, 100), 0);
    EXPECT_EQ(win.at(96, 100), 0);
    EXPECT_EQ(win.count(200, 50, 300, 50), 101);
    EXPECT_EQ(win.count(0, 60, 399, 60), 0);
    EXPECT_EQ(win.count(400, 60, win_last_x(), 60), win_last_x() - 400 + 1);
}

}  // namespace
