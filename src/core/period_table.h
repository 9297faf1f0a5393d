// The period table: one row per measurement the user adds (a probe's mass,
// the spring constants of its springs, its period), for the classic
// assignment of plotting T squared against m.
#ifndef QUIVERMESH_PERIOD_TABLE_H
#define QUIVERMESH_PERIOD_TABLE_H

#include <string>
#include <vector>

struct period_row {
    int mass_index;          // the probe's index in the store when measured
    double mass;             // its mass
    std::vector<double> ks;  // the spring constants of its live springs, in its list's order
    double period;           // T, the detector's mean
    double spread;           // the intervals' standard deviation
    int count;               // intervals measured
    double period_squared() const { return period * period; }
};

// The table as CSV text:
//   mass,spring_constants,period,period_squared,spread,periods
// one line per row, each number in its shortest exact form, the spring
// constants separated by spaces.
std::string period_table_csv(const std::vector<period_row> &rows);

#endif
