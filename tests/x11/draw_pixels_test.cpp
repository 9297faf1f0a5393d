// The refresh paints the pixels of the scene's shapes each drawn by plain
// Xlib calls, every spring a segment and every disc an arc, class by class
// in the scene's order: dense grids whose springs hide under their discs,
// masses of many sizes, selections, fixed masses and the centre mark, at the
// area's edges, after moves through the refresh box, at scales 1 to 3.
#define QM_TEST_SCREEN "2048x1600x24"
#include <cmath>
#include <cstdint>

#include "core/look.h"
#include "display_support.h"
#include "splitmix.h"

using namespace qmtest;

namespace {

using rng = splitmix;

// The scene drawn into pm shape class by shape class with one plain Xlib
// call each, as a program with no cleverness would draw it.
void plain_picture(Pixmap pm)
{
    look_scene sc;
    build_scene(app_world(), sc);
    XFillRectangle(xres.dpy, pm, xres.erasegc, 0, 0, s_px(xres.draw_wid), s_px(xres.draw_ht));
    auto segments = [](const std::vector<look_segment> &from) {
        std::vector<XSegment> v;
        for (const look_segment &e : from)
            v.push_back(XSegment{(short)s_pt(e.x1), (short)s_pt(e.y1), (short)s_pt(e.x2),
                                 (short)s_pt(e.y2)});
        return v;
    };
    auto arcs = [](const std::vector<look_square> &from, bool rings) {
        std::vector<XArc> v;
        for (const look_square &q : from)
            v.push_back(XArc{(short)(rings ? s_pt(q.x) : s_px(q.x)),
                             (short)(rings ? s_pt(q.y) : s_px(q.y)), (unsigned short)s_px(q.side),
                             (unsigned short)s_px(q.side), 0, 360 * 64});
        return v;
    };
    std::vector<XSegment> springs = segments(sc.springs), selected = segments(sc.selected_springs);
    XDrawSegments(xres.dpy, pm, xres.sdrawgc, springs.data(), (int)springs.size());
    XDrawSegments(xres.dpy, pm, xres.erasegc, selected.data(), (int)selected.size());
    XDrawSegments(xres.dpy, pm, xres.selectlinegc, selected.data(), (int)selected.size());
    std::vector<XArc> discs = arcs(sc.discs, false), seldiscs = arcs(sc.selected_discs, false);
    std::vector<XArc> rings = arcs(sc.rings, true), selrings = arcs(sc.selected_rings, true);
    XFillArcs(xres.dpy, pm, xres.drawgc, discs.data(), (int)discs.size());
    XFillArcs(xres.dpy, pm, xres.erasegc, seldiscs.data(), (int)seldiscs.size());
    XFillArcs(xres.dpy, pm, xres.selectgc, seldiscs.data(), (int)seldiscs.size());
    XFillArcs(xres.dpy, pm, xres.erasegc, rings.data(), (int)rings.size());
    XDrawArcs(xres.dpy, pm, xres.drawgc, rings.data(), (int)rings.size());
    XFillArcs(xres.dpy, pm, xres.erasegc, selrings.data(), (int)selrings.size());
    XDrawArcs(xres.dpy, pm, xres.selectgc, selrings.data(), (int)selrings.size());
    if (sc.has_centre)
        XDrawRectangle(xres.dpy, pm, xres.drawgc, s_pt(sc.centre[0]), s_pt(sc.centre[1]),
                       s_px(sc.centre[2]), s_px(sc.centre[3]));
}

// The pixels of the program's picture that differ from the plain one.
int differences_from_plain()
{
    int w = s_px(xres.draw_wid), h = s_px(xres.draw_ht);
    Pixmap plain = XCreatePixmap(xres.dpy, xres.draw_pm, w, h, 1);
    plain_picture(plain);
    image want = grab(plain, 0, 0, w, h, false), got = grab(xres.draw_pm, 0, 0, w, h, false);
    XFreePixmap(xres.dpy, plain);
    int n = 0;
    for (size_t i = 0; i < want.px.size(); i++)
        n += want.px[i] != got.px[i];
    return n;
}

// A grid of side n, spacing apart from (x0, y0), every mass of radius r
// jittered by up to a pixel and a half, joined as the benchmark grids are;
// a few masses and springs selected or fixed.
void jittered_grid(rng &g, int n, double spacing, double x0, double y0, int r)
{
    World &w = app_world();
    int first = -1;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int status = 0;
            int pick = g.in(0, 99);
            if (pick < 3)
                status = S_SELECTED;
            else if (pick < 5)
                status = S_FIXED;
            else if (pick < 6)
                status = S_FIXED | S_SELECTED;
            int m = add_mass(w, x0 + i * spacing + g.uniform(-1.5, 1.5),
                             y0 + j * spacing + g.uniform(-1.5, 1.5))
                        .radius(r)
                        .status(status);
            if (first < 0)
                first = m;
        }
    auto at = [&](int i, int j) { return first + j * n + i; };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int links[4][2] = {{i + 1, j}, {i, j + 1}, {i + 1, j + 1}, {i - 1, j + 1}};
            for (auto &l : links) {
                if (l[0] < 0 || l[0] >= n || l[1] >= n)
                    continue;
                int s = add_spring(w, at(i, j), at(l[0], l[1]));
                if (g.in(0, 99) < 3)
                    w.springs[s].status |= S_SELECTED;
            }
        }
}

