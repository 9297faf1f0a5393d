// The run's graphs drawn with Cairo.
#include "picture/graph.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "core/graph_look.h"

// Every point is stored at first; one off the stride stays only until the next arrives. With
// stride 2, point 1 is held as the newest, then gives way when point 2 comes. probes must hold
// ids_.size() values, and t must not fall, since write_png takes the first and last times as the
// ends of the axis.
void run_graph::add(double t, const energy &e, const probe_values *probes)
{
    // The point kept only because it was the newest gives way to this one
    // unless it falls on the stride.
    if (last_is_extra_) {
        times_.pop_back();
        energies_.pop_back();
        probes_.resize(probes_.size() - ids_.size());
        last_is_extra_ = false;
    }
    // Taken before the count goes up, so the first point, number 0, is on the stride.
    bool on_stride = given_ % stride_ == 0;
    given_++;
    times_.push_back(t);
    energies_.push_back(e);
    for (size_t i = 0; i < ids_.size(); i++)
        probes_.push_back(probes[i]);
    last_is_extra_ = !on_stride;
    if (times_.size() > RUN_GRAPH_POINTS)
        thin();
}

// Halves the points in place. The first time, 32769 points at stride 1 become 16385 at stride 2.
void run_graph::thin()
{
    // The points on the stride, without the newest kept beside them.
    size_t k = ids_.size();
    // The extra point is off the stride; left in, it could sit at an even index and pass for one
    // on it.
    bool extra = last_is_extra_;
    double extra_t = 0;
    energy extra_e{0, 0, 0, 0};
    std::vector<probe_values> extra_p;
    if (extra) {
        extra_t = times_.back();
        extra_e = energies_.back();
        extra_p.assign(probes_.end() - static_cast<long>(k), probes_.end());
        times_.pop_back();
        energies_.pop_back();
        probes_.resize(probes_.size() - k);
    }
    // Points 0, 2, 4, ... are those on the doubled stride; without a newer
    // one, the last stays as the newest.
    size_t n = times_.size(), kept = 0;
    for (size_t i = 0; i < n; i++) {
        if (i % 2 != 0 && (extra || i + 1 != n))
            continue;
        // kept never exceeds i, so no point is overwritten before it is read.
        times_[kept] = times_[i];
        energies_[kept] = energies_[i];
        for (size_t j = 0; j < k; j++)
            probes_[kept * k + j] = probes_[i * k + j];
        kept++;
    }
    times_.resize(kept);
    energies_.resize(kept);
    probes_.resize(kept * k);
    // Stored point i was number i * stride_; with the odd ones gone, add must test against twice
    // the stride.
    stride_ *= 2;
    last_is_extra_ = extra || (n - 1) % 2 != 0;
    if (extra) {
        times_.push_back(extra_t);
        energies_.push_back(extra_e);
        probes_.insert(probes_.end(), extra_p.begin(), extra_p.end());
    }
}

