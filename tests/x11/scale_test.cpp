// The window at scale 2 against the same window at scale 1: the panel is
// the scale-1 panel with every pixel a 2 x 2 block outside the text cells,
// whose strings are the 10x20 font's (or the 6x10 font doubled when that
// is missing); the structure lies on its doubled
// position; the refresh box and -nbb leave nothing behind.
#define QM_TEST_SCREEN "2048x1600x24"
#include "app/mouse.h"
#include "display_support.h"

#include <map>
#include <set>
#include <string>
#include <tuple>

using namespace qmtest;

namespace {

struct text_cell {
    Drawable d;
    int x, y;
    std::string s;
};
std::vector<text_cell> cells;

void note_string(Drawable d, int x, int y, const char *s, int n)
{
    cells.push_back({d, x, y, std::string(s, (size_t)n)});
}

// A fresh start at scale k: the old connection goes with its pixmaps, which
// the widget tables must not free again on the new one.
void restart_at(int k)
{
    if (xres.dpy) {
        clean_up();
        for (int i = 0; i < widgets.numm; i++)
            widgets.mbuttons[i].pix = 0;
        widgets.cb_pm = widgets.cbc_pm = widgets.cbub_pm = widgets.cbcb_pm = widgets.la_pm =
            widgets.lap_pm = widgets.ra_pm = widgets.rap_pm = 0;
    }
    cells.clear();
    xres.string_drawn = note_string;
    xres.scale_k = k;
    bring_up();
    pump();
}

// Raw pixel values, so the lit (green) and plain looks stay apart.
struct raw_image {
    int w = 0, h = 0;
    std::vector<unsigned long> px;
    unsigned long at(int x, int y) const { return px[(size_t)y * w + x]; }
};

raw_image grab_raw(Drawable d, int w, int h)
{
    XSync(xres.dpy, False);
    raw_image im;
    im.w = w, im.h = h;
    im.px.resize((size_t)w * h);
    XImage *xi = XGetImage(xres.dpy, d, 0, 0, w, h, AllPlanes, ZPixmap);
    EXPECT_NE(xi, nullptr);
    if (!xi)
        return im;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            im.px[(size_t)j * w + i] = XGetPixel(xi, i, j);
    XDestroyImage(xi);
    return im;
}

// The 6 x 10 cells of the panel's strings, in world pixels (ascent 8).
bool in_text_cell(int x, int y)
{
    for (const text_cell &c : cells) {
        if (c.d != xres.acts_pm && c.d != xres.acts_win)
            continue;
        if (x >= c.x && x < c.x + CHAR_WID * (int)c.s.size() && y >= c.y - 8 && y < c.y + 2)
            return true;
    }
    return false;
}

// with_selected_ring adds a selected fixed mass, whose half-toned thin ring
// has no ink at all on its diagonals at scale 1 (a checker on a diagonal
// run keeps all or nothing), so it has no doubled picture to compare with.
void build_structure(bool with_selected_ring = true)
{
    fresh_store();
    World &w = app_world();
    int a = add_mass(w, 80, 300).radius(1);
    int b = add_mass(w, 300, 420).radius(5);
    int c = add_mass(w, 420, 120).radius(9).fixed();
    int e = add_mass(w, 200, 200).radius(7).status(S_SELECTED);
    int f = with_selected_ring ? add_mass(w, 500, 350).radius(4).fixed().status(S_SELECTED)
                               : add_mass(w, 500, 350).radius(4).status(S_SELECTED);
    add_spring(w, a, b);
    add_spring(w, b, c);
    add_spring(w, c, a).status(S_SELECTED);
    add_spring(w, e, f);
    add_spring(w, a, e);
}

// Ink (the foreground) of the drawing window, world columns up to the
// one under the main window's edge.
image grab_area()
{
    return grab(xres.draw_win, 0, 0, xres.scale_k * (xres.draw_wid - 1),
                xres.scale_k * xres.draw_ht, true);
}

// The file-name strip up to the column under the main window's edge.
raw_image grab_strip()
{
    return grab_raw(xres.text_win, xres.scale_k * (xres.draw_wid - 1), xres.scale_k * TEXT_HT);
}

struct scale_one_look {
    raw_image panel, strip;
    image help;
    std::vector<text_cell> cells;
    image area;
    int draw_wid = 0, draw_ht = 0;
};

const scale_one_look &scale_one()
{
    static scale_one_look look;
    static bool done = false;
    if (!done) {
        restart_at(1);
        look.panel = grab_raw(xres.acts_win, ACTS_WID, ACTS_HT);
        look.cells = cells;
        look.strip = grab_strip();
        draw_help_picture();
        look.help = grab_area();
        build_structure(false);
        review_system(1);
        look.area = grab_area();
        look.draw_wid = xres.draw_wid;
        look.draw_ht = xres.draw_ht;
        done = true;
    }
    return look;
}

TEST(Scale, PanelIsTheScaleOnePanelDoubledAndItsTextThe10x20Font)
{
    const scale_one_look &one = scale_one();
    restart_at(2);
    ASSERT_EQ(xres.scale_k, 2);
    raw_image two = grab_raw(xres.acts_win, 2 * ACTS_WID, 2 * ACTS_HT);
    // A string drawn again on an exposure is one cell; both scales' cells
    // count as text.
    std::set<std::tuple<int, int, std::string>> seen_cells;
    std::vector<text_cell> all;
    const std::vector<text_cell> now = cells;
    for (const std::vector<text_cell> *list : {&one.cells, &now})
        for (const text_cell &c : *list)
            if ((c.d == xres.acts_pm || c.d == xres.acts_win) &&
                seen_cells.insert({c.x, c.y, c.s}).second)
                all.push_back({xres.acts_win, c.x, c.y, c.s});
    cells = all;

    int outside = 0, compared = 0;
    for (int y = 0; y < two.h; y++)
        for (int x = 0; x < two.w; x++) {
            if (in_text_cell(x / 2, y / 2))
                continue;
            compared++;
            if (two.at(x, y) != one.panel.at(x / 2, y / 2) && outside++ < 5)
                ADD_FAILURE() << "screen pixel " << x << "," << y << " differs from world pixel "
                              << x / 2 << "," << y / 2;
        }
    EXPECT_EQ(outside, 0) << "of " << compared << " pixels outside the text cells";
    EXPECT_GT(compared, two.w * two.h / 2);

    // Inside each cell: paper (its most common colour) except where the
    // 10x20 font, centred in the doubled cells, puts ink.
    XFontStruct *font = XLoadQueryFont(xres.dpy, "10x20");
    ASSERT_NE(font, nullptr) << "xfonts-base has no 10x20";
    Pixmap ref = XCreatePixmap(xres.dpy, xres.acts_win, two.w, two.h, 1);
    XGCValues v;
    v.foreground = 0;
    v.font = font->fid;
    GC gc = XCreateGC(xres.dpy, ref, GCForeground | GCFont, &v);
    XFillRectangle(xres.dpy, ref, gc, 0, 0, two.w, two.h);
    XSetForeground(xres.dpy, gc, 1);
    int off = (12 - font->max_bounds.width) / 2;
    for (const text_cell &c : cells)
        if (c.d == xres.acts_pm || c.d == xres.acts_win)
            for (size_t i = 0; i < c.s.size(); i++)
                XDrawString(xres.dpy, ref, gc, 2 * c.x + 12 * (int)i + off, 2 * c.y, &c.s[i], 1);
    raw_image glyphs = grab_raw(ref, two.w, two.h);
    XFreeGC(xres.dpy, gc);
    XFreePixmap(xres.dpy, ref);
    XFreeFont(xres.dpy, font);

    int wrong = 0, inked = 0;
    for (const text_cell &c : cells) {
        if (c.d != xres.acts_pm && c.d != xres.acts_win)
            continue;
        int x0 = 2 * c.x, x1 = 2 * (c.x + CHAR_WID * (int)c.s.size()), y0 = 2 * (c.y - 8),
            y1 = 2 * (c.y + 2);
        std::map<unsigned long, int> seen;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                seen[two.at(x, y)]++;
        unsigned long paper = 0;
        int most = -1;
        for (auto &p : seen)
            if (p.second > most)
                paper = p.first, most = p.second;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                bool ink = two.at(x, y) != paper;
                inked += ink;
                if (ink != (glyphs.at(x, y) != 0) && wrong++ < 5)
                    ADD_FAILURE() << "\"" << c.s << "\": pixel " << x << "," << y
                                  << (ink ? " inked" : " blank");
            }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 1000) << "the panel's text is missing";
}