// Masses of radii 1 to 12 anywhere in and around the area, each joined to a
// few near ones and now and then to a far one.
void scattered(rng &g, int count)
{
    World &w = app_world();
    std::vector<int> ms;
    for (int k = 0; k < count; k++) {
        double x = g.uniform(-20, w.draw_wid + 20), y = g.uniform(-20, w.draw_ht + 20);
        ms.push_back(
            add_mass(w, x, y).radius(g.in(1, 12)).status(g.in(0, 9) == 0 ? S_SELECTED : 0));
        // A cluster around it.
        for (int c = g.in(0, 4); c > 0; c--)
            ms.push_back(
                add_mass(w, x + g.uniform(-9, 9), y + g.uniform(-9, 9)).radius(g.in(1, 6)));
    }
    for (size_t k = 1; k < ms.size(); k++) {
        add_spring(w, ms[k - 1], ms[k]);
        if (g.in(0, 9) == 0)
            add_spring(w, ms[k], ms[(size_t)g.in(0, (int)k - 1)]);
    }
}

class DrawPixelsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        int k = GetParam();
        if (!xres.dpy || xres.scale_k != k) {
            if (xres.dpy) {
                clean_up();
                for (int i = 0; i < widgets.numm; i++)
                    widgets.mbuttons[i].pix = 0;
                widgets.cb_pm = widgets.cbc_pm = widgets.cbub_pm = widgets.cbcb_pm = widgets.la_pm =
                    widgets.lap_pm = widgets.ra_pm = widgets.rap_pm = 0;
            }
            xres.scale_k = k;
            bring_up();
        }
        ASSERT_NE(xres.dpy, nullptr);
        fresh_store();
        drawing.bboxing = 1;
        pump();
    }
};

TEST_P(DrawPixelsTest, DenseGrids)
{
    World &w = app_world();
    for (uint64_t seed = 1; seed <= 3; seed++) {
        fresh_store();
        rng g{seed};
        jittered_grid(g, 40, 3.0, 30, 40, 3);
        jittered_grid(g, 12, 5.0, 250, 200, 2);
        jittered_grid(g, 8, 6.0, 400, 60, 4);
        w.params.center_id = 1 + (int)(seed * 37 % 100);
        review_system(1);
        EXPECT_EQ(differences_from_plain(), 0) << "seed " << seed;
    }
}

TEST_P(DrawPixelsTest, ScatteredMassesOfManySizes)
{
    for (uint64_t seed = 1; seed <= 3; seed++) {
        fresh_store();
        rng g{seed * 1000};
        scattered(g, 150);
        review_system(1);
        EXPECT_EQ(differences_from_plain(), 0) << "seed " << seed;
    }
}

// A grid lying across the area's edges and corners.
TEST_P(DrawPixelsTest, GridsAcrossTheEdges)
{
    World &w = app_world();
    rng g{7};
    jittered_grid(g, 10, 3.0, -12, -12, 3);
    jittered_grid(g, 10, 3.0, w.draw_wid - 15, w.draw_ht - 15, 3);
    jittered_grid(g, 10, 3.0, -12, w.draw_ht / 2.0, 3);
    jittered_grid(g, 10, 3.0, w.draw_wid / 2.0, w.draw_ht - 14, 3);
    review_system(1);
    EXPECT_EQ(differences_from_plain(), 0);
}

// The running refresh through the box: the grid moves between refreshes.
TEST_P(DrawPixelsTest, MovesThroughTheRefreshBox)
{
    World &w = app_world();
    rng g{11};
    jittered_grid(g, 30, 3.0, 60, 80, 3);
    review_system(1);
    for (int step = 0; step < 5; step++) {
        for (int i = 1; i < w.num_mass; i++) {
            w.masses[i].x += g.uniform(-0.8, 1.2);
            w.masses[i].y += g.uniform(-1.0, 0.6);
        }
        review_system(0);
        EXPECT_EQ(differences_from_plain(), 0) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DrawPixelsTest, ::testing::Values(1, 2, 3));

}  // namespace
