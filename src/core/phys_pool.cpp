// The pool behind the multi-threaded step.  A job is handed to each worker
// through its own slot: a generation number it watches, spinning for a few
// microseconds (the step's passes follow each other that closely) and then
// sleeping on its slot's condition variable, so an idle program uses no
// processor time.  Pieces of a job are taken from a shared counter, so a
// thread slowed by another program on the machine holds up no one.
//
// The pool is the process's, shared by every world.  It has one job at a
// time: callers on several threads (worlds stepped at once) take turns,
// each job running to its end before the next is handed out.
#include "core/phys_pool.h"
#include "core/signals_held.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

namespace phys_detail {

namespace {

// How long a waiting thread spins before it sleeps, once no step holds the
// pool.
const auto SPIN_TIME = std::chrono::microseconds(5);
const auto HELD_SPIN_TIME = std::chrono::microseconds(500);

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Whether any step holds the pool (pool_hold); with the pool, below.
bool pool_held();

// Spins on done() for at most SPIN_TIME, or for as long as a step holds the
// pool; true when it came true.
template <class Done>
bool spin_until(Done done)
{
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 64; i++) {
            if (done())
                return true;
            cpu_relax();
        }
        const auto spun = std::chrono::steady_clock::now() - start;
        if (spun > SPIN_TIME) {
            // Within a step, give the processor to any thread that has
            // work (the machine may have fewer free than the pool has
            // threads), and sleep after all if the step's gap is long.
            if (!pool_held() || spun > HELD_SPIN_TIME)
                return false;
            std::this_thread::yield();
        }
    }
}

// The job in hand.  Pieces are claimed from one word that holds the job's
// number, the next piece and the count of pieces, so that a thread that
// wakes late claims nothing of a job that is over (the number no longer
// matches, or every piece is taken) and needs no hand-shake: the caller
// waits for pieces done, not for threads.  A job's other fields are read
// only after a piece of it is claimed, and the caller rewrites them only
// after every piece is done, so they cannot change under a reader.
const int PIECE_BITS = 20;
const uint64_t PIECE_MASK = (1u << PIECE_BITS) - 1;
const int MAX_PIECES = (int)PIECE_MASK;

struct job {
    range_fn fn = nullptr;
    void *ctx = nullptr;
    int n = 0;
    int grain = 1;
    std::atomic<uint64_t> claim{0};  // number << 40 | next << 20 | pieces
    std::atomic<int> done{0};        // pieces finished
};

inline uint64_t claim_word(uint64_t number, uint64_t next, uint64_t pieces)
{
    return number << (2 * PIECE_BITS) | next << PIECE_BITS | pieces;
}

struct alignas(64) slot {
    std::atomic<unsigned> generation{0};
    bool stop = false;
    std::mutex mu;
    std::condition_variable cv;
    std::thread thread;
};

// Everything the threads share.  It lives in storage that is never
// destroyed, so that the program's exit neither joins nor destroys running
// threads (a thread blocked at exit just ends with the process), and a
// child made by fork, which has none of the threads, starts it afresh.
struct pool_state {
    // Held by the caller whose job is in hand (pool_run) and while the
    // threads are started or stopped (pool_resize).
    std::mutex turn;
    job the_job;
    uint64_t job_number = 0;
    slot slots[MAX_THREADS];  // slot 0 is the caller's and has no thread
    // Threads running, in slots 1..workers; changed only under turn.
    std::atomic<int> workers{0};
    // Steps holding the pool (pool_hold).
    std::atomic<int> holders{0};
    std::mutex done_mu;
    std::condition_variable done_cv;
};

alignas(pool_state) unsigned char pool_storage[sizeof(pool_state)];
pool_state *pool = nullptr;
std::once_flag pool_made;

void after_fork_in_child()
{
    if (pool)
        pool = new (pool_storage) pool_state;
}

pool_state &the_pool()
{
    std::call_once(pool_made, [] {
        pool = new (pool_storage) pool_state;
        pthread_atfork(nullptr, nullptr, after_fork_in_child);
    });
    return *pool;
}

bool pool_held() { return pool->holders.load(std::memory_order_relaxed) > 0; }

// Set on a thread while it runs a piece of a job: a job started from
// there would wait for the turn its own job holds.
thread_local bool in_piece = false;