// Without a larger font the 6x10 text is doubled with everything else: the
// whole panel, the strip and the help picture are the scale-1 ones doubled,
// text cells included.
TEST(Scale, WithoutTheLargerFontPanelStripAndHelpAreDoubledThroughout)
{
    const scale_one_look &one = scale_one();
    const char *kept = xres.scaled_font[2];
    xres.scaled_font[2] = "quivermesh-no-such-font";
    restart_at(2);
    xres.scaled_font[2] = kept;
    raw_image two = grab_raw(xres.acts_win, 2 * ACTS_WID, 2 * ACTS_HT);
    int differ = 0, in_text = 0;
    for (int y = 0; y < two.h; y++)
        for (int x = 0; x < two.w; x++) {
            bool text = in_text_cell(x / 2, y / 2);
            in_text += text;
            if (two.at(x, y) != one.panel.at(x / 2, y / 2) && differ++ < 5)
                ADD_FAILURE() << "screen pixel " << x << "," << y << (text ? " (text)" : "");
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(in_text, 10000) << "no text cells were drawn";

    // The strip and the help picture are text too.
    raw_image strip = grab_strip();
    int strip_differ = 0, strip_ink = 0;
    for (int y = 0; y < strip.h; y++)
        for (int x = 0; x < strip.w; x++) {
            strip_differ += strip.at(x, y) != one.strip.at(x / 2, y / 2);
            strip_ink += strip.at(x, y) == xres.fcolor;
        }
    EXPECT_EQ(strip_differ, 0);
    EXPECT_GT(strip_ink, 100) << "the strip shows no text";
    draw_help_picture();
    image help = grab_area();
    int help_differ = 0;
    for (int y = 0; y < help.h; y++)
        for (int x = 0; x < help.w; x++)
            help_differ += help.at(x, y) != one.help.at(x / 2, y / 2);
    EXPECT_EQ(help_differ, 0);
    EXPECT_GT(help.count(0, 0, help.w - 1, help.h - 1), 4 * 2000) << "no help text";
}

TEST(Scale, WindowAndDrawingAreaAreWholeWorldPixels)
{
    const scale_one_look &one = scale_one();
    restart_at(2);
    EXPECT_EQ(xres.main_wid, 2 * MAIN_WID);
    EXPECT_EQ(xres.main_ht, 2 * MAIN_HT);
    EXPECT_EQ(xres.draw_wid, one.draw_wid);
    EXPECT_EQ(xres.draw_ht, one.draw_ht);
    EXPECT_EQ(app_world().draw_wid, one.draw_wid) << "the world's area is in world pixels too";
    EXPECT_EQ(app_world().draw_ht, one.draw_ht);

    // A size that is no multiple of the scale: the odd pixel is left over.
    XResizeWindow(xres.dpy, xres.main_win, 2 * MAIN_WID + 1, 2 * MAIN_HT + 3);
    pump();
    EXPECT_EQ(xres.draw_wid, draw_area_wid(MAIN_WID));
    EXPECT_EQ(xres.draw_ht, draw_area_ht(MAIN_HT + 1));
    EXPECT_EQ(app_world().draw_wid, draw_area_wid(MAIN_WID));
    EXPECT_EQ(app_world().draw_ht, draw_area_ht(MAIN_HT + 1));
    XResizeWindow(xres.dpy, xres.main_win, 2 * MAIN_WID, 2 * MAIN_HT);
    pump();
    EXPECT_EQ(xres.draw_ht, one.draw_ht);
    EXPECT_EQ(app_world().draw_ht, one.draw_ht);
}

// Every ink pixel of one picture has ink of the other within reach screen
// pixels.
int strays(const image &a, const image &b, int scale_b, int reach)
{
    int n = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            if (!a.at(x, y))
                continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; dy++)
                for (int dx = -reach; dx <= reach && !near; dx++) {
                    int bx = (x + dx) / scale_b, by = (y + dy) / scale_b;
                    if (x + dx >= 0 && y + dy >= 0 && bx < b.w && by < b.h && b.at(bx, by))
                        near = true;
                }
            if (!near && n < 5)
                ADD_FAILURE() << "stray at " << x << "," << y;
            n += !near;
        }
    return n;
}

