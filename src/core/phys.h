// The physics: force accumulation and the Runge-Kutta animation step.
#ifndef QUIVERMESH_PHYS_H
#define QUIVERMESH_PHYS_H

struct World;

void accumulate_accel(World &w);
// One Runge-Kutta step of dt from the records' state.  With to_test the
// result is kept apart (runge_kutta_test_result) and the records hold the
// third stage's trial state.
void runge_kutta(World &w, double dt, bool to_test);
// After runge_kutta(w, dt, true): free mass i's result, x, y, vx, vy, into
// out; false for a mass that is not free or not in the last step.
bool runge_kutta_test_result(const World &w, int i, double out[4]);
bool animate_obj(World &w);

// When a run is due for a redraw: every REDRAW_TIME of simulated time
// (counted in the time step asked for, not the one taken), and at the
// latest after REDRAW_MAX_SILENT steps without one.
struct redraw_clock {
    static constexpr double REDRAW_TIME = 0.05;
    static constexpr int REDRAW_MAX_SILENT = 8;
    double elapsed = 0.0;
    int since = 0;

    // Counts a step asked for with time step dt; true when a redraw is due.
    bool tick(double dt);
};

// The spring kernel: the plain loop, or one written for a vector
// instruction set (two springs per instruction, SSE2; the same with AVX2
// loads and four springs in flight; four springs per instruction, AVX2).
// The choice changes speed only, never a result.  best, or a kernel the processor cannot run, selects the fastest
// it can; the kernel in use is returned.
enum class spring_kernel { best, scalar, sse2, avx2, avx2x4 };
spring_kernel phys_set_spring_kernel(spring_kernel k);
spring_kernel phys_spring_kernel();
const char *spring_kernel_name(spring_kernel k);

// Threads.  A step is shared among threads when the structure is large
// enough, with results that are the same to the bit for any count.  n = 0
// picks the default (the online processors, at most 16), 1 keeps every
// step on the calling thread; more than 16 counts as 16.  The pool starts
// with the first store and sleeps between steps.
void phys_set_threads(int n);
int phys_threads();          // the count in effect
int phys_default_threads();  // what 0 picks on this machine

// A step takes one thread for each this many masses plus springs, at least
// one and at most the count set: smaller shares cost more in hand-overs
// than they gain, so a structure of fewer than twice this stays on one
// thread.  0 gives every step the count set, whatever its size; a negative
// value restores the default.  For the benchmarks and the tests.
const int phys_default_items_per_thread = 5000;
void phys_set_items_per_thread(int items);

// The store's tables can now hold this many masses and springs: the step's
// own arrays are grown to match here, so that no step allocates.  Called by
// the store before its tables may hold more; false when the memory cannot
// be had, and the store then does not grow.
bool phys_store_capacity(World &w, int masses, int springs);

// The store's tables hold no more than this again (a load that failed for
// want of memory gave its tables back): the arrays give back the rest where
// they can.
void phys_store_release(World &w, int masses, int springs);

#endif
