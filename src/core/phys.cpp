// Force accumulation and the Runge-Kutta animation step.
//
// The model is tests/support/reference_phys.cpp: the same rules written
// plainly, one loop per force and per stage.  This code must equal it bit
// for bit, with every spring kernel and any number of threads
// (tests/core/phys_trajectory_test.cpp holds it to that), so every
// expression keeps the reference's operations in the reference's order:
// with -ffp-contract=off that order decides the last bit.  Read the
// reference first; what follows only rearranges where each mass's
// arithmetic is done and by which thread.
//
// A step copies what it needs of the masses into compact arrays (position
// and velocity, 32 bytes a mass, beside the 320-byte record), works there,
// and writes the records back once at its end.  A force evaluation is two
// passes, each shared among the threads:
//   - the springs: each spring's force along its direction, from the two
//     ends' states, into a table beside the spring table (springs are
//     independent, so any split gives the same numbers);
//   - the masses: each free mass's own terms (base acceleration, centre and
//     wall forces), then its springs' terms divided by its mass and added in
//     spring-table order through an index built when the table changes, then
//     the end of the Runge-Kutta stage (increments, next trial state; after
//     the fourth, the weighted sum and the walls).
// A mass's sums are thus taken in the reference's order whatever thread
// does them.  What is global is done on the calling thread between passes,
// in the reference's order: the centre point, the centre-of-mass sums, and
// the removal of masses that became non-finite (after the last pass, in
// index order).

#include "core/phys.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/detmath.h"
#include "core/misc.h"
#include "core/obj.h"
#include "core/phys_internal.h"
#include "core/phys_pool.h"
#include "core/qm_assert.h"
#include "core/quivermesh.h"

double last_dt = 0.0;
double simulated_time = 0.0;
unsigned long removed_masses = 0;
unsigned long accel_evaluations = 0;

using phys_detail::pool_run;
using phys_detail::spring_pass;
using phys_detail::state4;
using phys_detail::term2;

static const double PI = 3.141592653589793;

// Adaptive step limits and its step-length update.
static const double DT_MAX = 0.5;
static const double DT_MIN = 0.0001;
static const double ERR_FLOOR = 1e-05;
static const double SAFETY = 0.9;
static const double GROW_ROOT = 8.0;
static const double SHRINK_ROOT = 4.0;
// Step used by the adaptive mode when nothing is stiff enough to need it.
static const double DT_NO_SPRINGS = 0.025;
// A mass at rest within this distance of a wall counts as touching it.
static const double CONTACT_TOL = 0.5;

static inline bool is_free(const mass &m) { return (m.status & (S_ALIVE | S_FIXED)) == S_ALIVE; }

