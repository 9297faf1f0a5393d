// Drawing the structure into draw_pm with one batch of requests per class
// of object, and copying it to draw_win in full or through the refresh box.
#include "app/draw.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app_world.h"
#include "app/lab_overlay.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "core/look.h"
#include "core/misc.h"
#include "core/panel_rules.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "display/batch.h"
#include "display/disc_cover.h"
#include "display/display.h"
#include "widget/widget.h"

draw_state drawing;

// X counts arc angles in 64ths of a degree, so a full turn is 23040.
static const int FULL_CIRCLE = 360 * 64;

// The refresh box and the pictures are in the pixels of the drawing area as
// the display made it; model positions come into them through the world's
// area, as the scene's do.  The program keeps the two sizes equal.
static bool area_ready()
{
    return xres.dpy && xres.draw_pm != None && xres.draw_wid > 0 && xres.draw_ht > 0;
}

bool window_pos(double x, double y, int *wx, int *wy)
{
    return look_point(app_world(), x, y, wx, wy);
}

bool clip_segment(double x1, double y1, double x2, double y2, int out[4])
{
    return look_clip(look_limits(app_world()), x1, y1, x2, y2, out);
}

void reset_bbox()
{
    drawing.bb_ulx = drawing.bb_uly = drawing.bbo_ulx = drawing.bbo_uly = 0;
    drawing.bb_lrx = drawing.bbo_lrx = xres.draw_wid - 1;
    drawing.bb_lry = drawing.bbo_lry = xres.draw_ht - 1;
}

void calc_bbox()
{
    if (!drawing.bboxing)
        return;

    const World &w = app_world();
    // Computed in double and kept within the widened area, so far or huge
    // values never reach a conversion; the final clamp makes this exact.
    bool any = false;
    double ulx = 0, uly = 0, lrx = 0, lry = 0;
    if (mouse.static_spring) {
        any = true;
        ulx = mouse.startx < mouse.prevx ? mouse.startx : mouse.prevx;
        uly = mouse.starty < mouse.prevy ? mouse.starty : mouse.prevy;
        lrx = mouse.startx > mouse.prevx ? mouse.startx : mouse.prevx;
        lry = mouse.starty > mouse.prevy ? mouse.starty : mouse.prevy;
    }
    bool rubber = w.springs && w.num_spring > 0 && (w.springs[0].status & S_ALIVE);
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        if (!(m.status & S_ALIVE) && !(i == 0 && rubber))
            continue;
        if (!std::isfinite(m.x) || !std::isfinite(m.y))
            continue;
        double r = drawn_radius(m);
        if (i == w.params.center_id)
            r += 1;
        double mulx = std::trunc(m.x - r), muly = std::trunc(w.draw_ht - (m.y + r));
        double mlrx = std::trunc(m.x + r), mlry = std::trunc(w.draw_ht - (m.y - r));
        if (!any) {
            any = true;
            ulx = mulx, uly = muly, lrx = mlrx, lry = mlry;
        } else {
            ulx = mulx < ulx ? mulx : ulx;
            uly = muly < uly ? muly : uly;
            lrx = mlrx > lrx ? mlrx : lrx;
            lry = mlry > lry ? mlry : lry;
        }
    }

    double margin = 1.0 + w.spthick;
    double nulx, nuly, nlrx, nlry;
    if (any) {
        nulx = ulx - margin, nuly = uly - margin, nlrx = lrx + margin, nlry = lry + margin;
    } else {
        nulx = drawing.bb_ulx - margin, nuly = drawing.bb_uly - margin;
        nlrx = drawing.bb_lrx + margin, nlry = drawing.bb_lry + margin;
    }
    auto clamp_to = [](double v, int size) {
        if (v < 0)
            return 0;
        if (v >= size)
            return size - 1;
        return (int)v;
    };
    int cx0 = clamp_to(nulx, xres.draw_wid), cy0 = clamp_to(nuly, xres.draw_ht);
    int cx1 = clamp_to(nlrx, xres.draw_wid), cy1 = clamp_to(nlry, xres.draw_ht);

    drawing.bb_ulx = drawing.bbo_ulx < cx0 ? drawing.bbo_ulx : cx0;
    drawing.bb_uly = drawing.bbo_uly < cy0 ? drawing.bbo_uly : cy0;
    drawing.bb_lrx = drawing.bbo_lrx > cx1 ? drawing.bbo_lrx : cx1;
    drawing.bb_lry = drawing.bbo_lry > cy1 ? drawing.bbo_lry : cy1;
    drawing.bbo_ulx = cx0, drawing.bbo_uly = cy0, drawing.bbo_lrx = cx1, drawing.bbo_lry = cy1;
}