// Claims and runs pieces of the job in hand until none is left.
void take_pieces(int worker)
{
    job &j = pool->the_job;
    for (;;) {
        uint64_t w = j.claim.load(std::memory_order_acquire);
        uint64_t next, pieces;
        do {
            next = (w >> PIECE_BITS) & PIECE_MASK;
            pieces = w & PIECE_MASK;
            if (next >= pieces)
                return;
        } while (!j.claim.compare_exchange_weak(
            w, w + (1ull << PIECE_BITS), std::memory_order_acq_rel, std::memory_order_acquire));
        const int from = (int)next * j.grain;
        const int to = j.n - from > j.grain ? from + j.grain : j.n;
        in_piece = true;
        j.fn(j.ctx, from, to, worker);
        in_piece = false;
        if (j.done.fetch_add(1, std::memory_order_acq_rel) + 1 == (int)pieces) {
            std::lock_guard<std::mutex> lock(pool->done_mu);
            pool->done_cv.notify_one();
        }
    }
}

void worker_main(int id)
{
    slot &s = pool->slots[id];
    unsigned seen = 0;
    for (;;) {
        if (!spin_until([&] { return s.generation.load(std::memory_order_acquire) != seen; })) {
            std::unique_lock<std::mutex> lock(s.mu);
            s.cv.wait(lock, [&] { return s.generation.load(std::memory_order_acquire) != seen; });
        }
        seen = s.generation.load(std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> lock(s.mu);
            if (s.stop)
                return;
        }
        take_pieces(id);
    }
}

void wake(slot &s, bool stop)
{
    {
        std::lock_guard<std::mutex> lock(s.mu);
        s.stop = stop;
        s.generation.fetch_add(1, std::memory_order_release);
    }
    s.cv.notify_one();
}

// With p.turn held.
void stop_all(pool_state &p)
{
    const int workers = p.workers.load(std::memory_order_relaxed);
    for (int i = 1; i <= workers; i++) {
        wake(p.slots[i], true);
        p.slots[i].thread.join();
        p.slots[i].stop = false;
    }
    p.workers.store(0, std::memory_order_relaxed);
}

}  // namespace

void pool_resize(int threads)
{
    if (threads < 1)
        threads = 1;
    if (threads > MAX_THREADS)
        threads = MAX_THREADS;
    pool_state &p = the_pool();
    std::lock_guard<std::mutex> turn(p.turn);
    if (threads - 1 == p.workers.load(std::memory_order_relaxed))
        return;
    stop_all(p);
    signals_held for_the_workers;
    for (int i = 1; i < threads; i++)
        p.slots[i].thread = std::thread(worker_main, i);
    p.workers.store(threads - 1, std::memory_order_relaxed);
}

int pool_size() { return the_pool().workers.load(std::memory_order_relaxed) + 1; }

void pool_hold(bool on)
{
    std::atomic<int> &holders = the_pool().holders;
    if (on) {
        holders.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    int h = holders.load(std::memory_order_relaxed);
    while (h > 0 && !holders.compare_exchange_weak(h, h - 1, std::memory_order_relaxed)) {
    }
}

namespace {

// Shares the job out among the caller and helpers of the pool's threads,
// with p.turn held, and returns when every piece is done.
void share(pool_state &p, int helpers, range_fn fn, void *ctx, int n, int grain, long pieces)
{
    job &j = p.the_job;
    j.fn = fn;
    j.ctx = ctx;
    j.n = n;
    j.grain = grain;
    j.done.store(0, std::memory_order_relaxed);
    p.job_number = (p.job_number + 1) & ((1ull << (64 - 2 * PIECE_BITS)) - 1);
    j.claim.store(claim_word(p.job_number, 0, (uint64_t)pieces), std::memory_order_release);
    for (int i = 1; i <= helpers; i++)
        wake(p.slots[i], false);
    take_pieces(0);
    auto all_done = [&] { return j.done.load(std::memory_order_acquire) == (int)pieces; };
    if (!spin_until(all_done)) {
        std::unique_lock<std::mutex> lock(p.done_mu);
        p.done_cv.wait(lock, all_done);
    }
}

}  // namespace

bool pool_in_job() { return in_piece; }

void pool_run(int threads, range_fn fn, void *ctx, int n, int grain)
{
    if (grain < 1)
        grain = 1;
    const long pieces = ((long)n + grain - 1) / grain;
    if (threads > 1 && pieces > 1 && pieces <= MAX_PIECES && !in_piece) {
        pool_state &p = the_pool();
        if (p.workers.load(std::memory_order_relaxed) > 0) {
            std::lock_guard<std::mutex> turn(p.turn);
            int helpers = threads - 1;
            const int workers = p.workers.load(std::memory_order_relaxed);
            if (helpers > workers)
                helpers = workers;
            if (helpers > pieces - 1)
                helpers = (int)pieces - 1;
            if (helpers > 0) {
                share(p, helpers, fn, ctx, n, grain, pieces);
                return;
            }
        }
    }
    if (n > 0)
        fn(ctx, 0, n, 0);
}

}  // namespace phys_detail