namespace {

// --- threads ---------------------------------------------------------------

int threads_wanted = 0;  // as set: 0 for the default
// Masses plus springs per thread of a step: with smaller shares the
// hand-overs between passes cost more than the sharing gains (measured with
// bench/core/phys_bench.cpp, BM_animate_obj_fixed_threads: a 32×32 grid,
// about 4900, is no faster on two threads than on one, and a 100×100 grid,
// about 49 000, is faster on eight threads than on fifteen).
int items_per_thread = phys_default_items_per_thread;

int resolve_threads(int n)
{
    if (n <= 0)
        n = phys_default_threads();
    return n > phys_detail::MAX_THREADS ? phys_detail::MAX_THREADS : n;
}

// --- per-step arrays -------------------------------------------------------

// What the passes read of a mass besides its state.
struct mass_info {
    double mv;   // mass_val
    double rcp;  // its reciprocal when that is exact (a power of two), else 0
    int radius;
    int free;
};

struct accel2 {
    double ax, ay;
};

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

// Everything a step works in, sized to the store's capacity when the store
// grows (phys_store_capacity), so that a step allocates nothing.
struct arrays {
    step_array<state4> st;     // the state being integrated (trial states)
    step_array<state4> old;    // the state at the start of the RK step
    step_array<state4> acc;    // k1/2 + k2 + k3 so far
    step_array<state4> frame;  // the state at the start of animate_obj
    step_array<state4> test;   // the result of an RK step made to test
    step_array<accel2> a;      // the last evaluation's accelerations
    step_array<mass_info> info;
    step_array<unsigned char> gone;  // no longer finite: to be deleted
    step_array<term2> terms;         // per spring
    step_array<unsigned char> live;  // per spring: it exerts a force
    // The index: the springs of mass i, in table order, are
    // ents[first[i]..first[i + 1]), each 2·k + (0 for its first end, 1 for
    // its second); ends holds the m1, m2 it was built from.
    step_array<int> first, cursor, ents, ends;
    int index_masses = -1, index_springs = -1;
    // What every array above holds at least: a failed growth leaves some
    // arrays longer than these, none shorter.
    int masses = 0, springs = 0;
};

arrays A;

// False when the memory cannot be had: the counts the arrays hold are then
// those they held before.
bool grow_arrays(int nm, int ns)
{
    if (A.masses < nm) {
        const size_t n = (size_t)nm;
        if (!(A.st.grow(n) && A.old.grow(n) && A.acc.grow(n) && A.frame.grow(n) && A.test.grow(n) &&
              A.a.grow(n) && A.info.grow(n) && A.gone.grow(n) && A.first.grow(n + 1) &&
              A.cursor.grow(n + 1)))
            return false;
        A.masses = nm;
    }
    if (A.springs < ns) {
        const size_t n = (size_t)ns;
        if (!(A.terms.grow(n) && A.live.grow(n) && A.ents.grow(2 * n) && A.ends.grow(2 * n)))
            return false;
        A.springs = ns;
    }
    return true;
}

// The exact reciprocal of m when m is a power of two (dividing by it is
// then the same as multiplying by that), else 0.
double exact_reciprocal(double m)
{
    uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    const uint64_t exp = bits & 0x7FF0000000000000ULL;
    if ((bits & 0x000FFFFFFFFFFFFFULL) != 0 || exp == 0 || exp == 0x7FF0000000000000ULL)
        return 0.0;
    return 1.0 / m;
}

// --- the evaluation's shared values ------------------------------------------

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

// sin and cos of the gravity direction change only when the user changes it;
// the cache compares bits so that the values used are those a fresh call
// would give.
void gravity(double g, double dir, double &gx, double &gy)
{
    static bool valid = false;
    static double last_g, last_dir, last_gx, last_gy;
    if (!valid || std::memcmp(&g, &last_g, sizeof g) != 0 ||
        std::memcmp(&dir, &last_dir, sizeof dir) != 0) {
        double theta = (PI * dir) / 180.0;
        last_gx = g * detmath::sin(theta);
        last_gy = -(g * detmath::cos(theta));
        last_g = g;
        last_dir = dir;
        valid = true;
    }
    gx = last_gx;
    gy = last_gy;
}

// Everything of an evaluation that does not depend on the masses.
void constants(env &e)
{
    e.gx = e.gy = 0.0;
    if (mst.bf_mode[FR_GRAV] > 0)
        gravity(mst.cur_grav_val[FR_GRAV], mst.cur_misc_val[FR_GRAV], e.gx, e.gy);
    e.visc = mst.cur_visc;
    e.cmass_on = mst.bf_mode[FR_CMASS] > 0;
    e.center_on = mst.bf_mode[FR_CENTER] > 0;
    e.wall_on = mst.bf_mode[FR_WALL] > 0;
    e.center_k = mst.cur_grav_val[FR_CENTER];
    e.center_e = mst.cur_misc_val[FR_CENTER];
    e.wall_k = mst.cur_grav_val[FR_WALL];
    e.wall_e = mst.cur_misc_val[FR_WALL];
    e.w_left = mst.w_left;
    e.w_right = mst.w_right;
    e.w_top = mst.w_top;
    e.w_bottom = mst.w_bottom;
    e.wid = draw_wid;
    e.ht = draw_ht;
}

// The start of an evaluation, on the calling thread: the centre point (a
// centre mass that is gone is dropped for good) and the centre-of-mass term,
// its sums taken over the masses in index order.
void begin_evaluation(env &e)
{
    accel_evaluations++;
    e.cx = draw_wid / 2.0;
    e.cy = draw_ht / 2.0;
    if (mst.center_id >= 0) {
        if (mst.center_id < num_mass && (masses[mst.center_id].status & S_ALIVE)) {
            e.cx = A.st[mst.center_id].x;
            e.cy = A.st[mst.center_id].y;
        } else {
            mst.center_id = -1;
        }
    }
    e.cid = mst.center_id;

    double cmx = 0.0, cmy = 0.0;
    if (e.cmass_on) {
        double M = 0.0, sx = 0.0, sy = 0.0, svx = 0.0, svy = 0.0;
        const int n = num_mass;
        for (int i = 0; i < n; i++) {
            if (!A.info[i].free || i == e.cid)
                continue;
            const double mv = A.info[i].mv;
            const state4 &s = A.st[i];
            M += mv;
            sx += mv * s.x;
            sy += mv * s.y;
            svx += mv * s.vx;
            svy += mv * s.vy;
        }
        if (M != 0.0) {
            double K = mst.cur_grav_val[FR_CMASS];
            double D = mst.cur_misc_val[FR_CMASS];
            cmx = -((sx / M - e.cx) * K + (svx / M) * D) / M;
            cmy = -((sy / M - e.cy) * K + (svy / M) * D) / M;
        }
    }
    e.gcx = e.gx + cmx;
    e.gcy = e.gy + cmy;
}

// Base acceleration, centre attraction and wall repulsion of one free mass,
// in that order; the springs add theirs afterwards.
inline void own_accel(const state4 &m, int radius, int i, const env &e, double &ax, double &ay)
{
    if (i == e.cid) {
        ax = e.gx - e.visc * m.vx;
        ay = e.gy - e.visc * m.vy;
    } else {
        ax = e.gcx - e.visc * m.vx;
        ay = e.gcy - e.visc * m.vy;
    }

    if (e.center_on) {
        double dx = e.cx - m.x;
        double dy = e.cy - m.y;
        double r = std::sqrt(dx * dx + dy * dy);
        double rmin = radius + 1.0;
        if (r < rmin) {
            // Inside the mass's own radius the pull fades to zero at the
            // centre, which also keeps r away from zero below.
            double t = r / rmin;
            dx = dx * t;
            dy = dy * t;
            r = rmin;
        }
        double f = e.center_k / detmath::pow(r, e.center_e);
        ax += dx * f / r;
        ay += dy * f / r;
    }

    if (e.wall_on) {
        const double K = e.wall_k, E = e.wall_e;
        // The distances to the left, right, top and bottom walls.  d >= 0 is
        // false both past the wall and for a d that is not a number: neither
        // contributes.  The four powers are taken at once (a wall that does
        // not contribute takes that of 1), each the bits pow gives alone.
        const double d[4] = {m.x - radius, (e.wid - radius) - m.x, (e.ht - radius) - m.y,
                             m.y - radius};
        const bool on[4] = {e.w_left && d[0] >= 0.0, e.w_right && d[1] >= 0.0,
                            e.w_top && d[2] >= 0.0, e.w_bottom && d[3] >= 0.0};
        double base[4], p[4];
        for (int k = 0; k < 4; k++)
            base[k] = on[k] && d[k] >= 1.0 ? d[k] : 1.0;
        detmath::pow4(base, E, p);
        double fx = 0.0, fy = 0.0;
        if (on[0])
            fx += K / p[0];
        if (on[1])
            fx -= K / p[1];
        if (on[2])
            fy -= K / p[2];
        if (on[3])
            fy += K / p[3];
        ax += fx;
        ay += fy;
    }
}

// The terms of mass i's springs, in table order: P / m and Q / m added at a
// spring's first end, taken away at its second.
template <bool EXACT>
inline void add_spring_terms(int i, double mv, double rcp, double &ax, double &ay)
{
    const int *e = A.ents.data() + A.first[i];
    const int *const end = A.ents.data() + A.first[i + 1];
    const term2 *const terms = A.terms.data();
    const unsigned char *const live = A.live.data();
    for (; e < end; e++) {
        const int k = *e >> 1;
        if (!live[k])
            continue;
        const double tx = EXACT ? terms[k].p * rcp : terms[k].p / mv;
        const double ty = EXACT ? terms[k].q * rcp : terms[k].q / mv;
        if (*e & 1) {
            ax -= tx;
            ay -= ty;
        } else {
            ax += tx;
            ay += ty;
        }
    }
}

// --- the index ---------------------------------------------------------------

std::atomic<bool> index_stale{false};

void check_ends(void *, int from, int to, int)
{
    const int *ends = A.ends.data();
    for (int k = from; k < to; k++)
        if (springs[k].m1 != ends[2 * k] || springs[k].m2 != ends[2 * k + 1]) {
            index_stale.store(true, std::memory_order_relaxed);
            return;
        }
}

// The per-mass lists of springs, by a counting sort of the spring table.
void build_index(int nm, int ns)
{
    int *first = A.first.data(), *cursor = A.cursor.data();
    int *ents = A.ents.data(), *ends = A.ends.data();
    std::fill(first, first + nm + 1, 0);
    for (int k = 0; k < ns; k++) {
        const int m1 = springs[k].m1, m2 = springs[k].m2;
        ends[2 * k] = m1;
        ends[2 * k + 1] = m2;
        if (m1 >= 0 && m1 < nm)
            first[m1 + 1]++;
        if (m2 >= 0 && m2 < nm)
            first[m2 + 1]++;
    }
    for (int i = 0; i < nm; i++)
        first[i + 1] += first[i];
    std::copy(first, first + nm, cursor);
    for (int k = 0; k < ns; k++) {
        const int m1 = ends[2 * k], m2 = ends[2 * k + 1];
        if (m1 >= 0 && m1 < nm)
            ents[cursor[m1]++] = 2 * k;
        if (m2 >= 0 && m2 < nm)
            ents[cursor[m2]++] = 2 * k + 1;
    }
    A.index_masses = nm;
    A.index_springs = ns;
}

// --- the passes --------------------------------------------------------------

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
    env e;
    double dt = 0.0;
    int stage = 0;  // 1..4; 0: the evaluation alone (accumulate_accel)
    finish fin;
    bool keep_k = false;  // also old_x..old_vy and k1..k4 into the records
    int threads = 1;
    struct alignas(64) slot {
        double err;
        int gone;
    } per[phys_detail::MAX_THREADS];
};