TEST(Scale, StructureLiesOnItsDoubledPosition)
{
    const scale_one_look &one = scale_one();
    restart_at(2);
    build_structure(false);
    review_system(1);
    image two = grab_area();
    ASSERT_EQ(two.w, 2 * one.area.w);
    ASSERT_EQ(two.h, 2 * one.area.h);
    int ink_one = one.area.count(0, 0, one.area.w - 1, one.area.h - 1);
    int ink_two = two.count(0, 0, two.w - 1, two.h - 1);
    ASSERT_GT(ink_one, 200);
    // A thin line's pixels sit up to half a world pixel (one screen pixel)
    // off its true path, and the scale-2 line within one screen pixel of
    // the doubled path: two screen pixels from the doubled raster at most.
    EXPECT_EQ(strays(two, one.area, 2, 2), 0) << "ink at scale 2 away from the doubled drawing";

    // The doubled scale-1 drawing, each pixel back against the scale-2 one.
    image doubled;
    doubled.w = two.w, doubled.h = two.h;
    doubled.px.resize((size_t)two.w * two.h);
    for (int y = 0; y < two.h; y++)
        for (int x = 0; x < two.w; x++)
            doubled.px[(size_t)y * two.w + x] = one.area.at(x / 2, y / 2);
    EXPECT_EQ(strays(doubled, two, 1, 2), 0) << "doubled scale-1 ink missing at scale 2";
    EXPECT_GT(ink_two, 3 * ink_one) << "the structure was not drawn four times larger";
}

