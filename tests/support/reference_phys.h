// The straightforward physics: the force evaluation and the animation step
// written plainly, one loop per force, one spring at a time, one pass per
// Runge-Kutta stage.  The optimised code in src/core must give the same
// results to the last bit; the trajectory test holds it to that, and the
// benchmarks time it as their baseline.
//
// It works on the program's own store and mst, like the functions it
// mirrors, and leaves the program's counters (last_dt, accel_evaluations)
// alone.
#ifndef QM_REFERENCE_PHYS_H
#define QM_REFERENCE_PHYS_H

void reference_accumulate_accel();
void reference_runge_kutta(double dt, bool to_test);
void reference_adaptive_runge_kutta();

// One animation step; true when the caller should redraw.  Its redraw
// clock is its own, started at zero with the process.
bool reference_animate_obj();

#endif