pass_ctx P;

inline int grain_for(int n)
{
    // Some pieces per thread, so that a thread slowed by another program
    // is made up for by the others.
    int g = n / (P.threads * 4) + 1;
    return g < 16 ? 16 : g;
}

void run(phys_detail::range_fn fn, int n) { pool_run(P.threads, fn, nullptr, n, grain_for(n)); }

void spring_pass_fn(void *, int from, int to, int)
{
    spring_pass p;
    p.sp = springs;
    p.st = A.st.data();
    p.out = A.terms.data();
    p.live = A.live.data();
    phys_detail::spring_terms(p, from, to);
}

// Removal test, resting contact and the wall collisions of one free mass
// after the integration, on its state s with f the state it started the
// call at; false when it is no longer finite and must go.
inline void bounce(double &vn, double &vt, double &vx, double &vy, double elastic, double stick_m,
                   bool positive)
{
    if (positive ? vn < 0.0 : vn > 0.0) {
        vn = -vn * elastic;
        vt = vt * elastic;
        if (positive) {
            if (vn > 0.0) {
                vn = vn - stick_m;
                if (vn < 0.0)
                    vx = vy = 0.0;
            }
        } else {
            if (vn < 0.0) {
                vn = vn + stick_m;
                if (vn > 0.0)
                    vx = vy = 0.0;
            }
        }
    }
}

