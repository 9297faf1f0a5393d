// Drawing the graphs window's picture from the lab's samples, periods,
// stopwatch and table: text in the panel's font, curves in four line
// styles, bars in three fills and an outline.
#include "app/graphs_draw.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/energy.h"
#include "core/lab.h"
#include "core/lab_readout.h"
#include "core/recorder.h"
#include "core/world.h"
#include "display/display.h"

namespace {

// Indexed by the PQ_ values, so the order here must follow that enum.
const char *const quantity_names[PQ_COUNT] = {"x", "y", "vx", "vy", "speed"};

// Indexed by the GB_ values. The first is empty because draw_buttons shows the quantity in its
// place; the length of each other label also sets its button's width in graph_button_rect.
const char *const button_labels[GB_COUNT] = {
    "", "Add to table", "Clear table", "Export data", "Export graph", "Export table"};

enum { BUTTON_PAD = 8, BUTTON_GAP = 4, QUANTITY_X = 42, QUANTITY_WID = 42 };

// The dashes of the four line styles, in world pixels.
const char dash_on_off[] = {6, 3};
const char dot_on_off[] = {2, 2};
const char dash_dot[] = {7, 3, 2, 3};

// A stipple of diagonal lines and one of alternate pixels, 4 x 4 bits.
const unsigned char hatch_bits[] = {0x01, 0x02, 0x04, 0x08};
const unsigned char checker_bits[] = {0x05, 0x0a, 0x05, 0x0a};

int k() { return xres.scale_k; }

// Callers give the top of the text cell, while s_string wants the baseline, hence GR_BASELINE.
void text(Drawable pm, int x, int top, const char *s)
{
    s_string(pm, xres.drawgc, x, top + GR_BASELINE, s, (int)std::strlen(s));
}

void text(Drawable pm, int x, int top, const std::string &s) { text(pm, x, top, s.c_str()); }

// Text with the ground cleared under its cells, over a curve.
void text_on_clear(Drawable pm, int x, int top, const char *s)
{
    int n = (int)std::strlen(s);
    // The cleared box is one pixel wider than the text on the left, right and top, so a curve does
    // not touch the letters.
    s_fill(pm, xres.erasegc, x - 1, top - 1, n * CHAR_WID + 2, CHAR_HT + 1);
    text(pm, x, top, s);
}

// An outline t screen pixels thick around the screen rectangle.
void frame(Drawable pm, int x, int y, int w, int h, int t)
{
    // A rectangle with no room for a hollow inside is filled solid: with t = 1, one 2 wide would
    // be nothing but its two sides.
    if (w <= 2 * t || h <= 2 * t) {
        XFillRectangle(xres.dpy, pm, xres.drawgc, x, y, w, h);
        return;
    }
    XFillRectangle(xres.dpy, pm, xres.drawgc, x, y, w, t);
    XFillRectangle(xres.dpy, pm, xres.drawgc, x, y + h - t, w, t);
    XFillRectangle(xres.dpy, pm, xres.drawgc, x, y, t, h);
    XFillRectangle(xres.dpy, pm, xres.drawgc, x + w - t, y, t, h);
}

void world_frame(Drawable pm, int x, int y, int w, int h)
{
    frame(pm, s_px(x), s_px(y), s_px(w), s_px(h), k());
}

// A short stretch of line in a style, as the legend shows it.
void style_sample(const graph_canvas &c, int style, int x, int top)
{
    int y = top + CHAR_HT / 2 - 1;
    XDrawLine(xres.dpy, c.pm, c.gcs.line[style], s_pt(x), s_pt(y), s_pt(x + 22), s_pt(y));
}

// fmt must take exactly one double; a longer result is cut to 63 characters.
std::string number(const char *fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// --- the bars ------------------------------------------------------------

void draw_bars(graph_canvas &c, const World &w)
{
    text(c.pm, GR_MARGIN, GR_BARS_TITLE_Y, "Energy now: K kinetic, S spring, G gravity, E total");
    energy e = compute_energy(w);
    const double v[BAR_COUNT] = {e.kinetic, e.spring, e.gravity, e.total};
    const char *const letters[BAR_COUNT] = {"K", "S", "G", "E"};
    // The largest reach to each side of zero, both kept as positive magnitudes. Values that are
    // not finite are left out, so that one of them cannot spoil the scale for the rest.
    double pos = 0, neg = 0;
    for (double x : v)
        if (std::isfinite(x)) {
            pos = x > pos ? x : pos;
            neg = -x > neg ? -x : neg;
        }
    // The bars share one scale, the zero line placed so that the longest
    // each way just fits.
    const int x0 = s_px(GR_BAR_X0), width = s_px(GR_BAR_X1 - GR_BAR_X0);
    // Zero when no finite value differs from zero, which then draws no bars. At scale 1 the width
    // is 280: with K = 3, S = 1, G = -4 and E = 0, unit is 280 / 7 = 40 and the axis lies 160
    // pixels in, so G fills the 160 to its left and K the 120 to its right.
    const double unit = pos + neg > 0 ? width / (pos + neg) : 0.0;
    const int axis = x0 + (int)std::lround(neg * unit);
    for (int i = 0; i < BAR_COUNT; i++) {
        int top = GR_BARS_Y + i * GR_BAR_ROW;
        text(c.pm, GR_MARGIN, top, letters[i]);
        text(c.pm, GR_BAR_VALUE_X, top, number("%.6g", v[i]));
        // The number is already written, so a value that is not finite still shows as text,
        // without a bar.
        if (!std::isfinite(v[i]) || unit <= 0)
            continue;
        int len = (int)std::lround(std::fabs(v[i]) * unit);
        if (len <= 0)
            continue;
        int x = v[i] < 0 ? axis - len : axis, y = s_px(top), h = s_px(GR_BAR_HT);
        // K is solid, S hatched and G checkered; E gets only the outline below, so its fill is not
        // used.
        GC fill = i == BAR_K ? xres.drawgc : i == BAR_S ? c.gcs.hatch : c.gcs.checker;
        if (i != BAR_E)
            XFillRectangle(xres.dpy, c.pm, fill, x, y, len, h);
        frame(c.pm, x, y, len, h, k());
    }
    int y0 = s_px(GR_BARS_Y - 2),
        y1 = s_px(GR_BARS_Y + (BAR_COUNT - 1) * GR_BAR_ROW + GR_BAR_HT + 2);
    // The zero line comes last, to lie over the bars' edges, and reaches 2 world pixels beyond the
    // rows at both ends.
    XFillRectangle(xres.dpy, c.pm, xres.drawgc, axis, y0, k(), y1 - y0);
}

// --- the time graphs -------------------------------------------------------

// The samples shown and the time axis they share.
struct time_axis {
    // rec may be null or empty, and then n is 0; check n before reading through it. n is the end
    // index in the recorder, not the number shown: the samples shown are first to n - 1.
    const recorder *rec = nullptr;
    size_t first = 0, n = 0;
    double t0 = 0, span = 1;
};

time_axis axis_of(const World &w)
{
    time_axis a;
    a.rec = lab_samples(w);
    if (!a.rec || a.rec->empty())
        return a;
    a.n = a.rec->size();
    // With 2500 samples first is 500, and the newest 2000 are shown.
    a.first = a.n > GR_SAMPLES_SHOWN ? a.n - GR_SAMPLES_SHOWN : 0;
    a.t0 = a.rec->at(a.first).time;
    double shown = a.rec->newest().time - a.t0;
    // Until the graph is full, the axis is as long as a full one would be,
    // and the curves grow from its left.
    double full = (double)GR_SAMPLES_SHOWN * (double)a.rec->every * w.params.cur_dt;
    // A full graph ends at its newest sample. Before that the planned length is used, 200 for
    // every = 10 and cur_dt = 0.01, unless the samples already cover more time than that.
    a.span = shown > full || a.n - a.first >= GR_SAMPLES_SHOWN ? shown : full;
    // Written as a negation so that NaN fails it too; draw_curves divides by the span.
    if (!(a.span > 0) || !std::isfinite(a.span))
        a.span = 1;
    return a;
}

// One graph of up to four curves.  value(i, s, &v) gives curve s at sample
// i, or false where it has none.
template <class Value>
void draw_curves(graph_canvas &c, const time_axis &a, int y0, int y1, int curves, Value value)
{
    // The frame is drawn even when there is no data. Two passes follow: the first finds one value
    // range shared by all the curves, the second draws them in it. Curve s uses line style s, so
    // curves must not exceed the four styles.
    world_frame(c.pm, GR_PLOT_X0, y0, GR_PLOT_X1 - GR_PLOT_X0 + 1, y1 - y0 + 1);
    double lo = 0, hi = 0;
    bool any = false;
    for (size_t i = a.first; i < a.n; i++)
        for (int s = 0; s < curves; s++) {
            double v;
            // value comes first in the test because v is unset when it returns false.
            if (!value(i, s, &v) || !std::isfinite(v))
                continue;
            // The first finite value starts both ends, so the range does not have to include zero.
            if (!any)
                lo = hi = v, any = true;
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    if (!any)
        return;
    double pad = (hi - lo) * 0.05;
    // A flat curve, or one that varies only by rounding, gets a range from its size instead, which
    // also keeps hi - lo above zero for the division below. All values at 5 give a pad of 0.5 and
    // a range of 4.5 to 5.5; all at 0 give -1 to 1.
    if (!(pad > 1e-12 * std::fabs(hi)) || !std::isfinite(pad))
        pad = std::fabs(hi) > 0 ? std::fabs(hi) * 0.1 : 1.0;
    lo -= pad, hi += pad;
    // Screen pixels inside the frame.
    const int kk = k();
    // The first and last pixels inside the frame's sides: at scale 1, columns 7 to 413.
    const double left = s_px(GR_PLOT_X0 + 1), right = s_px(GR_PLOT_X1) - 1;
    const double top = s_px(y0 + 1), bottom = s_px(y1) - 1;
    for (int s = 0; s < curves; s++) {
        std::vector<XPoint> &p = c.points;
        p.clear();
        // Draws the run of points gathered so far and starts a new one. A lone point makes no
        // line, so it becomes a square of one world pixel.
        auto flush = [&]() {
            if (p.size() >= 2)
                XDrawLines(xres.dpy, c.pm, c.gcs.line[s], p.data(), (int)p.size(), CoordModeOrigin);
            else if (p.size() == 1)
                XFillRectangle(xres.dpy, c.pm, xres.drawgc, p[0].x, p[0].y, kk, kk);
            p.clear();
        };
        for (size_t i = a.first; i < a.n; i++) {
            double v;
            if (!value(i, s, &v) || !std::isfinite(v)) {
                // A missing value ends the run, so the curve shows a gap and not a line across it.
                flush();
                continue;
            }
            double fx = (a.rec->at(i).time - a.t0) / a.span;
            // Screen y grows downwards, so hi maps to 0 at the top and lo to 1 at the bottom.
            double fy = (hi - v) / (hi - lo);
            XPoint q;
            q.x = (short)std::lround(left + fx * (right - left));
            q.y = (short)std::lround(top + fy * (bottom - top));
            // One point a column: the newest sample in it.
            if (!p.empty() && p.back().x == q.x)
                p.back() = q;
            else
                p.push_back(q);
        }
        flush();
    }
    // Drawn after the curves so that the labels stay readable. They give the ends of the padded
    // range, not the extreme samples.
    text_on_clear(c.pm, GR_PLOT_X0 + 3, y0 + 3, number("%.6g", hi).c_str());
    text_on_clear(c.pm, GR_PLOT_X0 + 3, y1 - 2 - CHAR_HT, number("%.6g", lo).c_str());
}

void time_labels(graph_canvas &c, const time_axis &a, int y1)
{
    // Without samples the axis holds only its default values, which would be misleading as labels.
    if (a.n == 0)
        return;
    // The right label is the end of the axis; while the graph is still filling, that is later than
    // the newest sample.
    std::string l = number("t %.2f", a.t0), r = number("t %.2f", a.t0 + a.span);
    text(c.pm, GR_PLOT_X0, y1 + 3, l);
    text(c.pm, GR_PLOT_X1 + 1 - (int)r.size() * CHAR_WID, y1 + 3, r);
}

void draw_energy_graph(graph_canvas &c, const World &w, const time_axis &a)
{
    text(c.pm, GR_MARGIN, GR_ENERGY_TITLE_Y, "Energy against time");
    const char *const letters[BAR_COUNT] = {"K", "S", "G", "E"};
    for (int s = 0; s < BAR_COUNT; s++) {
        int x = 150 + s * 66;
        style_sample(c, s, x, GR_ENERGY_TITLE_Y);
        text(c.pm, x + 26, GR_ENERGY_TITLE_Y, letters[s]);
    }
    draw_curves(c, a, GR_ENERGY_Y0, GR_ENERGY_Y1, BAR_COUNT, [&](size_t i, int s, double *v) {
        // The order K, S, G, E must match the letters above and the BAR_ rows.
        const energy &e = a.rec->at(i).e;
        *v = s == 0 ? e.kinetic : s == 1 ? e.spring : s == 2 ? e.gravity : e.total;
        return true;
    });
    if (a.n == 0)
        text(c.pm, GR_PLOT_X0 + 8, (GR_ENERGY_Y0 + GR_ENERGY_Y1) / 2 - 5,
             "No samples yet: start the run (Space or Go!)");
    (void)w;
}

double quantity_of(const probe_values &p, int q)
{
    switch (q) {
    case PQ_X: return p.x;
    case PQ_Y: return p.y;
    case PQ_VX: return p.vx;
    case PQ_VY: return p.vy;
    default: return probe_speed(p);
    }
}

bool any_probe(const World &w)
{
    // A negative result from lab_probe marks a slot without a probe.
    for (int s = 0; s < LAB_MAX_PROBES; s++)
        if (lab_probe(w, s) >= 0)
            return true;
    return false;
}

void draw_probe_graph(graph_canvas &c, const World &w, const time_axis &a)
{
    text(c.pm, GR_MARGIN, GR_PROBE_TITLE_Y, "Probe");
    text(c.pm, QUANTITY_X + QUANTITY_WID + 6, GR_PROBE_TITLE_Y,
         "against time (click the box to change)");
    draw_curves(c, a, GR_PROBE_Y0, GR_PROBE_Y1, LAB_MAX_PROBES, [&](size_t i, int s, double *v) {
        // A slot is drawn only if it has a probe now and the sample holds values for it, so a
        // probe marked during the run starts its curve part way along.
        if (lab_probe(w, s) < 0 || !lab_sample_has_probe(w, i, s))
            return false;
        *v = quantity_of(a.rec->at(i).probe[s], c.quantity);
        return true;
    });
    if (!any_probe(w))
        text(c.pm, GR_PLOT_X0 + 8, (GR_PROBE_Y0 + GR_PROBE_Y1) / 2 - 5,
             "No probe: select masses and press p");
}

// --- the text ------------------------------------------------------------

void draw_periods(graph_canvas &c, const World &w)
{
    int row = 0;
    for (int s = 0; s < LAB_MAX_PROBES; s++) {
        int m = lab_probe(w, s);
        if (m < 0)
            continue;
        // Rows close up over empty slots while the style stays with the slot: probes in slots 0
        // and 2 take rows 0 and 1 but keep styles 0 and 2, as in the graph.
        int top = GR_PERIODS_Y + row++ * GR_LINE;
        style_sample(c, s, GR_MARGIN, top);
        char head[32];
        std::snprintf(head, sizeof head, "mass %d  ", m);
        text(c.pm, GR_MARGIN + 30, top, head + lab_period_line(w, s, true));
    }
    if (row == 0)
        text(c.pm, GR_MARGIN, GR_PERIODS_Y, "Periods: mark a probe (select a mass, press p)");
}

void draw_readout(graph_canvas &c, const World &w)
{
    std::vector<std::string> lines = selection_readout(w);
    if (lines.empty()) {
        text(c.pm, GR_MARGIN, GR_READOUT_Y, "Selection: one mass or one spring shows its values");
        return;
    }
    // Four lines at most, the last at y 448, keep clear of the table's title at 468.
    for (size_t i = 0; i < lines.size() && i < 4; i++)
        text(c.pm, GR_MARGIN, GR_READOUT_Y + (int)i * GR_LINE,
             (i == 0 ? "Selection: " : "  ") + lines[i]);
}

void draw_table(graph_canvas &c, const World &w)
{
    size_t n = lab_table_size(w);
    char head[96];
    std::snprintf(head, sizeof head, "Period table: %zu row%s", n, n == 1 ? "" : "s");
    text(c.pm, GR_MARGIN, GR_TABLE_Y, head);
    const int cols[] = {GR_MARGIN, 30, 96, 210, 306};
    int top = GR_TABLE_Y + GR_LINE;
    const char *const names[] = {"#", "mass", "ks", "T", "T\xb2"};
    for (int i = 0; i < 5; i++)
        text(c.pm, cols[i], top, names[i]);
    // Only the newest GR_TABLE_ROWS rows fit, the last ending at y 552 where the exported picture
    // stops. Rows keep their number in the whole table: of 8 rows, numbers 4 to 8 are shown.
    size_t first = n > GR_TABLE_ROWS ? n - GR_TABLE_ROWS : 0;
    for (size_t r = first; r < n; r++) {
        const period_row &row = lab_table_row(w, r);
        top += GR_LINE;
        std::string ks;
        for (double x : row.ks)
            ks += (ks.empty() ? "" : " ") + number("%.6g", x);
        text(c.pm, cols[0], top, number("%.0f", (double)(r + 1)));
        text(c.pm, cols[1], top, number("%.6g", row.mass));
        // Cut so that a long list of spring constants does not run on across the next columns.
        text(c.pm, cols[2], top, ks.substr(0, 18));
        text(c.pm, cols[3], top, number("%.6g", row.period));
        text(c.pm, cols[4], top, number("%.6g", row.period_squared()));
    }
}

void draw_buttons(graph_canvas &c)
{
    for (int b = 0; b < GB_COUNT; b++) {
        graph_rect r = graph_button_rect(b);
        world_frame(c.pm, r.x, r.y, r.w, r.h);
        const char *label = b == GB_QUANTITY ? probe_quantity_name(c.quantity) : button_labels[b];
        int n = (int)std::strlen(label);
        text(c.pm, r.x + (r.w - n * CHAR_WID) / 2, r.y + (r.h - CHAR_HT) / 2 + 1, label);
    }
}

}  // namespace

const char *probe_quantity_name(int q)
{
    return q >= 0 && q < PQ_COUNT ? quantity_names[q] : quantity_names[PQ_Y];
}

// Both draw_buttons and graph_button_at take their rectangles from here, so what is drawn and what
// answers a click stay the same.
graph_rect graph_button_rect(int b)
{
    if (b == GB_QUANTITY)
        return graph_rect{QUANTITY_X, GR_PROBE_TITLE_Y - 3, QUANTITY_WID, CHAR_HT + 5};
    int x = GR_MARGIN;
    for (int i = GB_ADD_ROW; i < GB_COUNT; i++) {
        int wid = (int)std::strlen(button_labels[i]) * CHAR_WID + BUTTON_PAD;
        if (i == b)
            return graph_rect{x, GR_BUTTONS_Y, wid, GR_BUTTON_HT};
        // Each button starts where the one before it ends, plus the gap, so a longer label moves
        // all those to its right.
        x += wid + BUTTON_GAP;
    }
    // An empty rectangle for an unknown b; no point can lie inside it.
    return graph_rect{0, 0, 0, 0};
}

int graph_button_at(int x, int y)
{
    // The right and bottom edges are outside, and a point in the gap between two buttons gives
    // GB_NONE.
    for (int b = 0; b < GB_COUNT; b++) {
        graph_rect r = graph_button_rect(b);
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return b;
    }
    return GB_NONE;
}

// A GC works only on drawables of the depth it was made for, so xres.acts_pm must exist before
// this call and have the depth of the canvas.
void make_graph_gcs(graph_gcs &g)
{
    const int kk = k();
    XGCValues v;
    v.foreground = 1;
    v.background = 0;
    // Width 0 asks the X server for its fast one-pixel line; larger scales need the real width.
    v.line_width = kk > 1 ? kk : 0;
    v.cap_style = CapButt;
    v.join_style = JoinRound;
    const char *const dashes[4] = {nullptr, dash_on_off, dot_on_off, dash_dot};
    const int counts[4] = {0, 2, 2, 4};
    for (int s = 0; s < 4; s++) {
        v.line_style = s == 0 ? LineSolid : LineOnOffDash;
        g.line[s] = XCreateGC(
            xres.dpy, xres.acts_pm,
            GCForeground | GCBackground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &v);
        if (dashes[s]) {
            char d[4];
            // Dashes grow with the scale like the rest of the picture: 6 on and 3 off become 12
            // and 6 at scale 2.
            for (int i = 0; i < counts[s]; i++)
                d[i] = (char)(dashes[s][i] * kk);
            XSetDashes(xres.dpy, g.line[s], 0, d, counts[s]);
        }
    }
    v.fill_style = FillStippled;
    v.stipple = get_pixmap(hatch_bits, 4, 4);
    g.hatch = XCreateGC(xres.dpy, xres.acts_pm,
                        GCForeground | GCBackground | GCFillStyle | GCStipple, &v);
    // The pixmap can be freed at once, as the server keeps its storage while a GC still refers to
    // it.
    XFreePixmap(xres.dpy, v.stipple);
    v.stipple = get_pixmap(checker_bits, 4, 4);
    g.checker = XCreateGC(xres.dpy, xres.acts_pm,
                          GCForeground | GCBackground | GCFillStyle | GCStipple, &v);
    XFreePixmap(xres.dpy, v.stipple);
}

// Each handle is cleared once freed, so a second call, or one on contexts never made, does
// nothing.
void free_graph_gcs(graph_gcs &g)
{
    for (GC &gc : g.line)
        if (gc) {
            XFreeGC(xres.dpy, gc);
            gc = nullptr;
        }
    for (GC *gc : {&g.hatch, &g.checker})
        if (*gc) {
            XFreeGC(xres.dpy, *gc);
            *gc = nullptr;
        }
}

// c.pm and c.gcs must be made before this call. The ground is cleared first because the parts only
// add ink, and both graphs use the one axis computed here, so their times line up.
void draw_graphs(graph_canvas &c, const World &w)
{
    s_fill(c.pm, xres.erasegc, 0, 0, GRAPHS_WID, GRAPHS_HT);
    text(c.pm, GR_MARGIN, GR_STOPWATCH_Y, lab_stopwatch_line(w));
    text(c.pm, GR_MARGIN, GR_RECORDING_Y, lab_recording_line(w));
    draw_bars(c, w);
    time_axis a = axis_of(w);
    draw_energy_graph(c, w, a);
    time_labels(c, a, GR_ENERGY_Y1);
    draw_probe_graph(c, w, a);
    time_labels(c, a, GR_PROBE_Y1);
    draw_periods(c, w);
    draw_readout(c, w);
    draw_table(c, w);
    draw_buttons(c);
}
