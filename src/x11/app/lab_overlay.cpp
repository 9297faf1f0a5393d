// The ruler and the probes' marks over the drawing area: the ends from the
// core's snapping (core/ruler.h), the label from its measure, drawn on the
// window and erased from the drawing's pixmap.
#include "app/lab_overlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app_world.h"
#include "app/draw.h"
#include "core/lab.h"
#include "core/look.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "display/display.h"

// Draws the ruler and the probes' marks, recording a box for each piece so that the next
// lab_overlay_draw can restore those places before drawing again. The press, motion and release
// functions change the ruler's state and then call lab_overlay_draw. The ends pass through end_now
// at each use, so a ruler snapped to a moving mass is drawn and measured where that mass is now.
lab_overlay_state lab_overlay;

namespace {

enum { TICK = 2, LABEL_GAP = 6 };

// An empty probe slot gives a negative m, so the range must be tested before masses[m] is read.
bool live(const World &w, int m)
{
    return m >= 0 && m < w.num_mass && m != w.band_mass && (w.masses[m].status & S_ALIVE);
}

// An end as it is now: a snapped end where its mass has moved to.
ruler_end end_now(const ruler_end &e) { return ruler_end_now(app_world(), e); }

// Clamping comes before the conversion, since lround of a huge value or the cast to int could
// overflow. NaN and the infinities give 0; halves round away from zero, so 12.5 gives 13.
int pixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v < -COORD_MARGIN)
        return -COORD_MARGIN;
    if (v > 32767 - COORD_MARGIN)
        return 32767 - COORD_MARGIN;
    return (int)std::lround(v);
}

void remember(int x, int y, int w, int h) { lab_overlay.drawn.push_back({x, y, w, h}); }

// Text on the background, its cells cleared first, kept inside the area.
void label(int x, int baseline, const char *s)
{
    int n = (int)std::strlen(s), w = n * CHAR_WID + 2, h = CHAR_HT + 1;
    // The left edge is tested last, so a label wider than the area keeps its beginning and loses
    // its end. In an area 200 wide, a label 50 wide asked for at 180 moves to 150.
    if (x + w > xres.draw_wid)
        x = xres.draw_wid - w;
    if (x < 0)
        x = 0;
    if (baseline - CHAR_HT + 1 < 0)
        baseline = CHAR_HT - 1;
    // baseline + 2 is the first row below the cleared box, which is top + h.
    if (baseline + 2 > xres.draw_ht)
        baseline = xres.draw_ht - 2;
    int top = baseline - CHAR_HT + 1;
    s_fill(xres.draw_win, xres.bggc, x, top, w, h);
    s_string(xres.draw_win, xres.fggc, x + 1, baseline, s, n);
    remember(x, top, w, h);
}

void draw_ruler()
{
    if (!lab_overlay.shown)
        return;
    ruler_end a = end_now(lab_overlay.a), b = end_now(lab_overlay.b);
    int ax = pixel(a.x), ay = pixel(a.y), bx = pixel(b.x), by = pixel(b.y);
    s_line(xres.draw_win, xres.fggc, ax, ay, bx, by);
    s_rect(xres.draw_win, xres.fggc, ax - TICK, ay - TICK, 2 * TICK, 2 * TICK);
    s_rect(xres.draw_win, xres.fggc, bx - TICK, by - TICK, 2 * TICK, 2 * TICK);
    int x0 = ax < bx ? ax : bx, y0 = ay < by ? ay : by;
    // The box covers both end squares with a pixel to spare. For ends at 10 and 50 the squares
    // reach from 8 to 52, and the box starts at 7 and is 47 wide, so it ends at 53.
    remember(x0 - TICK - 1, y0 - TICK - 1, std::abs(bx - ax) + 2 * TICK + 3,
             std::abs(by - ay) + 2 * TICK + 3);
    std::string text = ruler_label();
    label((ax + bx) / 2 + LABEL_GAP, (ay + by) / 2 - LABEL_GAP, text.c_str());
}

void draw_probe_marks()
{
    const World &w = app_world();
    for (int s = 0; s < LAB_MAX_PROBES; s++) {
        int m = lab_probe(w, s);
        if (!live(w, m))
            continue;
        int x, y;
        if (!window_pos(w.masses[m].x, w.masses[m].y, &x, &y))
            continue;
        int r = drawn_radius(w.masses[m]);
        char mark[8];
        std::snprintf(mark, sizeof mark, "p%d", s + 1);
        label(x + r + 2, y - r - 1, mark);
    }
}

}  // namespace

void ruler_press(int x, int y)
{
    // Both ends start at one point, which ruler_release recognises if the second has not left it.
    lab_overlay.a = lab_overlay.b = ruler_snap(app_world(), x, y);
    lab_overlay.dragging = lab_overlay.shown = true;
    lab_overlay_draw();
}

void ruler_motion(int x, int y)
{
    if (!lab_overlay.dragging)
        return;
    lab_overlay.b = ruler_snap(app_world(), x, y);
    lab_overlay_draw();
}

void ruler_release(int x, int y)
{
    if (!lab_overlay.dragging)
        return;
    lab_overlay.b = ruler_snap(app_world(), x, y);
    lab_overlay.dragging = false;
    ruler_end a = end_now(lab_overlay.a), b = end_now(lab_overlay.b);
    // The snapped positions are compared, not the pointer's: a drag whose ends snap to the same
    // spot also takes the ruler away.
    if (a.x == b.x && a.y == b.y)
        lab_overlay.shown = false;
    lab_overlay_draw();
}

bool ruler_dragging() { return lab_overlay.dragging; }

std::string ruler_label()
{
    if (!lab_overlay.shown)
        return "";
    char buf[64];
    format_ruler(buf, sizeof buf,
                 ruler_measure_between(end_now(lab_overlay.a), end_now(lab_overlay.b)), true);
    return buf;
}

void lab_overlay_draw()
{
    if (!xres.dpy || xres.draw_pm == None)
        return;
    for (const lab_overlay_state::box &b : lab_overlay.drawn)
        view_subsystem(b.x, b.y, b.w, b.h);
    // Emptied before the help test, so boxes already erased are not kept for a later call; the
    // drawing below records new ones.
    lab_overlay.drawn.clear();
    if (help_shown())
        return;
    // The marks go first because each label clears its background, which would cut into a ruler
    // already drawn.
    draw_probe_marks();
    draw_ruler();
    XFlush(xres.dpy);
}