// Bounce off a wall after a crossing: the normal velocity reverses and, with
// the tangential one, is scaled by the mass's elasticity; stickiness then
// eats into the rebound, and a cancelled rebound stops the mass.
inline bool apply_walls(state4 &s, const state4 &f, const accel2 &a, const mass_info &in,
                        double elastic, double thr)
{
    if (!std::isfinite(a.ax) || !std::isfinite(a.ay) || !std::isfinite(s.x) || !std::isfinite(s.y))
        return false;
    const double r = in.radius;
    if (f.vx == 0.0 && f.vy == 0.0) {
        double vn = 0.0;
        bool touching = true;
        if (mst.w_left && std::fabs(f.x - in.radius) < CONTACT_TOL)
            vn = s.vx;
        else if (mst.w_right && std::fabs(f.x - (draw_wid - in.radius)) < CONTACT_TOL)
            vn = s.vx;
        else if (mst.w_bottom && std::fabs(f.y - in.radius) < CONTACT_TOL)
            vn = s.vy;
        else if (mst.w_top && std::fabs(f.y - (draw_ht - in.radius)) < CONTACT_TOL)
            vn = s.vy;
        else
            touching = false;
        if (touching && std::fabs(vn) < thr / in.mv) {
            s.vx = s.vy = 0.0;
            s.x = f.x;
            s.y = f.y;
            return true;
        }
    }

    if (mst.w_left && s.x < in.radius && in.radius <= f.x) {
        s.x = r;
        bounce(s.vx, s.vy, s.vx, s.vy, elastic, mst.cur_stick / in.mv, true);
    } else if (mst.w_right && f.x <= draw_wid - in.radius && draw_wid - in.radius < s.x) {
        s.x = draw_wid - in.radius;
        bounce(s.vx, s.vy, s.vx, s.vy, elastic, mst.cur_stick / in.mv, false);
    }
    if (mst.w_bottom && s.y < in.radius && in.radius <= f.y) {
        s.y = r;
        bounce(s.vy, s.vx, s.vx, s.vy, elastic, mst.cur_stick / in.mv, true);
    } else if (mst.w_top && f.y <= draw_ht - in.radius && draw_ht - in.radius < s.y) {
        s.y = draw_ht - in.radius;
        bounce(s.vy, s.vx, s.vx, s.vy, elastic, mst.cur_stick / in.mv, false);
    }
    return true;
}

