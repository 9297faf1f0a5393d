// Long runs without the interpreter's lock that still answer Ctrl-C.
#ifndef QM_PYTHON_RUN_STEPS_H
#define QM_PYTHON_RUN_STEPS_H

#include <functional>

// Calls run(n) without the lock, for chunks of n steps that add up to
// total, and between chunks (about twice a second) takes the lock to
// let Python's signal handlers run: an exception one raises
// (KeyboardInterrupt) ends the run there and is raised.  Called, and
// returns, with the lock held.
void run_steps(long long total, const std::function<void(long long)> &run);

#endif
