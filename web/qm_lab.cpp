// The lab's calls of the web module: the recorded samples for the page's
// graphs, the probes and their periods, the stopwatch, the period table, the
// ruler, the selection's readout and the export, each on the world whose
// handle it takes first.  What is measured, and how, is the core's
// (core/lab.h, core/ruler.h, core/lab_readout.h); these only pick out what
// the page draws and hand it over as numbers or text.
#include <cmath>
#include <cstdio>
#include <string>

#include <emscripten/emscripten.h>

#include "core/actions.h"
#include "core/energy.h"
#include "core/graph_look.h"
#include "core/lab.h"
#include "core/lab_readout.h"
#include "core/quivermesh.h"
#include "core/ruler.h"
#include "core/world.h"
#include "qm_world.h"

namespace {

// Flags beside the core's AR_* ones (as qm_web.cpp's).
enum {
    WF_HANDLED = 64,  // the key was a command: the page keeps it from the browser
    WF_GRAPHS = 256,  // the key folds or unfolds the graphs
};

// The numbers of a row of qm_lab_series: the sample's step and time, the
// four energies, then the chosen quantity of each probe slot (NaN where the
// slot has none in that sample).
enum { ROW_VALUES = 6 + LAB_MAX_PROBES };

// The probe quantities the page can plot: 0 x, 1 y, 2 vx, 3 vy, 4 speed.
const char *const QUANTITY_NAMES[] = {"x", "y", "vx", "vy", "speed"};
const int QUANTITIES = 5;

int clamp_quantity(int k) { return k >= 0 && k < QUANTITIES ? k : 1; }

double quantity_of(const probe_values &p, int k)
{
    switch (k) {
    case 0: return p.x;
    case 1: return p.y;
    case 2: return p.vx;
    case 3: return p.vy;
    default: return probe_speed(p);
    }
}

int take(qm_world &q, const action_result &r)
{
    q.message = r.message != nullptr ? r.message : "";
    return r.flags;
}

// The first sample at or after time t (the count when none is).
size_t first_at_or_after(const recorder &r, double t)
{
    size_t lo = 0, hi = r.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (r.at(mid).time < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

ruler_end end_now(const World &w, const ruler_end &e) { return ruler_end_now(w, e); }

// The looks of the page's series, by number: 0 to 3 the energies E, K, S
// and G and 4 the first probe, as every front end draws them
// (core/graph_look.h); 5 to 7 the other probe slots, which the page draws
// on the same graph as the first, each in an Okabe and Ito colour and line
// style of its own (sky blue, reddish purple, yellow).
const series_look MORE_PROBES[LAB_MAX_PROBES - 1] = {
    {"", "", 86, 180, 233, {8, 4, 0, 0}, 2, 1.5},
    {"", "", 204, 121, 167, {2, 3, 0, 0}, 2, 2.0},
    {"", "", 240, 228, 66, {8, 3, 2, 3}, 4, 2.5},
};
const int LOOKS = GS_PROBE + LAB_MAX_PROBES;

const series_look &look_of(int i)
{
    if (i > GS_PROBE && i < LOOKS)
        return MORE_PROBES[i - GS_PROBE - 1];
    return graph_series_look(static_cast<graph_series>(i >= 0 && i <= GS_PROBE ? i : GS_TOTAL));
}

// How far beyond a mass's disc a ruler's end snaps to it: a finger covers
// more of the drawing than a pointer's tip.
double snap_reach(int touch) { return touch ? 2 * RULER_SNAP_REACH : RULER_SNAP_REACH; }

}  // namespace

extern "C" {

// --- the samples -----------------------------------------------------------

// The recording's figures as numbers: the samples held, the oldest's and
// the newest's time (0 when there is none), K and the simulated time
// between samples.  Valid until the next numbers call on this world.
EMSCRIPTEN_KEEPALIVE const double *qm_lab_recording(qm_world *q)
{
    const World &w = q->world;
    double *n = q->lab.numbers;
    const recorder *r = lab_samples(w);
    size_t count = r != nullptr ? r->size() : 0;
    n[0] = static_cast<double>(count);
    n[1] = count > 0 ? r->at(0).time : 0.0;
    n[2] = count > 0 ? r->newest().time : 0.0;
    n[3] = static_cast<double>(lab_sample_every(w));
    n[4] = n[3] * w.params.cur_dt;
    return n;
}

// "Samples every 10 steps (0.01), 1234 kept".
EMSCRIPTEN_KEEPALIVE const char *qm_lab_recording_line(qm_world *q)
{
    q->lab.text = lab_recording_line(q->world);
    return q->lab.text.c_str();
}

// The samples whose time lies in [end - span, end], at most max_rows of
// them (every s-th, the newest always among them), oldest first, each as
// ROW_VALUES doubles (see above) with the probes' quantity (0 x, 1 y, 2 vx,
// 3 vy, 4 speed, y up as the model has it).  The rows' count;
// qm_lab_series_data points at them.
EMSCRIPTEN_KEEPALIVE int qm_lab_series(qm_world *q, double end, double span, int max_rows,
                                       int quantity)
{
    const World &w = q->world;
    std::vector<double> &out = q->lab.series;
    out.clear();
    const recorder *r = lab_samples(w);
    if (r == nullptr || r->empty() || !(span >= 0) || max_rows < 1)
        return 0;
    quantity = clamp_quantity(quantity);
    size_t a = first_at_or_after(*r, end - span);
    size_t b = first_at_or_after(*r, end);
    if (b < r->size() && r->at(b).time <= end)
        b++;
    if (a >= b)
        return 0;
    size_t n = b - a;
    size_t stride = (n + static_cast<size_t>(max_rows) - 1) / static_cast<size_t>(max_rows);
    if (stride < 1)
        stride = 1;
    // Counted back from the newest, so that it is always drawn and the
    // rows stay on the same samples as the window moves on.
    size_t first = a + (b - 1 - a) % stride;
    for (size_t i = first; i < b; i += stride) {
        const lab_sample &s = r->at(i);
        out.insert(out.end(), {static_cast<double>(s.step), s.time, s.e.kinetic, s.e.spring,
                               s.e.gravity, s.e.total});
        for (int k = 0; k < LAB_MAX_PROBES; k++)
            out.push_back(lab_sample_has_probe(w, i, k) ? quantity_of(s.probe[k], quantity)
                                                        : std::nan(""));
    }
    return static_cast<int>(out.size() / ROW_VALUES);
}

EMSCRIPTEN_KEEPALIVE const double *qm_lab_series_data(qm_world *q) { return q->lab.series.data(); }

EMSCRIPTEN_KEEPALIVE int qm_lab_row_values(qm_world *) { return ROW_VALUES; }

// The sample nearest time t, or -1 when there is none.
EMSCRIPTEN_KEEPALIVE int qm_lab_sample_at(qm_world *q, double t)
{
    const recorder *r = lab_samples(q->world);
    if (r == nullptr || r->empty() || std::isnan(t))
        return -1;
    size_t i = first_at_or_after(*r, t);
    if (i >= r->size())
        return static_cast<int>(r->size() - 1);
    if (i > 0 && t - r->at(i - 1).time < r->at(i).time - t)
        i--;
    return static_cast<int>(i);
}

// The values of sample i as a line for the graph's pointer:
//   t 6.2830  K 0.499  S 50.1  G -3500  E -3449.4  y2 350.000
// the energies with six significant digits, the probes' chosen quantity
// in pixels (per unit time) with three decimals.  "" for no such sample.
EMSCRIPTEN_KEEPALIVE const char *qm_lab_sample_line(qm_world *q, int i, int quantity)
{
    const World &w = q->world;
    std::string &out = q->lab.text;
    out.clear();
    const recorder *r = lab_samples(w);
    if (r == nullptr || i < 0 || static_cast<size_t>(i) >= r->size())
        return out.c_str();
    quantity = clamp_quantity(quantity);
    const lab_sample &s = r->at(static_cast<size_t>(i));
    char buf[160];
    std::snprintf(buf, sizeof buf, "t %.4f  K %.6g  S %.6g  G %.6g  E %.6g", s.time, s.e.kinetic,
                  s.e.spring, s.e.gravity, s.e.total);
    out = buf;
    for (int k = 0; k < LAB_MAX_PROBES; k++) {
        if (!lab_sample_has_probe(w, static_cast<size_t>(i), k))
            continue;
        std::snprintf(buf, sizeof buf, "  %s%d %.3f", QUANTITY_NAMES[quantity], lab_probe(w, k),
                      quantity_of(s.probe[k], quantity));
        out += buf;
    }
    return out.c_str();
}

// The name of probe quantity k as the graph's axis and the export's
// columns name it ("y"), "" for none.
EMSCRIPTEN_KEEPALIVE const char *qm_lab_quantity_name(qm_world *, int k)
{
    return k >= 0 && k < QUANTITIES ? QUANTITY_NAMES[k] : "";
}

// The energies now (for the bars): the simulated time, K, S, G and E as
// the status line has them.
EMSCRIPTEN_KEEPALIVE const double *qm_lab_now(qm_world *q)
{
    const World &w = q->world;
    energy e = compute_energy(w);
    double *n = q->lab.numbers;
    n[0] = w.simulated_time;
    n[1] = e.kinetic;
    n[2] = e.spring;
    n[3] = e.gravity;
    n[4] = e.total;
    return n;
}

// The recorded samples as CSV (the bytes of quivermesh-sim --energy for
// the same file, steps and K); the length, qm_lab_text points at it.
EMSCRIPTEN_KEEPALIVE int qm_lab_export(qm_world *q)
{
    q->lab.text = lab_export_csv(q->world);
    return static_cast<int>(q->lab.text.size());
}

EMSCRIPTEN_KEEPALIVE const char *qm_lab_text(qm_world *q) { return q->lab.text.c_str(); }

// --- the graphs' look ------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int qm_lab_looks(qm_world *) { return LOOKS; }

// Series i's look (see look_of): red, green, blue, the line's width in
// pixels, the count of dash lengths and the lengths (on, off, ...; none for
// a solid line).
EMSCRIPTEN_KEEPALIVE const double *qm_lab_look(qm_world *q, int i)
{
    const series_look &l = look_of(i);
    double *n = q->lab.numbers;
    n[0] = l.r, n[1] = l.g, n[2] = l.b, n[3] = l.width;
    n[4] = l.dashes[0] == 0 ? 0 : l.dash_count;
    for (int k = 0; k < 4; k++)
        n[5 + k] = l.dashes[k];
    return n;
}

// Its legend's label ("K kinetic") and letter ("K"); "" for a probe.
EMSCRIPTEN_KEEPALIVE const char *qm_lab_look_label(qm_world *, int i) { return look_of(i).label; }
EMSCRIPTEN_KEEPALIVE const char *qm_lab_look_letter(qm_world *, int i) { return look_of(i).letter; }

// The ticks of an axis from lo to hi, about count of them, as every front
// end's graphs have them: their count; qm_lab_tick_data points at the
// step and then the values, qm_lab_tick_label gives each one's label.
EMSCRIPTEN_KEEPALIVE int qm_lab_ticks(qm_world *q, double lo, double hi, int count)
{
    double step = 0;
    std::vector<double> ticks = graph_ticks(lo, hi, count, &step);
    std::vector<double> &out = q->lab.ticks;
    out.assign(1, step);
    out.insert(out.end(), ticks.begin(), ticks.end());
    return static_cast<int>(ticks.size());
}

EMSCRIPTEN_KEEPALIVE const double *qm_lab_tick_data(qm_world *q) { return q->lab.ticks.data(); }

EMSCRIPTEN_KEEPALIVE const char *qm_lab_tick_label(qm_world *q, double v, double step)
{
    q->lab.text = graph_tick_label(v, step);
    return q->lab.text.c_str();
}

// --- the probes ------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int qm_lab_probe_slots(qm_world *) { return LAB_MAX_PROBES; }

// The mass in probe slot, or -1.
EMSCRIPTEN_KEEPALIVE int qm_lab_probe(qm_world *q, int slot) { return lab_probe(q->world, slot); }

// Where the probes are drawn: for each slot its mass (-1 for none), x and
// y in drawing-area pixels (y down) and the drawn radius.
EMSCRIPTEN_KEEPALIVE const double *qm_lab_probe_marks(qm_world *q)
{
    const World &w = q->world;
    double *n = q->lab.numbers;
    for (int k = 0; k < LAB_MAX_PROBES; k++) {
        int m = lab_probe(w, k);
        double *v = n + 4 * k;
        if (m < 0 || m >= w.num_mass || !(w.masses[m].status & S_ALIVE)) {
            v[0] = -1, v[1] = v[2] = v[3] = 0;
            continue;
        }
        const_mass_ref ms = w.masses[m];
        v[0] = m, v[1] = ms.x, v[2] = w.draw_ht - ms.y, v[3] = ms.radius;
    }
    return n;
}

// 'p' and the panel's button: the selected masses become probes, or stop
// being probes when all of them are.
EMSCRIPTEN_KEEPALIVE int qm_lab_toggle_probes(qm_world *q)
{
    return take(*q, lab_toggle_probes(q->world));
}

// "T = 6.28319 ± 0.00000 (6 periods)" for the probe in slot.
EMSCRIPTEN_KEEPALIVE const char *qm_lab_period_line(qm_world *q, int slot)
{
    q->lab.text = lab_period_line(q->world, slot);
    return q->lab.text.c_str();
}

// --- the stopwatch ---------------------------------------------------------

// The stopwatch's buttons, as t and T.
EMSCRIPTEN_KEEPALIVE void qm_lab_stopwatch_toggle(qm_world *q)
{
    q->message.clear();
    lab_stopwatch_toggle(q->world);
}

EMSCRIPTEN_KEEPALIVE void qm_lab_stopwatch_reset(qm_world *q)
{
    q->message.clear();
    lab_stopwatch_reset(q->world);
}

EMSCRIPTEN_KEEPALIVE int qm_lab_stopwatch_started(qm_world *q)
{
    return lab_stopwatch(q->world).started ? 1 : 0;
}

// "Stopwatch 12.345 running".
EMSCRIPTEN_KEEPALIVE const char *qm_lab_stopwatch_line(qm_world *q)
{
    q->lab.text = lab_stopwatch_line(q->world);
    return q->lab.text.c_str();
}

// --- the keys --------------------------------------------------------------

// The lab's keys (g, p, t, T), after qm_key has not taken the code:
// WF_HANDLED when it was one, with WF_GRAPHS for g (the page folds or
// unfolds its graphs) and the flags of marking the probes for p.
EMSCRIPTEN_KEEPALIVE int qm_lab_key(qm_world *q, int code)
{
    World &w = q->world;
    q->message.clear();
    switch (lab_key(code)) {
    case LC_GRAPHS: return WF_HANDLED | WF_GRAPHS;
    case LC_PROBES: return WF_HANDLED | take(*q, lab_toggle_probes(w));
    case LC_STOPWATCH: lab_stopwatch_toggle(w); return WF_HANDLED;
    case LC_STOPWATCH_RESET: lab_stopwatch_reset(w); return WF_HANDLED;
    case LC_NONE: break;
    }
    return AR_NONE;
}

// --- the period table ------------------------------------------------------

// A row for the probe in slot; AR_DRAW, or AR_REFUSED with the message.
EMSCRIPTEN_KEEPALIVE int qm_lab_table_add(qm_world *q, int slot)
{
    return take(*q, lab_table_add(q->world, slot));
}

EMSCRIPTEN_KEEPALIVE int qm_lab_table_size(qm_world *q)
{
    return static_cast<int>(lab_table_size(q->world));
}

EMSCRIPTEN_KEEPALIVE void qm_lab_table_clear(qm_world *q)
{
    q->message.clear();
    lab_table_clear(q->world);
}

// Row i's numbers: the probe's mass, T, T squared, the spread, the
// periods measured and the mass's index; null for no such row.
EMSCRIPTEN_KEEPALIVE const double *qm_lab_table_row(qm_world *q, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= lab_table_size(q->world))
        return nullptr;
    const period_row &r = lab_table_row(q->world, static_cast<size_t>(i));
    double *n = q->lab.numbers;
    n[0] = r.mass;
    n[1] = r.period;
    n[2] = r.period_squared();
    n[3] = r.spread;
    n[4] = r.count;
    n[5] = r.mass_index;
    return n;
}

// Row i's cell col as the page's table shows it: 0 the mass, 1 the spring
// constants, 2 T, 3 T squared (six significant digits, as the period
// line), 4 the periods measured.
EMSCRIPTEN_KEEPALIVE const char *qm_lab_table_cell(qm_world *q, int i, int col)
{
    std::string &out = q->lab.text;
    out.clear();
    if (i < 0 || static_cast<size_t>(i) >= lab_table_size(q->world))
        return out.c_str();
    const period_row &r = lab_table_row(q->world, static_cast<size_t>(i));
    char buf[64];
    switch (col) {
    case 0: std::snprintf(buf, sizeof buf, "%.6g", r.mass), out = buf; break;
    case 1:
        for (size_t k = 0; k < r.ks.size(); k++) {
            std::snprintf(buf, sizeof buf, "%s%.6g", k > 0 ? " " : "", r.ks[k]);
            out += buf;
        }
        break;
    case 2: std::snprintf(buf, sizeof buf, "%.6g", r.period), out = buf; break;
    case 3: std::snprintf(buf, sizeof buf, "%.6g", r.period_squared()), out = buf; break;
    case 4: std::snprintf(buf, sizeof buf, "%d", r.count), out = buf; break;
    default: break;
    }
    return out.c_str();
}

// The table as CSV text (core/period_table.h); the length, qm_lab_text
// points at it.
EMSCRIPTEN_KEEPALIVE int qm_lab_table_csv(qm_world *q)
{
    q->lab.text = lab_table_csv(q->world);
    return static_cast<int>(q->lab.text.size());
}

// --- the selection's readout -------------------------------------------

// The readout's lines, joined by newlines ("" when the selection is
// neither one mass nor one spring).
EMSCRIPTEN_KEEPALIVE const char *qm_lab_readout(qm_world *q)
{
    std::string &out = q->lab.text;
    out.clear();
    for (const std::string &line : selection_readout(q->world)) {
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out.c_str();
}

// --- the ruler -------------------------------------------------------------

// A ruler from (x, y), drawing-area pixels with y down, its end snapped to
// the nearest mass within reach of its disc (twice the reach for a finger,
// touch 1); the other end starts there too.
EMSCRIPTEN_KEEPALIVE void qm_ruler_begin(qm_world *q, double x, double y, int touch)
{
    q->message.clear();
    qm_lab_page &lab = q->lab;
    lab.ruler[0] = ruler_snap(q->world, x, y, snap_reach(touch));
    lab.ruler[1] = lab.ruler[0];
    lab.ruler_shown = true;
}

// The ruler's second end to (x, y), snapped as the first.
EMSCRIPTEN_KEEPALIVE void qm_ruler_to(qm_world *q, double x, double y, int touch)
{
    q->message.clear();
    qm_lab_page &lab = q->lab;
    if (!lab.ruler_shown)
        return;
    ruler_end e = ruler_snap(q->world, x, y, snap_reach(touch));
    // Both ends on one mass measure nothing: the second stays a point.
    if (e.mass >= 0 && e.mass == lab.ruler[0].mass)
        e = ruler_end{x, y, -1, q->world.store_generation};
    lab.ruler[1] = e;
}

EMSCRIPTEN_KEEPALIVE void qm_ruler_clear(qm_world *q)
{
    q->message.clear();
    q->lab.ruler_shown = false;
}

// The ruler as the page draws it: shown (0 or 1), x0, y0, x1, y1 (drawing
// pixels, y down, each end on its mass as that moves), the masses of the
// ends (-1 for none), the length in pixels and the angle in degrees.
EMSCRIPTEN_KEEPALIVE const double *qm_ruler(qm_world *q)
{
    const qm_lab_page &lab = q->lab;
    double *n = q->lab.numbers;
    ruler_end a = end_now(q->world, lab.ruler[0]);
    ruler_end b = end_now(q->world, lab.ruler[1]);
    ruler_measure m = ruler_measure_between(a, b);
    n[0] = lab.ruler_shown ? 1 : 0;
    n[1] = a.x, n[2] = a.y, n[3] = b.x, n[4] = b.y;
    n[5] = a.mass, n[6] = b.mass;
    n[7] = m.length, n[8] = m.angle;
    return n;
}

// "150.0 px  90.0°", or "" when no ruler is shown.
EMSCRIPTEN_KEEPALIVE const char *qm_ruler_label(qm_world *q)
{
    std::string &out = q->lab.text;
    out.clear();
    if (!q->lab.ruler_shown)
        return out.c_str();
    ruler_end a = end_now(q->world, q->lab.ruler[0]);
    ruler_end b = end_now(q->world, q->lab.ruler[1]);
    char buf[64];
    format_ruler(buf, sizeof buf, ruler_measure_between(a, b));
    out = buf;
    return out.c_str();
}

}  // extern "C"