namespace {

const double WIDTH = 800, LEFT = 78, RIGHT = 22, TOP = 34, BOTTOM = 46;
const double ENERGY_HEIGHT = 300, PROBE_HEIGHT = 150, GAP = 56;

// Maps times and values to pixels. px and py divide by t1 - t0 and v1 - v0, so neither may be 0:
// write_png widens an empty time range, axes an empty value range.
struct frame {
    double x0, y0, w, h;  // the plot area, in pixels at scale 1
    double t0, t1, v0, v1;
    double px(double t) const { return x0 + (t - t0) / (t1 - t0) * w; }
    // Cairo's y grows downwards, so v0 lands on the bottom edge, y0 + h, and v1 on y0.
    double py(double v) const { return y0 + h - (v - v0) / (v1 - v0) * h; }
};

void set_look(cairo_t *cr, const series_look &l)
{
    cairo_set_source_rgb(cr, l.r / 255.0, l.g / 255.0, l.b / 255.0);
    cairo_set_line_width(cr, l.width);
    cairo_set_dash(cr, l.dash_count > 0 ? l.dashes : nullptr, l.dash_count, 0);
}

// x is the text's left edge for align 0, its middle for 0.5 and its right edge for 1; y is the
// baseline.
void text(cairo_t *cr, double x, double y, const std::string &s, double align)
{
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// The axes, grid and tick labels of f, with title above it.
void axes(cairo_t *cr, frame &f, double lo, double hi, const std::string &title, bool time_labels)
{
    // A twentieth of the range as a margin, so that no line runs along
    // the frame.
    double pad = hi > lo ? 0.05 * (hi - lo) : (lo != 0 ? 0.05 * std::fabs(lo) : 1.0);
    // Sets the value range that py uses, so axes has to run before line. A range of 2 to 4 becomes
    // 1.9 to 4.1, a constant 10 becomes 9.5 to 10.5, and a constant 0 becomes -1 to 1.
    f.v0 = lo - pad;
    f.v1 = hi + pad;
    double vstep = 0;
    std::vector<double> vt = graph_ticks(f.v0, f.v1, 5, &vstep);
    double tstep = 0;
    std::vector<double> tt = graph_ticks(f.t0, f.t1, 8, &tstep);

    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    for (double v : vt) {
        double y = std::round(f.py(v)) + 0.5;
        cairo_move_to(cr, f.x0, y);
        cairo_line_to(cr, f.x0 + f.w, y);
    }
    for (double t : tt) {
        double x = std::round(f.px(t)) + 0.5;
        cairo_move_to(cr, x, f.y0);
        cairo_line_to(cr, x, f.y0 + f.h);
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, f.x0 + 0.5, f.y0 + 0.5, f.w, f.h);
    cairo_stroke(cr);

    cairo_set_font_size(cr, 12);
    for (double v : vt)
        text(cr, f.x0 - 6, f.py(v) + 4, graph_tick_label(v, vstep), 1.0);
    if (time_labels)
        for (double t : tt)
            text(cr, f.px(t), f.y0 + f.h + 16, graph_tick_label(t, tstep), 0.5);
    cairo_set_font_size(cr, 14);
    text(cr, f.x0, f.y0 - 10, title, 0.0);
}

void line(cairo_t *cr, const frame &f, const std::vector<double> &t, const std::vector<double> &v,
          const series_look &look)
{
    cairo_save(cr);
    cairo_rectangle(cr, f.x0, f.y0, f.w + 1, f.h + 1);
    // Clipping also empties the path, so when the leading values are not finite, the first
    // cairo_line_to starts the line as a move would.
    cairo_clip(cr);
    set_look(cr, look);
    for (size_t i = 0; i < t.size(); i++) {
        double x = f.px(t[i]), y = f.py(v[i]);
        // A gap is bridged: the next finite value is joined to the last one drawn.
        if (!std::isfinite(y))
            continue;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Widens lo and hi to take in v's finite values. Begun at INFINITY and -INFINITY, they stay
// crossed when there are none, which write_png tests before it draws the axes.
void range(const std::vector<double> &v, double &lo, double &hi)
{
    for (double x : v)
        if (std::isfinite(x)) {
            lo = std::fmin(lo, x);
            hi = std::fmax(hi, x);
        }
}

cairo_status_t write_to(void *closure, const unsigned char *data, unsigned int length)
{
    FILE *f = static_cast<FILE *>(closure);
    return std::fwrite(data, 1, length, f) == length ? CAIRO_STATUS_SUCCESS
                                                     : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool run_graph::write_png(FILE *out, int scale) const
{
    size_t k = ids_.size();
    // With two probes this is 34 + 300 + 2 * 206 + 46 = 792.
    double height = TOP + ENERGY_HEIGHT + static_cast<double>(k) * (GAP + PROBE_HEIGHT) + BOTTOM;
    cairo_surface_t *surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(WIDTH * scale), static_cast<int>(height * scale));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        // The caller reads errno, so a failed surface is reported as lack of memory whatever
        // Cairo's status was.
        errno = ENOMEM;
        return false;
    }
    cairo_t *cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    double t0 = times_.empty() ? 0 : times_.front(), t1 = times_.empty() ? 1 : times_.back();
    // With one point or none the axis spans 1, so that px has a width to divide by.
    if (!(t1 > t0))
        t1 = t0 + 1;

    // The energies.
    frame f{LEFT, TOP, WIDTH - LEFT - RIGHT, ENERGY_HEIGHT, t0, t1, 0, 1};
    std::vector<double> v[4];
    double lo = INFINITY, hi = -INFINITY;
    const graph_series kinds[4] = {GS_KINETIC, GS_SPRING, GS_GRAVITY, GS_TOTAL};
    for (int s = 0; s < 4; s++) {
        for (const energy &e : energies_)
            v[s].push_back(series_value(e, kinds[s]));
        range(v[s], lo, hi);
    }
    if (!(lo <= hi))
        lo = 0, hi = 1;
    axes(cr, f, lo, hi, "Energy", k == 0);
    for (int s = 0; s < 4; s++)
        line(cr, f, times_, v[s], graph_series_look(kinds[s]));
    // The legend, across the top right.
    cairo_set_font_size(cr, 12);
    // Four entries of 92 pixels end at the plot's right edge: 778 - 368 = 410.
    double lx = f.x0 + f.w - 4 * 92;
    for (graph_series s : {GS_TOTAL, GS_KINETIC, GS_SPRING, GS_GRAVITY}) {
        const series_look &l = graph_series_look(s);
        set_look(cr, l);
        cairo_move_to(cr, lx, f.y0 - 14);
        cairo_line_to(cr, lx + 26, f.y0 - 14);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, lx + 30, f.y0 - 10, l.label, 0.0);
        lx += 92;
    }

    // A graph for each probe: the coordinate with the wider range.
    for (size_t p = 0; p < k; p++) {
        std::vector<double> xs, ys;
        for (size_t i = 0; i < times_.size(); i++) {
            // Values lie point by point: with two probes, probe 1 of point 3 is at 3 * 2 + 1 = 7.
            xs.push_back(probes_[i * k + p].x);
            ys.push_back(probes_[i * k + p].y);
        }
        double xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
        range(xs, xlo, xhi);
        range(ys, ylo, yhi);
        // Equal ranges give y, as do two without finite values, since -INFINITY is not greater
        // than itself.
        bool use_x = xhi - xlo > yhi - ylo;
        double plo = use_x ? xlo : ylo, phi = use_x ? xhi : yhi;
        if (!(plo <= phi))
            plo = 0, phi = 1;
        frame g{LEFT,
                TOP + ENERGY_HEIGHT + GAP + static_cast<double>(p) * (GAP + PROBE_HEIGHT),
                WIDTH - LEFT - RIGHT,
                PROBE_HEIGHT,
                t0,
                t1,
                0,
                1};
        std::string title = std::string(use_x ? "x" : "y") + " of mass " + std::to_string(ids_[p]);
        axes(cr, g, plo, phi, title, p + 1 == k);
        line(cr, g, times_, use_x ? xs : ys, graph_series_look(GS_PROBE));
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 12);
    text(cr, LEFT + (WIDTH - LEFT - RIGHT) / 2, height - 10, "time", 0.5);

    cairo_surface_flush(surface);
    // Cairo keeps an error in cr once one occurs, so one test covers all the drawing; it must come
    // before cr is destroyed.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (ok) {
        // Cleared so that an old value is not taken for the cause; EIO stands in when the failed
        // write set none.
        errno = 0;
        ok = cairo_surface_write_to_png_stream(surface, write_to, out) == CAIRO_STATUS_SUCCESS;
        if (!ok && errno == 0)
            errno = EIO;
    }
    cairo_surface_destroy(surface);
    return ok;
}