inline void write_record(mass &m, const state4 &s, const accel2 &a)
{
    m.x = s.x;
    m.y = s.y;
    m.vx = s.vx;
    m.vy = s.vy;
    m.ax = a.ax;
    m.ay = a.ay;
}

// Walls on a finished state and the record written; a mass that must go is
// noted for the removal that follows the pass.
inline void finish_mass(int i, int worker, const state4 &frame)
{
    state4 &s = A.st[i];
    mass &m = masses[i];
    if (!apply_walls(s, frame, A.a[i], A.info[i], m.elastic, P.fin.thr)) {
        A.gone[i] = 1;
        P.per[worker].gone++;
    }
    write_record(m, s, A.a[i]);
}

// runge_kutta's own scratch fields in the record, for its callers;
// animate_obj's steps keep them in the step's arrays only.
void keep_stage(mass &m, int j, const state4 &s, double k0, double k1, double k2, double k3)
{
    if (j == 1) {
        m.old_x = s.x;
        m.old_y = s.y;
        m.old_vx = s.vx;
        m.old_vy = s.vy;
    }
    double *k = j == 1 ? m.k1 : j == 2 ? m.k2 : j == 3 ? m.k3 : m.k4;
    k[0] = k0;
    k[1] = k1;
    k[2] = k2;
    k[3] = k3;
}

