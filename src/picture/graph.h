// The lab's graphs of a run without a display (quivermesh-sim --plot): the
// energies E, K, S and G against time and, below them, one graph for each
// probe of its coordinate that moves most, drawn with Cairo in the looks of
// core/graph_look.h and written as PNG.
#ifndef QUIVERMESH_GRAPH_H
#define QUIVERMESH_GRAPH_H

#include <cstdio>
#include <vector>

#include "core/energy.h"
#include "core/recorder.h"

// The points of a run's graphs.  A run of any length is kept in at most
// RUN_GRAPH_POINTS points: when they are full, every other one goes and
// only every other one is taken from then on; the last point given is
// always kept.
const size_t RUN_GRAPH_POINTS = 1 << 15;

class run_graph {
public:
    // Graphs for probes named by ids (a mass's number in the data file).
    explicit run_graph(std::vector<int> ids) : ids_(std::move(ids)) {}

    // The state at time t: its energy and the probes' values, in the order
    // of the ids.
    void add(double t, const energy &e, const probe_values *probes);

    size_t points() const { return times_.size(); }

    // Draws the graphs, scale times the size of 800 pixels wide, and writes
    // them as PNG to f; false on a write error (errno tells) or when the
    // picture cannot be made.
    bool write_png(FILE *f, int scale) const;

private:
    void thin();

    std::vector<int> ids_;
    std::vector<double> times_;
    std::vector<energy> energies_;
    std::vector<probe_values> probes_;  // ids_.size() per point
    long long stride_ = 1, given_ = 0;
    bool last_is_extra_ = false;  // the last point kept only as the newest
};

#endif