namespace {

// X's request records for one batch of the scene, kept between redraws.
template <typename T>
T *batch_room(std::vector<T> &v, size_t n)
{
    // The vector only grows, so it may hold stale records past n; callers must pass X the returned
    // count, not its size.
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

// Spring segments in X's units.
int to_segments(const std::vector<look_segment> &from, std::vector<XSegment> &to)
{
    XSegment *g = batch_room(to, from.size());
    for (const look_segment &e : from) {
        g->x1 = (short)s_pt(e.x1), g->y1 = (short)s_pt(e.y1);
        g->x2 = (short)s_pt(e.x2), g->y2 = (short)s_pt(e.y2);
        g++;
    }
    return (int)from.size();
}

// The plain discs into the cover, over the box of their screen pixels that
// lies in the drawing area; those it cannot take become arcs in to.
int cover_discs(const std::vector<look_square> &from, disc_cover &cover, std::vector<XArc> &to)
{
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const look_square &q : from) {
        long long x = s_px(q.x), y = s_px(q.y), side = s_px(q.side);
        if (!any) {
            x0 = x, y0 = y, x1 = x + side, y1 = y + side;
            any = true;
            continue;
        }
        x0 = x < x0 ? x : x0;
        y0 = y < y0 ? y : y0;
        x1 = x + side > x1 ? x + side : x1;
        y1 = y + side > y1 ? y + side : y1;
    }
    const long long wid = s_px(xres.draw_wid), ht = s_px(xres.draw_ht);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > wid ? wid : x1;
    y1 = y1 > ht ? ht : y1;
    cover.start(xres.drawgc, (int)x0, (int)y0, (int)x1, (int)y1);
    XArc *a = batch_room(to, from.size());
    for (const look_square &q : from) {
        if (cover.stamp(s_px(q.x), s_px(q.y), s_px(q.side)))
            continue;
        a->x = (short)s_px(q.x), a->y = (short)s_px(q.y);
        a->width = a->height = (unsigned short)s_px(q.side);
        a->angle1 = 0;
        a->angle2 = FULL_CIRCLE;
        a++;
    }
    return (int)(a - to.data());
}

// Discs cover whole blocks; rings are k-wide paths through them.  The
// scene's area test bounds both corners to within r of the area.
int to_arcs(const std::vector<look_square> &from, bool rings, std::vector<XArc> &to)
{
    XArc *a = batch_room(to, from.size());
    for (const look_square &q : from) {
        a->x = (short)(rings ? s_pt(q.x) : s_px(q.x));
        a->y = (short)(rings ? s_pt(q.y) : s_px(q.y));
        a->width = a->height = (unsigned short)s_px(q.side);
        a->angle1 = 0;
        a->angle2 = FULL_CIRCLE;
        a++;
    }
    return (int)from.size();
}

}  // namespace

