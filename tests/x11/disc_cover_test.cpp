// The disc cover against the server itself: a sheet of stamped discs or'ed
// into a bitmap gives the pixels XFillArcs gives, and a segment the sheet
// says it covers paints no pixel the discs do not, for thin and wide lines.
// GoogleTest (through display_support.h) before Xlib.
#include "display_support.h"
#include "splitmix.h"

#include <cstdint>
#include <cstdlib>

#include "display/disc_cover.h"

using namespace qmtest;

namespace {

using rng = splitmix;

const int W = 300, H = 200;

class DiscCoverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bring_up(false); }
    void SetUp() override
    {
        ASSERT_NE(xres.dpy, nullptr);
        a_ = XCreatePixmap(xres.dpy, DefaultRootWindow(xres.dpy), W, H, 1);
        b_ = XCreatePixmap(xres.dpy, DefaultRootWindow(xres.dpy), W, H, 1);
        clear();
    }
    void TearDown() override
    {
        XFreePixmap(xres.dpy, a_);
        XFreePixmap(xres.dpy, b_);
    }
    void clear()
    {
        XFillRectangle(xres.dpy, a_, xres.erasegc, 0, 0, W, H);
        XFillRectangle(xres.dpy, b_, xres.erasegc, 0, 0, W, H);
    }
    // The number of pixels that differ between the two bitmaps.
    int differences()
    {
        image ia = grab(a_, 0, 0, W, H, false), ib = grab(b_, 0, 0, W, H, false);
        int n = 0;
        for (size_t i = 0; i < ia.px.size(); i++)
            n += ia.px[i] != ib.px[i];
        return n;
    }
    // Segments the sheet covers change nothing once the discs are drawn
    // over them; a fair share of the short ones among packed discs are
    // covered.
    void covered_segments_paint_nothing(GC line_gc)
    {
        const footprint *lines = segment_footprints(line_gc);
        ASSERT_NE(lines, nullptr);
        int covered = 0, tried = 0;
        for (uint64_t seed = 1; seed <= 4; seed++) {
            rng r{seed * 77};
            std::vector<XArc> arcs;
            for (int i = 0; i < 60; i++) {
                int d = r.in(3, 13);
                arcs.push_back(XArc{(short)r.in(-5, W - 5), (short)r.in(-5, H - 5),
                                    (unsigned short)d, (unsigned short)d, 0, 360 * 64});
            }
            // A packed patch: a grid of 7-pixel discs 3 pixels apart, the
            // program's look of a dense grid, jittered by a pixel, with a
            // few holes where a disc is missing.
            for (int j = 0; j < 16; j++)
                for (int i = 0; i < 16; i++)
                    if (r.in(0, 99) >= 4)
                        arcs.push_back(XArc{(short)(140 + 3 * i + r.in(-1, 1)),
                                            (short)(90 + 3 * j + r.in(-1, 1)), 7, 7, 0, 360 * 64});
            disc_cover c;
            c.start(xres.drawgc, 0, 0, W, H);
            for (const XArc &arc : arcs)
                ASSERT_TRUE(c.stamp(arc.x, arc.y, arc.width));
            for (int k = 0; k < 600; k++) {
                int x1 = k % 3 ? r.in(130, 200) : r.in(-3, W + 3);
                int y1 = k % 3 ? r.in(80, 150) : r.in(-3, H + 3);
                int x2 = x1 + r.in(-9, 9), y2 = y1 + r.in(-9, 9);
                tried++;
                if (!c.covers(lines, x1, y1, x2, y2))
                    continue;
                covered++;
                XFillRectangle(xres.dpy, a_, xres.erasegc, 0, 0, W, H);
                XFillRectangle(xres.dpy, b_, xres.erasegc, 0, 0, W, H);
                XSegment s{(short)x1, (short)y1, (short)x2, (short)y2};
                XDrawSegments(xres.dpy, b_, line_gc, &s, 1);
                XFillArcs(xres.dpy, a_, xres.drawgc, arcs.data(), (int)arcs.size());
                XFillArcs(xres.dpy, b_, xres.drawgc, arcs.data(), (int)arcs.size());
                ASSERT_EQ(differences(), 0) << "segment " << x1 << "," << y1 << " to " << x2 << ","
                                            << y2 << " (seed " << seed << ")";
            }
        }
        EXPECT_GT(covered, tried / 8) << "the packed discs hide many short segments";
        EXPECT_LT(covered, tried) << "some segments stick out";
    }

    Pixmap a_ = None, b_ = None;
};