// The mass pass of an evaluation: each free mass's acceleration, then the
// end of the RK stage.
void mass_pass_fn(void *, int from, int to, int worker)
{
    const env &e = P.e;
    const double dt = P.dt;
    const int j = P.stage;
    double err = P.per[worker].err;
    for (int i = from; i < to; i++) {
        const mass_info &in = A.info[i];
        if (!in.free)
            continue;
        const state4 s = A.st[i];
        double ax, ay;
        own_accel(s, in.radius, i, e, ax, ay);
        if (in.rcp != 0.0)
            add_spring_terms<true>(i, in.mv, in.rcp, ax, ay);
        else
            add_spring_terms<false>(i, in.mv, in.rcp, ax, ay);
        A.a[i].ax = ax;
        A.a[i].ay = ay;
        if (j == 0) {
            masses[i].ax = ax;
            masses[i].ay = ay;
            continue;
        }
        const double k0 = s.vx * dt, k1 = s.vy * dt, k2 = ax * dt, k3 = ay * dt;
        if (P.keep_k)
            keep_stage(masses[i], j, s, k0, k1, k2, k3);
        state4 &acc = A.acc[i];
        state4 &st = A.st[i];
        if (j == 1) {
            A.old[i] = s;
            acc.x = k0 / 2;
            acc.y = k1 / 2;
            acc.vx = k2 / 2;
            acc.vy = k3 / 2;
            st.x = s.x + k0 / 2;
            st.y = s.y + k1 / 2;
            st.vx = s.vx + k2 / 2;
            st.vy = s.vy + k3 / 2;
            continue;
        }
        const state4 &o = A.old[i];
        if (j == 2) {
            acc.x = acc.x + k0;
            acc.y = acc.y + k1;
            acc.vx = acc.vx + k2;
            acc.vy = acc.vy + k3;
            st.x = o.x + k0 / 2;
            st.y = o.y + k1 / 2;
            st.vx = o.vx + k2 / 2;
            st.vy = o.vy + k3 / 2;
            continue;
        }
        if (j == 3) {
            acc.x = acc.x + k0;
            acc.y = acc.y + k1;
            acc.vx = acc.vx + k2;
            acc.vy = acc.vy + k3;
            st.x = o.x + k0;
            st.y = o.y + k1;
            st.vx = o.vx + k2;
            st.vy = o.vy + k3;
            continue;
        }
        // Classic weights 1/6, 1/3, 1/3, 1/6, written as halves over three:
        // old + (k1/2 + k2 + k3 + k4/2) / 3.
        state4 r;
        r.x = o.x + (acc.x + k0 / 2) / 3;
        r.y = o.y + (acc.y + k1 / 2) / 3;
        r.vx = o.vx + (acc.vx + k2 / 2) / 3;
        r.vy = o.vy + (acc.vy + k3 / 2) / 3;
        const finish &fin = P.fin;
        if (fin.to_test) {
            A.test[i] = r;
            if (fin.restore)
                st = A.frame[i];
        } else {
            st = r;
        }
        if (fin.error) {
            const state4 &t = A.test[i];
            double d = std::fabs(st.x - t.x) + std::fabs(st.y - t.y) + std::fabs(st.vx - t.vx) +
                       std::fabs(st.vy - t.vy);
            if (d > err)
                err = d;
        }
        if (fin.walls)
            finish_mass(i, worker, o);  // the step's start is its frame
    }
    P.per[worker].err = err;
}

// What a step takes from the records.
struct load_orders {
    bool save_frame = false;  // frame = the state loaded
} L;

void load_fn(void *, int from, int to, int)
{
    for (int i = from; i < to; i++) {
        const mass &m = masses[i];
        mass_info &in = A.info[i];
        in.mv = m.mass_val;
        in.rcp = exact_reciprocal(m.mass_val);
        in.radius = m.radius;
        in.free = is_free(m);
        A.gone[i] = 0;
        state4 &s = A.st[i];
        s.x = m.x;
        s.y = m.y;
        s.vx = m.vx;
        s.vy = m.vy;
        if (!in.free)
            continue;
        if (L.save_frame)
            A.frame[i] = s;
    }
}

// The step's start: the thread count for this structure, the arrays, the
// masses loaded and the index checked.
void begin_step(bool save_frame)
{
    const int nm = num_mass, ns = num_spring;
    // The arrays were grown with the store's tables (phys_store_capacity),
    // which never hold more than the arrays do: nothing is allocated here.
    QM_ASSERT(nm <= A.masses && ns <= A.springs);
    phys_spring_kernel();  // chosen here, on the calling thread
    P.threads = resolve_threads(threads_wanted);
    if (items_per_thread > 0) {
        const long fit = ((long)nm + ns) / items_per_thread;
        if (fit < P.threads)
            P.threads = fit < 1 ? 1 : (int)fit;
    }
    if (P.threads > phys_detail::pool_size())
        P.threads = phys_detail::pool_size();
    if (P.threads > 1)
        phys_detail::pool_hold(true);
    L.save_frame = save_frame;
    run(load_fn, nm);
    if (A.index_masses != nm || A.index_springs != ns) {
        build_index(nm, ns);
    } else {
        index_stale.store(false, std::memory_order_relaxed);
        run(check_ends, ns);
        if (index_stale.load(std::memory_order_relaxed))
            build_index(nm, ns);
    }
}

