// Pieces of the physics shared by its source files; not for other modules.
#ifndef QUIVERMESH_PHYS_INTERNAL_H
#define QUIVERMESH_PHYS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/misc.h"
#include "core/phys_pool.h"
#include "core/quivermesh.h"

struct World;

namespace phys_detail {

// A mass's position and velocity, as the world keeps them (core/mass_table.h),
// and the sums and states of the step's stages.
using state4 = mass_state;
using accel2 = mass_accel;

// One spring's force times its direction, before the division by an end's
// mass: P = dx·u, Q = dy·u.
struct term2 {
    double p, q;
};

// What a spring pass reads and writes: the spring records, the state of
// every mass, and per spring its terms and whether it exerts any (live and
// with ends that do not coincide).
struct spring_pass {
    const spring *sp;
    const state4 *st;
    term2 *out;
    unsigned char *live;
};

// The terms of the springs [k0, k1), with the kernel chosen (phys.h).
void spring_terms(const spring_pass &p, int k0, int k1);

// --- a step's arrays (phys.cpp) ------------------------------------------------

// An array of plain records that grows only when asked, and says so when
// the memory cannot be had (std::vector would throw, or in the web build
// abort): the old records are then kept as they were.  New records start
// zeroed, as resize would value-initialise them.
template <typename T>
class step_array {
public:
    static_assert(std::is_trivially_copyable<T>::value, "records are moved with memcpy");
    step_array() = default;
    ~step_array() { std::free(p_); }
    step_array(const step_array &) = delete;
    step_array &operator=(const step_array &) = delete;

    // Holds at least n records afterwards.  As the store grows its tables
    // a few records at a time, a block grows by half at least, where it can.
    bool grow(size_t n)
    {
        if (n <= n_)
            return true;
        if (n > SIZE_MAX / 2 / sizeof(T))
            return false;
        T *q = nullptr;
        if (n_ + n_ / 2 > n) {
            q = static_cast<T *>(try_malloc_lines((n_ + n_ / 2) * sizeof(T)));
            if (q != nullptr)
                n = n_ + n_ / 2;
        }
        if (q == nullptr)
            q = static_cast<T *>(try_malloc_lines(n * sizeof(T)));
        if (q == nullptr)
            return false;
        if (n_)
            std::memcpy(static_cast<void *>(q), p_, n_ * sizeof(T));
        std::memset(static_cast<void *>(q + n_), 0, (n - n_) * sizeof(T));
        std::free(p_);
        p_ = q;
        n_ = n;
        return true;
    }
    // Gives back all but the first n records, where a smaller block can be
    // had; otherwise the array stays as it is.
    void shrink(size_t n)
    {
        if (n >= n_)
            return;
        T *q = n ? static_cast<T *>(try_malloc_lines(n * sizeof(T))) : nullptr;
        if (n && q == nullptr)
            return;
        if (n)
            std::memcpy(static_cast<void *>(q), p_, n * sizeof(T));
        std::free(p_);
        p_ = q;
        n_ = n;
    }
    size_t size() const { return n_; }
    T *data() { return p_; }
    const T *data() const { return p_; }
    T &operator[](size_t i) { return p_[i]; }
    const T &operator[](size_t i) const { return p_[i]; }

private:
    T *p_ = nullptr;
    size_t n_ = 0;
};

static_assert(CACHE_LINE % alignof(state4) == 0, "the arrays' blocks start on a cache line");

// Everything a step works in besides the world's arrays of masses (whose
// state it integrates where it lies, the trial states of the stages
// included), sized to the store's capacity when the store grows
// (phys_store_capacity), so that a step allocates nothing.
struct arrays {
    step_array<state4> old;          // the state at the start of the RK step
    step_array<state4> sum;          // k1/2 + k2 + k3 so far
    step_array<state4> frame;        // the state at the start of animate_obj
    step_array<state4> test;         // the result of an RK step made to test
    step_array<unsigned char> gone;  // no longer finite: to be deleted (else 0)
    step_array<term2> terms;         // per spring
    step_array<unsigned char> live;  // per spring: it exerts a force
    // The index: the springs of mass i, in table order, are
    // ents[first[i]..first[i + 1]), each 2·k + (0 for its first end, 1 for
    // its second); built for index_masses masses, index_springs springs
    // and the store's links generation index_links.
    step_array<int> first, cursor, ents;
    int index_masses = -1, index_springs = -1;
    unsigned index_links = 0;
    // What every array above holds at least: a failed growth leaves some
    // arrays longer than these, none shorter.
    int masses = 0, springs = 0;
};

// --- an evaluation's shared values ---------------------------------------------

// What every mass of one force evaluation shares.
struct env {
    double cx, cy;    // centre point
    double gx, gy;    // gravity
    double gcx, gcy;  // gravity plus the centre-of-mass term
    double visc;
    int cid;
    bool cmass_on, center_on, wall_on;
    double center_k, center_e, wall_k, wall_e;
    bool w_left, w_right, w_top, w_bottom;
    int wid, ht;
};

// The gravity vector last worked out, and the strength and direction it
// was worked out from: sin and cos change only when the user changes them.
struct gravity_cache {
    bool valid = false;
    double g = 0.0, dir = 0.0, gx = 0.0, gy = 0.0;
};

// What the last pass of an RK step does with each mass's result.
struct finish {
    bool to_test = false;  // result into test; the trial state stays
    bool restore = false;  // then the state back to the frame
    bool error = false;    // measure the adaptive error against test
    bool walls = false;    // walls and the records (animate_obj's plain step)
    double thr = 0.0;      // resting-contact threshold for walls
};

// One pass's orders, shared by the threads taking part.
struct pass_ctx {
    World *world = nullptr;  // the world being stepped
    env e;
    double dt = 0.0;
    int stage = 0;  // 1..4; 0: the evaluation alone (accumulate_accel)
    finish fin;
    int threads = 1;
    struct alignas(64) slot {
        double err;
        int gone;
    } per[MAX_THREADS];
};

}  // namespace phys_detail

#endif