// Discs of many sizes, many cut by the sheet's box or the bitmap's edge,
// over ink already there: the sheet or'ed in is the arcs filled.
TEST_F(DiscCoverTest, SheetPaintsWhatTheArcsPaint)
{
    for (uint64_t seed = 1; seed <= 6; seed++) {
        rng r{seed};
        clear();
        // Ink beneath, the same in both.
        for (int i = 0; i < 20; i++) {
            int x = r.in(0, W), y = r.in(0, H), w = r.in(1, 30), h = r.in(1, 30);
            XFillRectangle(xres.dpy, a_, xres.drawgc, x, y, w, h);
            XFillRectangle(xres.dpy, b_, xres.drawgc, x, y, w, h);
        }
        std::vector<XArc> arcs;
        for (int i = 0; i < 150; i++) {
            int d = i < 100 ? r.in(1, 20) : r.in(21, 70);
            arcs.push_back(XArc{(short)r.in(-d, W), (short)r.in(-d, H), (unsigned short)d,
                                (unsigned short)d, 0, 360 * 64});
        }
        XFillArcs(xres.dpy, a_, xres.drawgc, arcs.data(), (int)arcs.size());
        disc_cover c;
        c.start(xres.drawgc, 0, 0, W, H);
        for (const XArc &a : arcs)
            ASSERT_TRUE(c.stamp(a.x, a.y, a.width)) << "diameter " << a.width;
        c.send(b_);
        EXPECT_EQ(differences(), 0) << "seed " << seed;
    }
}

// A sheet over part of the bitmap leaves the rest alone.
TEST_F(DiscCoverTest, SheetStaysInItsBox)
{
    disc_cover c;
    c.start(xres.drawgc, 50, 40, 120, 90);
    // Cut by every side of the box: only what lies inside is stamped.
    const int at[][2] = {{45, 60}, {115, 60}, {80, 35}, {80, 85}, {80, 60}};
    for (auto &p : at) {
        ASSERT_TRUE(c.stamp(p[0], p[1], 11));
        XFillArc(xres.dpy, a_, xres.drawgc, p[0], p[1], 11, 11, 0, 360 * 64);
    }
    XFillRectangle(xres.dpy, a_, xres.erasegc, 0, 0, W, 40);
    XFillRectangle(xres.dpy, a_, xres.erasegc, 0, 90, W, H - 90);
    XFillRectangle(xres.dpy, a_, xres.erasegc, 0, 0, 50, H);
    XFillRectangle(xres.dpy, a_, xres.erasegc, 120, 0, W - 120, H);
    c.send(b_);
    EXPECT_EQ(differences(), 0);
}

TEST_F(DiscCoverTest, CoveredThinSegmentsPaintNothing)
{
    covered_segments_paint_nothing(xres.sdrawgc);
}

// A wide line with projecting caps, as the springs are drawn at scale 2.
TEST_F(DiscCoverTest, CoveredWideSegmentsPaintNothing)
{
    XGCValues v;
    v.foreground = 1;
    v.background = 0;
    v.line_width = 2;
    v.cap_style = CapProjecting;
    GC wide = XCreateGC(xres.dpy, a_, GCForeground | GCBackground | GCLineWidth | GCCapStyle, &v);
    covered_segments_paint_nothing(wide);
    XFreeGC(xres.dpy, wide);
}

