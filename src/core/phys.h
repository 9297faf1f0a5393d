// The physics: force accumulation and the Runge-Kutta animation step.
#ifndef QUIVERMESH_PHYS_H
#define QUIVERMESH_PHYS_H

void accumulate_accel();
void runge_kutta(double dt, bool to_test);
void adaptive_runge_kutta();
bool animate_obj();

// Length of the step the last animate_obj took: the accepted step under the
// adaptive step, 0.025 when it ran without live springs, cur_dt otherwise.
extern double last_dt;

// Simulated time: the sum of last_dt over every animate_obj since the last
// load, reset or restore (which set it to 0).  Undo and redo bring it back
// with the state.
extern double simulated_time;

// Masses that steps removed because their motion stopped being finite,
// counted over the whole run of the program, so that a caller can tell how
// many one call removed.
extern unsigned long removed_masses;

// Number of force evaluations so far (four per Runge-Kutta step), for the
// benchmarks' per-evaluation figures.
extern unsigned long accel_evaluations;

// Lanes with which the spring terms are evaluated: 1, 2 or 4 (4 where the
// processor has AVX2).  The choice changes speed only, never a result.  0, or
// a width the processor lacks, selects the widest available; the width in
// use is returned.
int phys_set_vector_width(int lanes);
int phys_vector_width();

#endif
