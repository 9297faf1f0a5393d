// How the lab's graphs look, for every front end and quivermesh-sim --plot:
// the series, their names, colours (Okabe and Ito's, told apart by readers
// with any colour vision) and line styles (dash patterns, so that the X
// program's two colours tell them apart too), and the ticks of an axis.
#ifndef QUIVERMESH_GRAPH_LOOK_H
#define QUIVERMESH_GRAPH_LOOK_H

#include <string>
#include <vector>

enum graph_series {
    GS_TOTAL,    // E
    GS_KINETIC,  // K
    GS_SPRING,   // S
    GS_GRAVITY,  // G
    GS_PROBE,    // a probe's quantity
    GS_COUNT,
};

struct series_look {
    const char *label;   // "E total", "K kinetic", ...
    const char *letter;  // "E", "K", "S", "G", "" for a probe
    unsigned char r, g, b;
    // On and off lengths in pixels, repeated; dashes[0] == 0: a solid line.
    double dashes[4];
    int dash_count;
    double width;  // pixels
};

const series_look &graph_series_look(graph_series s);

// The energy of a series in an energy sample (GS_TOTAL to GS_GRAVITY).
struct energy;
double series_value(const energy &e, graph_series s);

// Ticks for an axis from lo to hi: about count round values (1, 2 or 5
// times a power of ten apart) within [lo, hi], lowest first; the step in
// *step.  An empty range gets the ticks of one around it.
std::vector<double> graph_ticks(double lo, double hi, int count, double *step = nullptr);

// A tick's label: the value with the decimals its step needs ("0.25",
// "1500", "-2e+06" for large steps).
std::string graph_tick_label(double v, double step);

#endif
