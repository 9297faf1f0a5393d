// The physics' worker threads: a pool started once and kept, whose threads
// sleep while there is no step to share.  The pool is the process's, shared
// by every world, and every function here may be called from any thread.
// Not for other modules; the setting of the thread count is in phys.h.
#ifndef QUIVERMESH_PHYS_POOL_H
#define QUIVERMESH_PHYS_POOL_H

namespace phys_detail {

// The most threads a step is shared among, the caller's included.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// WebAssembly without threads: the pool is the calling thread alone.
const int MAX_THREADS = 1;
#else
const int MAX_THREADS = 16;
#endif

// Work on items [from, to); worker is 0 for the caller, 1.. for the pool's
// threads, so that per-worker results have a slot each.
using range_fn = void (*)(void *ctx, int from, int to, int worker);

// Starts (or restarts with another size) the pool so that it serves
// `threads` in all, the caller included; 1 stops it.
void pool_resize(int threads);
int pool_size();

// While held, the pool's threads wait for the next job spinning instead of
// sleeping: held for the passes of one step, let go at its end.  Each
// pool_hold(true) is matched by one pool_hold(false); the pool stays held
// while any step on any thread holds it.
void pool_hold(bool on);

// Runs fn over [0, n) in pieces of grain items, shared by the caller and
// up to threads - 1 of the pool's threads (fewer when the pool is
// smaller), and returns when every piece is done.  Which thread takes which
// piece varies from call to call; fn must give the same results whatever
// the split.  ctx is handed to every piece, and is all a piece should know
// of its caller.  The pool runs one job at a time: callers on other threads
// that would share theirs wait their turn (a job run on the caller alone
// does not wait).  Called from within a piece of a job (a batch of worlds,
// each stepped by one thread), it runs fn on the calling thread alone,
// since the pool is busy with the job it is part of.
void pool_run(int threads, range_fn fn, void *ctx, int n, int grain);

// Whether the calling thread is running a piece of a job of the pool: a
// step begun there is not shared.
bool pool_in_job();

}  // namespace phys_detail

#endif