// Inside the sheet the answer is exact: a segment is covered exactly when
// every pixel of its footprint is ink in the discs the server fills, for
// every start around a packed patch with holes and every offset within the
// reach (the solid squares inside the patch and the pixel test at its rim
// must agree).
TEST_F(DiscCoverTest, CoverIsExactInsideTheSheet)
{
    rng r{5};
    std::vector<XArc> arcs;
    for (int j = 0; j < 20; j++)
        for (int i = 0; i < 20; i++)
            if (r.in(0, 99) >= 3)
                arcs.push_back(XArc{(short)(100 + 3 * i + r.in(-1, 1)),
                                    (short)(60 + 3 * j + r.in(-1, 1)), 7, 7, 0, 360 * 64});
    XFillArcs(xres.dpy, a_, xres.drawgc, arcs.data(), (int)arcs.size());
    image ink = grab(a_, 0, 0, W, H, false);
    disc_cover c;
    c.start(xres.drawgc, 0, 0, W, H);
    for (const XArc &arc : arcs)
        ASSERT_TRUE(c.stamp(arc.x, arc.y, arc.width));
    const footprint *lines = segment_footprints(xres.sdrawgc);
    ASSERT_NE(lines, nullptr);
    const int reach = SEGMENT_FOOTPRINT_REACH, side = SEGMENT_FOOTPRINT_SIDE;
    int covered = 0, wrong = 0;
    for (int y = 50; y < 140; y++)
        for (int x = 90; x < 180; x++)
            for (int dy = -reach; dy <= reach; dy++)
                for (int dx = -reach; dx <= reach; dx++) {
                    const footprint &f = lines[(dy + reach) * side + dx + reach];
                    bool all = true;
                    for (const footprint_row &row : f.rows)
                        for (int b = 0; b < FOOTPRINT_BITS && all; b++)
                            if ((row.bits >> b) & 1)
                                all = ink.at(x + row.dx + b, y + row.dy) == 1;
                    bool said = c.covers(lines, x, y, x + dx, y + dy);
                    covered += said;
                    if (said != all && wrong++ < 5)
                        ADD_FAILURE() << "from " << x << "," << y << " by " << dx << "," << dy
                                      << ": covers says " << said;
                }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(covered, 10000);
}

// The set-up learns the discs of every mass's radius and the short
// segments, so that no refresh waits for the server half-way through (an
// observer would see the panel redrawn and the structure not yet).
TEST_F(DiscCoverTest, SetUpLearnsTheDiscsAndSegments)
{
    const learned_context *discs = nullptr, *lines = nullptr;
    for (const auto &c : xres.footprints.contexts) {
        if (c->gc == xres.drawgc)
            discs = c.get();
        if (c->gc == xres.sdrawgc)
            lines = c.get();
    }
    ASSERT_NE(discs, nullptr);
    for (int r = 1; r <= 64; r++) {
        int d = s_px(2 * r + 1);
        ASSERT_LT(d, (int)discs->discs.size());
        EXPECT_TRUE(discs->discs[d].known) << "radius " << r;
    }
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->segments_tried);
    EXPECT_EQ(lines->segments.size(), (size_t)(SEGMENT_FOOTPRINT_SIDE * SEGMENT_FOOTPRINT_SIDE));
}

// Nothing stamped, nothing covered and nothing sent.
TEST_F(DiscCoverTest, EmptySheetCoversNothing)
{
    disc_cover c;
    c.start(xres.drawgc, 0, 0, W, H);
    EXPECT_TRUE(c.empty());
    EXPECT_FALSE(c.covers(segment_footprints(xres.sdrawgc), 10, 10, 11, 11));
    XFillRectangle(xres.dpy, b_, xres.drawgc, 0, 0, W, H);
    c.send(b_);
    EXPECT_EQ(count_pixels(b_, 0, 0, W, H, 1), W * H);
    disc_cover none;
    none.start(xres.drawgc, 10, 10, 10, 50);
    EXPECT_FALSE(none.stamp(10, 10, 5)) << "an empty box takes no disc";
}

// Discs too wide for the sheet are the caller's to draw.
TEST_F(DiscCoverTest, WideDiscsAreRefused)
{
    disc_cover c;
    c.start(xres.drawgc, 0, 0, W, H);
    EXPECT_FALSE(c.stamp(0, 0, disc_cover::MAX_DIAMETER + 1));
    EXPECT_TRUE(c.empty());
    EXPECT_TRUE(c.stamp(0, 0, disc_cover::MAX_DIAMETER));
}

}  // namespace
