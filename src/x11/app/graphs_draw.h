// The picture of the graphs window: the stopwatch, the energy bars now,
// the energies and a probe quantity against time, each probe's period,
// the selection's readout and the period table, drawn from what the lab
// gives (core/lab.h) into a depth-1 pixmap of the window's size.  Curves
// and bars are told apart by line styles, fills and labels.
#ifndef QUIVERMESH_GRAPHS_DRAW_H
#define QUIVERMESH_GRAPHS_DRAW_H

#include <X11/Xlib.h>

#include <vector>

struct World;

// The window's layout in world pixels (drawn scale_k times larger).  A
// text line's y is the top of its cell; its baseline is GR_BASELINE below.
enum {
    GRAPHS_WID = 420,
    GRAPHS_HT = 580,
    GR_MARGIN = 6,
    GR_LINE = 12,
    GR_BASELINE = 9,
    GR_STOPWATCH_Y = 4,
    GR_RECORDING_Y = 16,
    // The bars: K, S, G and E, one row each, from a zero line.
    GR_BARS_TITLE_Y = 32,
    GR_BARS_Y = 46,
    GR_BAR_ROW = 14,
    GR_BAR_HT = 10,
    GR_BAR_X0 = 20,
    GR_BAR_X1 = 300,
    GR_BAR_VALUE_X = 306,
    // The time graphs share their time axis.
    GR_ENERGY_TITLE_Y = 106,
    GR_PLOT_X0 = 6,
    GR_PLOT_X1 = 414,
    GR_ENERGY_Y0 = 120,
    GR_ENERGY_Y1 = 230,
    GR_PROBE_TITLE_Y = 248,
    GR_PROBE_Y0 = 262,
    GR_PROBE_Y1 = 342,
    GR_PERIODS_Y = 360,
    GR_READOUT_Y = 412,
    GR_TABLE_Y = 468,
    GR_TABLE_ROWS = 5,
    GR_BUTTONS_Y = 556,
    GR_BUTTON_HT = 18,
    // What an exported graph shows: everything above the buttons.
    GR_PICTURE_HT = GR_BUTTONS_Y - 4,
};

// The samples the time graphs show: the newest this many.
enum { GR_SAMPLES_SHOWN = 2000 };

// The bars' rows, in this order.
enum { BAR_K, BAR_S, BAR_G, BAR_E, BAR_COUNT };

// The probe quantity the second graph shows.
enum { PQ_X, PQ_Y, PQ_VX, PQ_VY, PQ_SPEED, PQ_COUNT };
const char *probe_quantity_name(int q);

// The window's buttons: the quantity's box, then the row at the bottom.
enum {
    GB_NONE = -1,
    GB_QUANTITY,
    GB_ADD_ROW,
    GB_CLEAR_TABLE,
    GB_EXPORT_DATA,
    GB_EXPORT_GRAPH,
    GB_EXPORT_TABLE,
    GB_COUNT
};

struct graph_rect {
    int x, y, w, h;
};
graph_rect graph_button_rect(int b);
// The button at (x, y) in world pixels, or GB_NONE.
int graph_button_at(int x, int y);

// The contexts the picture draws with, on depth-1 drawables: the four line
// styles (solid, dashed, dotted, dash-dot) and two fills.
struct graph_gcs {
    GC line[4] = {};
    GC hatch = nullptr, checker = nullptr;
};
void make_graph_gcs(graph_gcs &g);
void free_graph_gcs(graph_gcs &g);

// Where the picture goes and what it keeps between redraws.
struct graph_canvas {
    Drawable pm = 0;  // depth 1, GRAPHS_WID x GRAPHS_HT world pixels
    graph_gcs gcs;
    int quantity = PQ_Y;
    std::vector<XPoint> points;
};

// Draws the whole picture of w into c.pm.
void draw_graphs(graph_canvas &c, const World &w);

#endif