void redraw_system()
{
    if (!area_ready())
        return;
    build_scene(app_world(), drawing.scene);

    // The plain discs go on top of the springs, but are stamped first: a
    // plain spring that paints only pixels of theirs is left out, which
    // changes no pixel, as every later layer is drawn over them alike.
    int big = cover_discs(drawing.scene.discs, drawing.cover, drawing.arcs);
    int plain = to_segments(drawing.scene.springs, drawing.segs);
    if (int n = drawing.cover.drop_covered(segment_footprints(xres.sdrawgc), drawing.segs.data(),
                                           plain))
        batch_segments(xres.draw_pm, xres.sdrawgc, drawing.segs.data(), n);
    if (int n = to_segments(drawing.scene.selected_springs, drawing.selsegs)) {
        batch_segments(xres.draw_pm, xres.erasegc, drawing.selsegs.data(), n);
        batch_segments(xres.draw_pm, xres.selectlinegc, drawing.selsegs.data(), n);
    }
    drawing.cover.send(xres.draw_pm);
    if (big)
        batch_fill_arcs(xres.draw_pm, xres.drawgc, drawing.arcs.data(), big);
    if (int n = to_arcs(drawing.scene.selected_discs, false, drawing.selarcs)) {
        batch_fill_arcs(xres.draw_pm, xres.erasegc, drawing.selarcs.data(), n);
        batch_fill_arcs(xres.draw_pm, xres.selectgc, drawing.selarcs.data(), n);
    }
    if (int n = to_arcs(drawing.scene.rings, true, drawing.circs)) {
        batch_fill_arcs(xres.draw_pm, xres.erasegc, drawing.circs.data(), n);
        batch_draw_arcs(xres.draw_pm, xres.drawgc, drawing.circs.data(), n);
    }
    if (int n = to_arcs(drawing.scene.selected_rings, true, drawing.selcircs)) {
        batch_fill_arcs(xres.draw_pm, xres.erasegc, drawing.selcircs.data(), n);
        batch_draw_arcs(xres.draw_pm, xres.selectgc, drawing.selcircs.data(), n);
    }

    // The centre mark is drawn whatever its mass: neither culled nor tested
    // for liveness.
    if (drawing.scene.has_centre)
        s_rect(xres.draw_pm, xres.drawgc, drawing.scene.centre[0], drawing.scene.centre[1],
               drawing.scene.centre[2], drawing.scene.centre[3]);
}

void view_system()
{
    if (!area_ready())
        return;
    int w = drawing.bb_lrx - drawing.bb_ulx + 1, h = drawing.bb_lry - drawing.bb_uly + 1;
    if (w <= 0 || h <= 0)
        return;
    s_copy_plane(xres.draw_pm, xres.draw_win, xres.fggc, drawing.bb_ulx, drawing.bb_uly, w, h,
                 drawing.bb_ulx, drawing.bb_uly);
}

void view_subsystem(int x, int y, int w, int h)
{
    if (!area_ready())
        return;
    // 64-bit so that extreme arguments cannot overflow while clipping.
    long long lx = x, ly = y, lw = w, lh = h;
    if (lx < 0)
        lw += lx, lx = 0;
    if (ly < 0)
        lh += ly, ly = 0;
    if (lw < 0 || lh < 0)
        return;
    if (lx + lw >= xres.draw_wid)
        lw = xres.draw_wid - lx;
    if (ly + lh >= xres.draw_ht)
        lh = xres.draw_ht - ly;
    if (lw <= 0 || lh <= 0)
        return;
    s_copy_plane(xres.draw_pm, xres.draw_win, xres.fggc, (int)lx, (int)ly, (int)lw, (int)lh,
                 (int)lx, (int)ly);
}

bool help_shown() { return drawing.help_on; }

void dismiss_help()
{
    if (drawing.help_on)
        review_system(1);
}

// The time step as the drawn steps left it, in its slider.
static void show_steps_drawn()
{
    if (act_steps_drawn(app_world()).flags & AR_VALUES)
        update_slider(panel.slid_dt_num);
}

void review_system(char reset)
{
    // The running animation's redraws leave the help on the screen; a full
    // redraw, which only an action asks for, takes it away.
    if (drawing.help_on && !reset) {
        show_steps_drawn();
        return;
    }
    drawing.help_on = false;
    if (!area_ready()) {
        // Nothing to draw into; keep the boxes consistent for later.
        reset_bbox();
        return;
    }
    if (reset)
        reset_bbox();
    else
        calc_bbox();
    s_fill(xres.draw_pm, xres.erasegc, drawing.bb_ulx, drawing.bb_uly,
           drawing.bb_lrx - drawing.bb_ulx + 1, drawing.bb_lry - drawing.bb_uly + 1);
    redraw_system();
    view_system();
    lab_overlay_draw();
    mouse_event(ME_OVERLAY, 0, 0, 0, 0);
    show_steps_drawn();
    XFlush(xres.dpy);
}