TEST(Scale, RefreshBoxAndNoBoxLeaveNoTrace)
{
    restart_at(2);
    for (char box : {1, 0}) {
        SCOPED_TRACE(box ? "refresh box" : "-nbb");
        drawing.bboxing = box;
        build_structure();
        review_system(1);
        for (int step = 0; step < 4; step++) {
            World &w = app_world();
            for (int i = 0; i < w.num_mass; i++) {
                w.masses[i].x += 23 - 9 * step;
                w.masses[i].y -= 17;
            }
            review_system(0);
            image moved = grab_area();
            review_system(1);
            image full = grab_area();
            EXPECT_EQ(moved.px, full.px) << "step " << step;
        }
    }
    drawing.bboxing = 1;
}

// The rubber box of an edit-mode drag is drawn in blocks on the window and
// leaves nothing when the button comes up.
TEST(Scale, RubberBoxIsDrawnInBlocksAndLeavesNoTrace)
{
    restart_at(2);
    build_structure();
    review_system(1);
    panel.mode = M_EDIT;
    mouse_event(ME_PRESS, 60, 60, 1, 0);
    mouse_event(ME_MOTION, 150, 110, 0, 0);
    XSync(xres.dpy, False);
    int w = 2 * (xres.draw_wid - 1), h = 2 * xres.draw_ht;
    raw_image during = grab_raw(xres.draw_win, w, h);
    // The box's corners are whole 2 x 2 blocks of the highlight.
    for (int cx : {60, 150})
        for (int cy : {60, 110})
            for (int d = 0; d < 4; d++)
                EXPECT_EQ(during.at(2 * cx + d % 2, 2 * cy + d / 2), xres.hcolor)
                    << "corner " << cx << "," << cy;
    EXPECT_NE(during.at(2 * 60 + 2, 2 * 60 + 2), xres.hcolor)
        << "the box is more than a block wide";
    mouse_event(ME_RELEASE, 150, 110, 1, 0);
    EXPECT_EQ(count_pixels(xres.draw_win, 0, 0, w, h, xres.hcolor), 0) << "the box left a trace";
    image after = grab_area();
    review_system(1);
    EXPECT_EQ(after.px, grab_area().px);
}

}  // namespace