// One evaluation and the end of RK stage j (0: the evaluation alone).
void evaluate(int j)
{
    begin_evaluation(P.e);
    run(spring_pass_fn, num_spring);
    P.stage = j;
    run(mass_pass_fn, num_mass);
}

// One RK step of length dt on the loaded state; the adaptive error, when
// asked for, is returned.
double rk_step(double dt, const finish &fin)
{
    constants(P.e);
    P.dt = dt;
    P.fin = fin;
    for (int w = 0; w < phys_detail::MAX_THREADS; w++) {
        P.per[w].err = ERR_FLOOR;
        P.per[w].gone = 0;
    }
    for (int j = 1; j <= 4; j++)
        evaluate(j);
    double err = ERR_FLOOR;
    for (int w = 0; w < phys_detail::MAX_THREADS; w++)
        if (P.per[w].err > err)
            err = P.per[w].err;
    return err;
}

void restore_fn(void *, int from, int to, int)
{
    for (int i = from; i < to; i++)
        if (A.info[i].free)
            A.st[i] = A.frame[i];
}

void walls_fn(void *, int from, int to, int worker)
{
    for (int i = from; i < to; i++)
        if (A.info[i].free)
            finish_mass(i, worker, A.frame[i]);
}

void write_fn(void *, int from, int to, int)
{
    for (int i = from; i < to; i++)
        if (A.info[i].free)
            write_record(masses[i], A.st[i], A.a[i]);
}

void write_test_fn(void *, int from, int to, int)
{
    for (int i = from; i < to; i++)
        if (A.info[i].free) {
            mass &m = masses[i];
            write_record(m, A.st[i], A.a[i]);
            m.test_x = A.test[i].x;
            m.test_y = A.test[i].y;
            m.test_vx = A.test[i].vx;
            m.test_vy = A.test[i].vy;
        }
}

// Masses that are no longer finite, in index order, with their springs.
void remove_gone()
{
    int gone = 0;
    for (int w = 0; w < phys_detail::MAX_THREADS; w++)
        gone += P.per[w].gone;
    if (!gone)
        return;
    const int n = num_mass;
    for (int i = 0; i < n; i++)
        if (A.gone[i]) {
            delete_mass(i);
            removed_masses++;
        }
}

// One accepted adaptive step from the frame state.
void adaptive_step()
{
    for (;;) {
        // A step length that is not a number (left by a precision that is
        // not positive) is treated as too small rather than kept for ever.
        if (mst.cur_dt > DT_MAX)
            mst.cur_dt = DT_MAX;
        if (!(mst.cur_dt >= DT_MIN))
            mst.cur_dt = DT_MIN;

        rk_step(mst.cur_dt / 2, finish());
        finish second;
        second.to_test = true;
        second.restore = true;
        rk_step(mst.cur_dt / 2, second);
        finish full;
        full.error = true;
        const double err = rk_step(mst.cur_dt, full);

        double ratio = err / mst.cur_prec;
        if (ratio < 1.0) {
            last_dt = mst.cur_dt;
            mst.cur_dt = mst.cur_dt * SAFETY * detmath::exp(-detmath::log(ratio) / GROW_ROOT);
            // Only a precision that is not a positive finite number gets
            // here with a proposal that is not finite; keep it in range so
            // it cannot poison the redraw clock or a saved file.
            if (std::isnan(mst.cur_dt))
                mst.cur_dt = DT_MIN;
            else if (std::isinf(mst.cur_dt))
                mst.cur_dt = DT_MAX;
            return;
        }
        if (mst.cur_dt > DT_MIN) {
            run(restore_fn, num_mass);
            mst.cur_dt = mst.cur_dt * SAFETY * detmath::exp(-detmath::log(ratio) / SHRINK_ROOT);
            continue;
        }
        last_dt = mst.cur_dt;
        return;
    }
}