void draw_mass(Drawable d, int x, int y, double m)
{
    const World &w = app_world();
    int r = mass_radius(w, m);
    if (r > MAX_DRAWN_RADIUS)
        r = MAX_DRAWN_RADIUS;
    if (!touches_area(w, x, y, r))
        return;
    s_fill_arc(d, xres.fggc, x - r, y - r, 2 * r + 1, 2 * r + 1);
}

void draw_spring(Drawable d, int x1, int y1, int x2, int y2)
{
    int e[4];
    if (clip_segment(x1, y1, x2, y2, e))
        s_line(d, xres.fggc, e[0], e[1], e[2], e[3]);
}

void draw_startup_picture()
{
    reset_bbox();
    if (!area_ready())
        return;
    s_fill(xres.draw_pm, xres.erasegc, 0, 0, xres.draw_wid, xres.draw_ht);
    s_copy_area(xres.startup_pm, xres.draw_pm, xres.drawgc, 0, 0, STARTUP_WID, STARTUP_HT,
                (xres.draw_wid - STARTUP_WID) / 2, (xres.draw_ht - STARTUP_HT) / 2);
}

namespace {

// The help picture: the gestures, the keys and the speed, in the font.
const char *const help_lines[] = {
    "Quivermesh: help (gone at the next key or click)",
    "",
    "Edit mode    button 1: click selects, drag draws a box (Shift adds)",
    "             button 2 drags the selection, button 3 throws it",
    "Mass mode    a click places a mass",
    "Spring mode  drag from one mass to another to join them;",
    "             running, buttons 1 and 2 pull with a rubber band",
    "",
    "Space        start or stop the run, as Go! does",
    ".            one step while stopped",
    "+ or =, -    double or halve the speed; * as fast as possible",
    "Ctrl-Z       undo                Ctrl-Y  redo",
    "BackSpace    delete the selection (Delete too)",
    "Ctrl-L       redraw              ? or F1  this help",
    "Ctrl-R       open the recovery file kept at start-up",
    "#            the state hash (quivermesh-sim --hash) in the strip",
    "g            the graphs window   p  mark the selection as probes",
    "t            start or stop the stopwatch       T  reset it",
    "Ctrl+drag    button 1: the ruler (length, angle); Ctrl-click clears",
    "Q            quit at once",
    "Tab          completes a file name; a second Tab lists the choices",
    "",
    "The speed is simulated time per second (x1/8 to x1024, or max);",
    "the status line below shows it with the time and the energy.",
    "Nothing moves until a force is on: switch on gravity, then Go!",
    "Springs are soft at Kspring 1: try 100 for a stiff structure",
};

enum { HELP_LINE_HT = CHAR_HT + 2 };

}  // namespace

void draw_help_picture()
{
    reset_bbox();
    if (!area_ready())
        return;
    drawing.help_on = true;
    s_fill(xres.draw_pm, xres.erasegc, 0, 0, xres.draw_wid, xres.draw_ht);
    int n = (int)(sizeof help_lines / sizeof help_lines[0]);
    int widest = 0;
    for (const char *l : help_lines) {
        int len = (int)std::strlen(l);
        if (len > widest)
            widest = len;
    }
    int x = (xres.draw_wid - widest * CHAR_WID) / 2;
    int y = (xres.draw_ht - n * HELP_LINE_HT) / 2 + CHAR_HT;
    if (x < TEXT_MARGIN)
        x = TEXT_MARGIN;
    if (y < CHAR_HT)
        y = CHAR_HT;
    for (int i = 0; i < n; i++) {
        const char *l = help_lines[i];
        s_string(xres.draw_pm, xres.drawgc, x, y + i * HELP_LINE_HT, l, (int)std::strlen(l));
    }
    view_system();
}
