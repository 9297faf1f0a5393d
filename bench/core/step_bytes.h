// A model of the bytes one fixed animation step moves between the
// processor and memory, from the sizes of the arrays its passes read and
// write (src/core/phys.cpp): each pass is counted as reading and writing
// each of its arrays once, whole.  Dividing it by the triad's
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

inline step_bytes fixed_step_bytes(int nm, int ns)
{
    using phys_detail::state4;
    using phys_detail::term2;
    // The world's arrays of masses (core/mass_table.h) that a step reads
    // and writes, and the step's own.
    const double st = sizeof(state4), body = sizeof(mass_body), accel = sizeof(mass_accel);
    const double term = sizeof(term2), live = 1;
    const double first = sizeof(int);          // first[i], per mass
    const double ents = 2 * sizeof(int);       // both ends' entries, per spring
    const double spring_rec = sizeof(spring);  // read whole: the records are packed
    // The walls read each mass's elasticity from the records of what the
    // step reads only there, which share their lines.
    const double cold = sizeof(mass_cold);

    step_bytes b;
    b.masses = nm;
    b.springs = ns;
    // Four evaluations.  The spring pass reads the spring records and the
    // states and writes the terms and live flags; the mass pass reads the
    // masses' values, the state, the index and the terms, and writes the
    // next trial state.
    b.per_spring += 4 * (spring_rec + term + live + ents + term + live);
    b.per_mass += 4 * (st + body + st + first + st);
    // The stages' own arrays: stage 1 writes the sum and the start state;
    // stages 2 and 3 read and write the sum and read the start state;
    // stage 4 reads both, writes the accelerations and, with the walls,
    // reads the elasticity.
    b.per_mass += 2 * st;
    b.per_mass += 2 * (3 * st);
    b.per_mass += 2 * st + accel + cold;
    return b;
}

#endif