// Lets the pool's threads sleep again once a public entry point is done.
struct step_scope {
    ~step_scope() { phys_detail::pool_hold(false); }
};

bool any_live_spring()
{
    for (int i = 0; i < num_spring; i++)
        if (springs[i].status & S_ALIVE)
            return true;
    return false;
}

}  // namespace

int phys_default_threads()
{
    unsigned n = std::thread::hardware_concurrency();
    if (n < 1)
        n = 1;
    return n > (unsigned)phys_detail::MAX_THREADS ? phys_detail::MAX_THREADS : (int)n;
}

void phys_set_threads(int n)
{
    threads_wanted = n < 0 ? 0 : n;
    phys_detail::pool_resize(resolve_threads(threads_wanted));
}

int phys_threads() { return resolve_threads(threads_wanted); }

void phys_set_items_per_thread(int items)
{
    items_per_thread = items < 0 ? phys_default_items_per_thread : items;
}

bool phys_store_capacity(int nm, int ns)
{
    if (!grow_arrays(nm, ns))
        return false;
    // The pool is started with the first store, before any step.
    if (phys_detail::pool_size() == 1 && resolve_threads(threads_wanted) > 1)
        phys_detail::pool_resize(resolve_threads(threads_wanted));
    return true;
}

void phys_store_release(int nm, int ns)
{
    if (A.masses > nm) {
        const size_t n = (size_t)nm;
        A.st.shrink(n), A.old.shrink(n), A.acc.shrink(n), A.frame.shrink(n), A.test.shrink(n);
        A.a.shrink(n), A.info.shrink(n), A.gone.shrink(n);
        A.first.shrink(n + 1), A.cursor.shrink(n + 1);
        A.masses = nm;
    }
    if (A.springs > ns) {
        const size_t n = (size_t)ns;
        A.terms.shrink(n), A.live.shrink(n), A.ents.shrink(2 * n), A.ends.shrink(2 * n);
        A.springs = ns;
    }
    // The index was built for tables that may be gone.
    A.index_masses = A.index_springs = -1;
}

void accumulate_accel()
{
    step_scope scope;
    begin_step(false);
    constants(P.e);
    evaluate(0);
}

void runge_kutta(double dt, bool to_test)
{
    step_scope scope;
    begin_step(false);
    finish fin;
    fin.to_test = to_test;
    P.keep_k = true;
    rk_step(dt, fin);
    P.keep_k = false;
    run(to_test ? write_test_fn : write_fn, num_mass);
}

bool animate_obj()
{
    step_scope scope;
    static redraw_clock redraws;

    if (mst.adaptive_step && any_live_spring()) {
        begin_step(true);
        adaptive_step();
        P.fin.thr = mst.cur_dt * mst.cur_stick;
        for (int w = 0; w < phys_detail::MAX_THREADS; w++)
            P.per[w].gone = 0;
        run(walls_fn, num_mass);
        remove_gone();
    } else {
        // A plain step: the walls are applied and the records written in
        // its last pass.
        if (mst.adaptive_step)
            mst.cur_dt = DT_NO_SPRINGS;
        last_dt = mst.cur_dt;
        begin_step(false);
        finish fin;
        fin.walls = true;
        fin.thr = mst.cur_dt * mst.cur_stick;
        rk_step(mst.cur_dt, fin);
        remove_gone();
    }

    simulated_time += last_dt;
    return redraws.tick(mst.cur_dt);
}

bool redraw_clock::tick(double dt)
{
    elapsed += dt;
    if (elapsed > REDRAW_TIME) {
        elapsed -= REDRAW_TIME;
        since = 0;
        return true;
    }
    since += 1;
    if (since > REDRAW_MAX_SILENT) {
        since = 0;
        return true;
    }
    return false;
}
