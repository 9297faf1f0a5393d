// The straightforward physics: the force evaluation and the animation step
// written plainly, one loop per force, one spring at a time, one pass per
// Runge-Kutta stage.  The optimised code in src/core must give the same
// results to the last bit; the trajectory test holds it to that, and the
// benchmarks time it as their baseline.
//
// It works on a world's store and parameters, like the functions it
// mirrors, and leaves the world's counters (last_dt, simulated_time,
// accel_evaluations) alone.
#ifndef QM_REFERENCE_PHYS_H
#define QM_REFERENCE_PHYS_H

struct World;

void reference_accumulate_accel(World &w);
void reference_runge_kutta(World &w, double dt, bool to_test);
void reference_adaptive_runge_kutta(World &w);

// One animation step; true when the caller should redraw.  Its redraw
// clock is its own, one per thread, started at zero with the thread and
// shared by the worlds it steps there.
bool reference_animate_obj(World &w);

#endif
