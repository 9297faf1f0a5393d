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

// The spring kernel: the plain loop, or one written for a vector
// instruction set (two springs per instruction, SSE2; the same with AVX2
// loads and four springs in flight).  The choice changes speed only, never a
// result.  best, or a kernel the processor cannot run, selects the fastest
// it can; the kernel in use is returned.
enum class spring_kernel { best, scalar, sse2, avx2 };
spring_kernel phys_set_spring_kernel(spring_kernel k);
spring_kernel phys_spring_kernel();
const char *spring_kernel_name(spring_kernel k);

#endif
