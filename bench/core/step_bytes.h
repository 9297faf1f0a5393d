// A model of the bytes one fixed animation step moves between the
// processor and memory, from the sizes of the arrays its passes read and
// write (src/core/phys.cpp): each pass is counted as reading and writing
// each of its arrays once, whole, and the mass records by the cache lines
// that hold the fields a pass touches.  Dividing it by the triad's
// bandwidth (memory_bench.cpp) gives the step's memory bound.
//
//   step_bytes b = fixed_step_bytes(num_mass, num_spring);
//   b.total()  // bytes per step
#ifndef QM_BENCH_STEP_BYTES_H
#define QM_BENCH_STEP_BYTES_H

#include <cstddef>

#include "core/phys_internal.h"
#include "core/quivermesh.h"

struct step_bytes {
    double per_mass = 0.0, per_spring = 0.0;  // bytes per mass and per spring
    double masses = 0.0, springs = 0.0;
    double total() const { return per_mass * masses + per_spring * springs; }
};

// The bytes of whole cache lines that a record's fields [from, to) lie
// in, the record starting on a line.
inline double record_lines(size_t from, size_t to)
{
    const size_t line = 64;
    return (double)((to + line - 1) / line - from / line) * (double)line;
}

inline step_bytes fixed_step_bytes(int nm, int ns)
{
    using phys_detail::state4;
    using phys_detail::term2;
    // The step's own per-mass records besides its states: mass_info (the
    // mass, its exact reciprocal, radius, free) and accel2 (ax, ay).
    const double info = 2 * sizeof(double) + 2 * sizeof(int);
    const double accel = 2 * sizeof(double);
    const double st = sizeof(state4), term = sizeof(term2), live = 1, gone = 1;
    const double first = sizeof(int);          // first[i], per mass
    const double ents = 2 * sizeof(int);       // both ends' entries, per spring
    const double ends = 2 * sizeof(int);       // the index's m1, m2, per spring
    const double spring_rec = sizeof(spring);  // read whole: the records are packed
    // The record fields the load reads (x .. status) and the last pass
    // reads and writes (x .. ay, and elastic for the walls).
    const double rec_load = record_lines(offsetof(mass, x), offsetof(mass, status) + sizeof(int));
    const double rec_store =
        record_lines(offsetof(mass, x), offsetof(mass, elastic) + sizeof(double));

    step_bytes b;
    b.masses = nm;
    b.springs = ns;
    // The load: the records in, mass_info, gone and the state out; the
    // index checked against the spring records.
    b.per_mass += rec_load + info + gone + st;
    b.per_spring += spring_rec + ends;
    // Four evaluations.  The spring pass reads the spring records and the
    // states and writes the terms and live flags; the mass pass reads
    // mass_info, the state, the index and the terms, and writes the
    // accelerations and the next trial state.
    b.per_spring += 4 * (spring_rec + term + live + ents + term + live);
    b.per_mass += 4 * (st + info + st + first + accel + st);
    // The stages' own arrays: stage 1 writes the sum and the start state;
    // stages 2 and 3 read and write the sum and read the start state;
    // stage 4 reads both and, with the walls, reads and writes the record.
    b.per_mass += 2 * st;
    b.per_mass += 2 * (3 * st);
    b.per_mass += 2 * st + 2 * rec_store;
    return b;
}

#endif
