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
// A step works on the world's own arrays of masses (core/mass_table.h):
// it integrates the state array where it lies, reads the masses' values,
// radii and status from the next array, and keeps its stages' sums and its
// index in arrays of its own.  A force evaluation is two passes, each
// shared among the threads:
//   - the springs: each spring's force along its direction, from the two
//     ends' states, into a table beside the spring table (springs are
//     independent, so any split gives the same numbers);
//   - the masses: each free mass's own terms (base acceleration, centre and
//     wall forces), then its springs' terms divided by its mass and added in
//     spring-table order through an index built again only when springs
//     are given other ends (the store's links generation), then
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
#include <cstring>
#include <thread>

#include "core/detmath.h"
#include "core/obj.h"
#include "core/phys_internal.h"
#include "core/phys_pool.h"
#include "core/qm_assert.h"
#include "core/quivermesh.h"
#include "core/step_context.h"
#include "core/world.h"

using phys_detail::accel2;
using phys_detail::arrays;
using phys_detail::env;
using phys_detail::finish;
using phys_detail::pass_ctx;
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

namespace {

// --- threads ---------------------------------------------------------------
// The settings are the process's, shared by every world; a step reads them
// once, as it begins.
std::atomic<int> threads_wanted{0};  // as set: 0 for the default
// Masses plus springs per thread of a step: with smaller shares the
// hand-overs between passes cost more than the sharing gains (measured with
// bench/core/phys_bench.cpp, BM_animate_obj_fixed_threads: a 32×32 grid,
// about 4900, is no faster on two threads than on one, and a 100×100 grid,
// about 49 000, is faster on eight threads than on fifteen).
std::atomic<int> items_per_thread{phys_default_items_per_thread};

int resolve_threads(int n)
{
    if (n <= 0)
        n = phys_default_threads();
    return n > phys_detail::MAX_THREADS ? phys_detail::MAX_THREADS : n;
}

// --- per-step arrays -------------------------------------------------------

// False when the memory cannot be had: the counts the arrays hold are then
// those they held before.
bool grow_arrays(arrays &A, int nm, int ns)
{
    if (A.masses < nm) {
        const size_t n = (size_t)nm;
        if (!(A.old.grow(n) && A.sum.grow(n) && A.frame.grow(n) && A.test.grow(n) &&
              A.gone.grow(n) && A.first.grow(n + 1) && A.cursor.grow(n + 1)))
            return false;
        A.masses = nm;
    }
    if (A.springs < ns) {
        const size_t n = (size_t)ns;
        if (!(A.terms.grow(n) && A.live.grow(n) && A.ents.grow(2 * n)))
            return false;
        A.springs = ns;
    }
    return true;
}

// The exact reciprocal of m when m is a power of two whose reciprocal is a
// normal number (dividing by m is then the same as multiplying by that),
// else 0.  Made from m's bits, as it is asked for in every evaluation: the
// exponent 2^e becomes 2^-e.
inline double exact_reciprocal(double m)
{
    uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    const uint64_t e = (bits >> 52) & 0x7FF;
    if ((bits & 0x000FFFFFFFFFFFFFULL) != 0 || e == 0 || e >= 0x7FE)
        return 0.0;
    const uint64_t r = (bits & 0x8000000000000000ULL) | ((0x7FE - e) << 52);
    double out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

// The step's context as a pass of the pool gets it.
inline step_context &context(void *ctx) { return *static_cast<step_context *>(ctx); }

// --- the evaluation's shared values ------------------------------------------

// sin and cos of the gravity direction change only when the user changes it;
// the cache compares bits so that the values used are those a fresh call
// would give.
void gravity(phys_detail::gravity_cache &c, double g, double dir, double &gx, double &gy)
{
    if (!c.valid || std::memcmp(&g, &c.g, sizeof g) != 0 ||
        std::memcmp(&dir, &c.dir, sizeof dir) != 0) {
        double theta = (PI * dir) / 180.0;
        c.gx = g * detmath::sin(theta);
        c.gy = -(g * detmath::cos(theta));
        c.g = g;
        c.dir = dir;
        c.valid = true;
    }
    gx = c.gx;
    gy = c.gy;
}

// Everything of an evaluation that does not depend on the masses.
void constants(World &w, env &e)
{
    const sim_state &p = w.params;
    e.gx = e.gy = 0.0;
    if (p.force_on[FR_GRAV] != 0)
        gravity(w.step->gravity, p.cur_grav_val[FR_GRAV], p.cur_misc_val[FR_GRAV], e.gx, e.gy);
    e.visc = p.cur_visc;
    e.cmass_on = p.force_on[FR_CMASS] != 0;
    e.center_on = p.force_on[FR_CENTER] != 0;
    e.wall_on = p.force_on[FR_WALL] != 0;
    e.center_k = p.cur_grav_val[FR_CENTER];
    e.center_e = p.cur_misc_val[FR_CENTER];
    e.wall_k = p.cur_grav_val[FR_WALL];
    e.wall_e = p.cur_misc_val[FR_WALL];
    e.w_left = p.w_left;
    e.w_right = p.w_right;
    e.w_top = p.w_top;
    e.w_bottom = p.w_bottom;
    e.wid = w.draw_wid;
    e.ht = w.draw_ht;
}

// The start of an evaluation, on the calling thread: the centre point (a
// centre mass that is gone is dropped for good) and the centre-of-mass term,
// its sums taken over the masses in index order.
void begin_evaluation(World &w, env &e)
{
    const state4 *const st = w.masses.st;
    const mass_body *const body = w.masses.body;
    sim_state &p = w.params;
    w.accel_evaluations++;
    e.cx = w.draw_wid / 2.0;
    e.cy = w.draw_ht / 2.0;
    if (p.center_id >= 0) {
        if (p.center_id < w.num_mass && (body[p.center_id].status & S_ALIVE)) {
            e.cx = st[p.center_id].x;
            e.cy = st[p.center_id].y;
        } else {
            p.center_id = -1;
        }
    }
    e.cid = p.center_id;

    double cmx = 0.0, cmy = 0.0;
    if (e.cmass_on) {
        double M = 0.0, sx = 0.0, sy = 0.0, svx = 0.0, svy = 0.0;
        const int n = w.num_mass;
        for (int i = 0; i < n; i++) {
            if (!mass_is_free(body[i].status) || i == e.cid)
                continue;
            const double mv = body[i].mass_val;
            const state4 &s = st[i];
            M += mv;
            sx += mv * s.x;
            sy += mv * s.y;
            svx += mv * s.vx;
            svy += mv * s.vy;
        }
        if (M != 0.0) {
            double K = p.cur_grav_val[FR_CMASS];
            double D = p.cur_misc_val[FR_CMASS];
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

// The arrays a pass over the masses reads and writes, the world's and the
// step's, taken out of them once per piece: held in locals, the pointers
// stay in registers, where read through the context they would be read
// again after every store (a store through a pointer might change them).
struct mass_view {
    state4 *st;
    accel2 *acc;
    const mass_body *body;
    const mass_cold *cold;
    state4 *old, *sum, *frame, *test;
    const int *first, *ents;
    const term2 *terms;
    const unsigned char *live;
    unsigned char *gone;

    mass_view(World &w, arrays &A)
        : st(w.masses.st),
          acc(w.masses.acc),
          body(w.masses.body),
          cold(w.masses.cold),
          old(A.old.data()),
          sum(A.sum.data()),
          frame(A.frame.data()),
          test(A.test.data()),
          first(A.first.data()),
          ents(A.ents.data()),
          terms(A.terms.data()),
          live(A.live.data()),
          gone(A.gone.data())
    {}
};

// The terms of mass i's springs, in table order: P / m and Q / m added at a
// spring's first end, taken away at its second.
template <bool EXACT>
inline void add_spring_terms(const mass_view &v, int i, double mv, double rcp, double &ax,
                             double &ay)
{
    const int *e = v.ents + v.first[i];
    const int *const end = v.ents + v.first[i + 1];
    const term2 *const terms = v.terms;
    const unsigned char *const live = v.live;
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

// The per-mass lists of springs, by a counting sort of the spring table.
void build_index(arrays &A, const spring *springs, int nm, int ns, unsigned links)
{
    int *first = A.first.data(), *cursor = A.cursor.data();
    int *ents = A.ents.data();
    std::fill(first, first + nm + 1, 0);
    for (int k = 0; k < ns; k++) {
        const int m1 = springs[k].m1, m2 = springs[k].m2;
        if (m1 >= 0 && m1 < nm)
            first[m1 + 1]++;
        if (m2 >= 0 && m2 < nm)
            first[m2 + 1]++;
    }
    for (int i = 0; i < nm; i++)
        first[i + 1] += first[i];
    std::copy(first, first + nm, cursor);
    for (int k = 0; k < ns; k++) {
        const int m1 = springs[k].m1, m2 = springs[k].m2;
        if (m1 >= 0 && m1 < nm)
            ents[cursor[m1]++] = 2 * k;
        if (m2 >= 0 && m2 < nm)
            ents[cursor[m2]++] = 2 * k + 1;
    }
    A.index_masses = nm;
    A.index_springs = ns;
    A.index_links = links;
}

#ifdef QM_CHECKS
// Whether the index lists every spring end that names a mass, at that
// mass, in table order: what a change to the ends that did not say so
// (store_links_changed) would break.
bool index_matches(const arrays &A, const spring *springs, int nm, int ns)
{
    long ends = 0;
    for (int k = 0; k < ns; k++)
        ends +=
            (springs[k].m1 >= 0 && springs[k].m1 < nm) + (springs[k].m2 >= 0 && springs[k].m2 < nm);
    if (A.first[nm] != ends)
        return false;
    for (int i = 0; i < nm; i++)
        for (int e = A.first[i]; e < A.first[i + 1]; e++) {
            const int k = A.ents[e] >> 1;
            if (k >= ns || (A.ents[e] & 1 ? springs[k].m2 : springs[k].m1) != i)
                return false;
            if (e > A.first[i] && A.ents[e - 1] >= A.ents[e])
                return false;
        }
    return true;
}
#endif

// --- the passes --------------------------------------------------------------

inline int grain_for(const pass_ctx &P, int n)
{
    // Some pieces per thread, so that a thread slowed by another program
    // is made up for by the others.
    int g = n / (P.threads * 4) + 1;
    return g < 16 ? 16 : g;
}

// A pass over [0, n) of world w's step, shared among the step's threads.
void run(World &w, phys_detail::range_fn fn, int n)
{
    step_context &c = *w.step;
    pool_run(c.pass.threads, fn, &c, n, grain_for(c.pass, n));
}

void spring_pass_fn(void *ctx, int from, int to, int)
{
    step_context &c = context(ctx);
    spring_pass p;
    p.sp = c.pass.world->springs;
    p.st = c.pass.world->masses.st;
    p.out = c.arr.terms.data();
    p.live = c.arr.live.data();
    phys_detail::spring_terms(p, from, to);
}

// Removal test, resting contact and the wall collisions of one free mass
// after the integration, on its state s with f the state it started the
// call at; false when it is no longer finite and must go.
// What the walls' rules read of the world, copied once per piece of a pass
// (as for mass_view).
struct wall_rules {
    char w_left, w_right, w_top, w_bottom;
    int draw_wid, draw_ht;
    double cur_stick;
    double thr;  // the resting-contact threshold
};

inline wall_rules walls_of(const World &w, double thr)
{
    const sim_state &p = w.params;
    return {p.w_left, p.w_right, p.w_top, p.w_bottom, w.draw_wid, w.draw_ht, p.cur_stick, thr};
}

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
inline bool apply_walls(const wall_rules &p, state4 &s, const state4 &f, const accel2 &a,
                        const mass_body &in, double elastic)
{
    if (!std::isfinite(a.ax) || !std::isfinite(a.ay) || !std::isfinite(s.x) || !std::isfinite(s.y))
        return false;
    const double thr = p.thr;
    const double r = in.radius;
    if (f.vx == 0.0 && f.vy == 0.0) {
        double vn = 0.0;
        bool touching = true;
        if (p.w_left && std::fabs(f.x - in.radius) < CONTACT_TOL)
            vn = s.vx;
        else if (p.w_right && std::fabs(f.x - (p.draw_wid - in.radius)) < CONTACT_TOL)
            vn = s.vx;
        else if (p.w_bottom && std::fabs(f.y - in.radius) < CONTACT_TOL)
            vn = s.vy;
        else if (p.w_top && std::fabs(f.y - (p.draw_ht - in.radius)) < CONTACT_TOL)
            vn = s.vy;
        else
            touching = false;
        if (touching && std::fabs(vn) < thr / in.mass_val) {
            s.vx = s.vy = 0.0;
            s.x = f.x;
            s.y = f.y;
            return true;
        }
    }

    if (p.w_left && s.x < in.radius && in.radius <= f.x) {
        s.x = r;
        bounce(s.vx, s.vy, s.vx, s.vy, elastic, p.cur_stick / in.mass_val, true);
    } else if (p.w_right && f.x <= p.draw_wid - in.radius && p.draw_wid - in.radius < s.x) {
        s.x = p.draw_wid - in.radius;
        bounce(s.vx, s.vy, s.vx, s.vy, elastic, p.cur_stick / in.mass_val, false);
    }
    if (p.w_bottom && s.y < in.radius && in.radius <= f.y) {
        s.y = r;
        bounce(s.vy, s.vx, s.vx, s.vy, elastic, p.cur_stick / in.mass_val, true);
    } else if (p.w_top && f.y <= p.draw_ht - in.radius && p.draw_ht - in.radius < s.y) {
        s.y = p.draw_ht - in.radius;
        bounce(s.vy, s.vx, s.vx, s.vy, elastic, p.cur_stick / in.mass_val, false);
    }
    return true;
}

// Walls on a finished state; a mass that must go is noted for the removal
// that follows the pass.
inline void finish_mass(const mass_view &A, const wall_rules &walls, int i, const state4 &frame,
                        int &gone)
{
    if (!apply_walls(walls, A.st[i], frame, A.acc[i], A.body[i], A.cold[i].elastic)) {
        A.gone[i] = 1;
        gone++;
    }
}

// The mass pass of an evaluation: each free mass's acceleration, then the
// end of the RK stage.
void mass_pass_fn(void *ctx, int from, int to, int worker)
{
    step_context &c = context(ctx);
    pass_ctx &P = c.pass;
    const mass_view A(*P.world, c.arr);
    const env e = P.e;
    const double dt = P.dt;
    const int j = P.stage;
    const finish fin = P.fin;
    const wall_rules walls = walls_of(*P.world, fin.thr);
    double err = P.per[worker].err;
    int gone = 0;
    for (int i = from; i < to; i++) {
        const mass_body &in = A.body[i];
        if (!mass_is_free(in.status))
            continue;
        const state4 s = A.st[i];
        double ax, ay;
        own_accel(s, in.radius, i, e, ax, ay);
        const double mv = in.mass_val, rcp = exact_reciprocal(mv);
        if (rcp != 0.0)
            add_spring_terms<true>(A, i, mv, rcp, ax, ay);
        else
            add_spring_terms<false>(A, i, mv, rcp, ax, ay);
        // The world keeps the last evaluation's accelerations: the one
        // alone, or the fourth of a stage.
        if (j == 0 || j == 4) {
            A.acc[i].ax = ax;
            A.acc[i].ay = ay;
        }
        if (j == 0)
            continue;
        const double k0 = s.vx * dt, k1 = s.vy * dt, k2 = ax * dt, k3 = ay * dt;
        state4 &acc = A.sum[i];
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
            finish_mass(A, walls, i, o, gone);  // the step's start is its frame
    }
    P.per[worker].err = err;
    P.per[worker].gone += gone;
}

// The state at the start of animate_obj, which the adaptive step goes
// back to.
void frame_fn(void *ctx, int from, int to, int)
{
    step_context &c = context(ctx);
    const World &w = *c.pass.world;
    const state4 *const st = w.masses.st;
    const mass_body *const body = w.masses.body;
    state4 *const frame = c.arr.frame.data();
    for (int i = from; i < to; i++)
        if (mass_is_free(body[i].status))
            frame[i] = st[i];
}

// Lets the pool's threads sleep again once a public entry point is done,
// when its step held them.
struct step_scope {
    bool held = false;
    ~step_scope()
    {
        if (held)
            phys_detail::pool_hold(false);
    }
};

// The step's start: the thread count for this structure, the frame kept
// when asked for, the index built again when springs have other ends.
void begin_step(World &w, step_scope &scope, bool save_frame)
{
    step_context &c = *w.step;
    arrays &A = c.arr;
    pass_ctx &P = c.pass;
    P.world = &w;
    const int nm = w.num_mass, ns = w.num_spring;
    // The arrays were grown with the store's tables (phys_store_capacity),
    // which never hold more than the arrays do: nothing is allocated here.
    QM_ASSERT(nm <= A.masses && ns <= A.springs);
    phys_spring_kernel();  // chosen here, on the calling thread
    P.threads = resolve_threads(threads_wanted.load(std::memory_order_relaxed));
    const int items = items_per_thread.load(std::memory_order_relaxed);
    if (items > 0) {
        const long fit = ((long)nm + ns) / items;
        if (fit < P.threads)
            P.threads = fit < 1 ? 1 : (int)fit;
    }
    if (P.threads > phys_detail::pool_size())
        P.threads = phys_detail::pool_size();
    // A world stepped by one of the pool's threads (step_worlds) keeps its
    // step on that thread: the pool is busy with the batch.
    if (phys_detail::pool_in_job())
        P.threads = 1;
    if (P.threads > 1 && !scope.held) {
        phys_detail::pool_hold(true);
        scope.held = true;
    }
    if (save_frame)
        run(w, frame_fn, nm);
    if (A.index_masses != nm || A.index_springs != ns || A.index_links != w.links_generation)
        build_index(A, w.springs, nm, ns, w.links_generation);
    QM_ASSERT(index_matches(A, w.springs, nm, ns));
}

// One evaluation and the end of RK stage j (0: the evaluation alone).
void evaluate(World &w, int j)
{
    begin_evaluation(w, w.step->pass.e);
    run(w, spring_pass_fn, w.num_spring);
    w.step->pass.stage = j;
    run(w, mass_pass_fn, w.num_mass);
}

// One RK step of length dt on the loaded state; the adaptive error, when
// asked for, is returned.
double rk_step(World &w, double dt, const finish &fin)
{
    pass_ctx &P = w.step->pass;
    constants(w, P.e);
    P.dt = dt;
    P.fin = fin;
    for (int t = 0; t < phys_detail::MAX_THREADS; t++) {
        P.per[t].err = ERR_FLOOR;
        P.per[t].gone = 0;
    }
    for (int j = 1; j <= 4; j++)
        evaluate(w, j);
    double err = ERR_FLOOR;
    for (int t = 0; t < phys_detail::MAX_THREADS; t++)
        if (P.per[t].err > err)
            err = P.per[t].err;
    return err;
}

void restore_fn(void *ctx, int from, int to, int)
{
    step_context &c = context(ctx);
    const mass_view A(*c.pass.world, c.arr);
    for (int i = from; i < to; i++)
        if (mass_is_free(A.body[i].status))
            A.st[i] = A.frame[i];
}

void walls_fn(void *ctx, int from, int to, int worker)
{
    step_context &c = context(ctx);
    const mass_view A(*c.pass.world, c.arr);
    const wall_rules walls = walls_of(*c.pass.world, c.pass.fin.thr);
    int gone = 0;
    for (int i = from; i < to; i++)
        if (mass_is_free(A.body[i].status))
            finish_mass(A, walls, i, A.frame[i], gone);
    c.pass.per[worker].gone += gone;
}

// Masses that are no longer finite, in index order, with their springs.
void remove_gone(World &w)
{
    step_context &c = *w.step;
    int gone = 0;
    for (int t = 0; t < phys_detail::MAX_THREADS; t++)
        gone += c.pass.per[t].gone;
    if (!gone)
        return;
    const int n = w.num_mass;
    for (int i = 0; i < n; i++)
        if (c.arr.gone[i]) {
            c.arr.gone[i] = 0;
            delete_mass(w, i);
            w.removed_masses++;
        }
}

// One accepted adaptive step from the frame state.
void adaptive_step(World &w)
{
    sim_state &p = w.params;
    for (;;) {
        // A step length that is not a number (left by a precision that is
        // not positive) is treated as too small rather than kept for ever.
        if (p.cur_dt > DT_MAX)
            p.cur_dt = DT_MAX;
        if (!(p.cur_dt >= DT_MIN))
            p.cur_dt = DT_MIN;

        rk_step(w, p.cur_dt / 2, finish());
        finish second;
        second.to_test = true;
        second.restore = true;
        rk_step(w, p.cur_dt / 2, second);
        finish full;
        full.error = true;
        const double err = rk_step(w, p.cur_dt, full);

        double ratio = err / p.cur_prec;
        if (ratio < 1.0) {
            w.last_dt = p.cur_dt;
            p.cur_dt = p.cur_dt * SAFETY * detmath::exp(-detmath::log(ratio) / GROW_ROOT);
            // Only a precision that is not a positive finite number gets
            // here with a proposal that is not finite; keep it in range so
            // it cannot poison the redraw clock or a saved file.
            if (std::isnan(p.cur_dt))
                p.cur_dt = DT_MIN;
            else if (std::isinf(p.cur_dt))
                p.cur_dt = DT_MAX;
            return;
        }
        if (p.cur_dt > DT_MIN) {
            run(w, restore_fn, w.num_mass);
            p.cur_dt = p.cur_dt * SAFETY * detmath::exp(-detmath::log(ratio) / SHRINK_ROOT);
            continue;
        }
        w.last_dt = p.cur_dt;
        return;
    }
}

bool any_live_spring(const World &w)
{
    for (int i = 0; i < w.num_spring; i++)
        if (w.springs[i].status & S_ALIVE)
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
    threads_wanted.store(n < 0 ? 0 : n, std::memory_order_relaxed);
    phys_detail::pool_resize(resolve_threads(threads_wanted.load(std::memory_order_relaxed)));
}

int phys_threads() { return resolve_threads(threads_wanted.load(std::memory_order_relaxed)); }

void phys_set_items_per_thread(int items)
{
    items_per_thread.store(items < 0 ? phys_default_items_per_thread : items,
                           std::memory_order_relaxed);
}

bool phys_store_capacity(World &w, int nm, int ns)
{
    if (!grow_arrays(w.step->arr, nm, ns))
        return false;
    // The pool is started with the first store, before any step.
    const int threads = phys_threads();
    if (phys_detail::pool_size() == 1 && threads > 1)
        phys_detail::pool_resize(threads);
    return true;
}

void phys_store_release(World &w, int nm, int ns)
{
    arrays &A = w.step->arr;
    if (A.masses > nm) {
        const size_t n = (size_t)nm;
        A.old.shrink(n), A.sum.shrink(n), A.frame.shrink(n), A.test.shrink(n);
        A.gone.shrink(n);
        A.first.shrink(n + 1), A.cursor.shrink(n + 1);
        A.masses = nm;
    }
    if (A.springs > ns) {
        const size_t n = (size_t)ns;
        A.terms.shrink(n), A.live.shrink(n), A.ents.shrink(2 * n);
        A.springs = ns;
    }
    // The index was built for tables that may be gone.
    A.index_masses = A.index_springs = -1;
}

void accumulate_accel(World &w)
{
    step_scope scope;
    begin_step(w, scope, false);
    constants(w, w.step->pass.e);
    evaluate(w, 0);
}

void runge_kutta(World &w, double dt, bool to_test)
{
    step_scope scope;
    begin_step(w, scope, false);
    finish fin;
    fin.to_test = to_test;
    rk_step(w, dt, fin);
}

bool runge_kutta_test_result(const World &w, int i, double out[4])
{
    const arrays &A = w.step->arr;
    if (i < 0 || i >= w.num_mass || i >= A.masses || !mass_is_free(w.masses.body[i].status))
        return false;
    const state4 &t = A.test[i];
    out[0] = t.x;
    out[1] = t.y;
    out[2] = t.vx;
    out[3] = t.vy;
    return true;
}

bool animate_obj(World &w)
{
    step_scope scope;
    step_context &c = *w.step;
    sim_state &p = w.params;

    if (p.adaptive_step && any_live_spring(w)) {
        begin_step(w, scope, true);
        adaptive_step(w);
        c.pass.fin.thr = p.cur_dt * p.cur_stick;
        for (int t = 0; t < phys_detail::MAX_THREADS; t++)
            c.pass.per[t].gone = 0;
        run(w, walls_fn, w.num_mass);
        remove_gone(w);
    } else {
        // A plain step: the walls are applied in its last pass.
        if (p.adaptive_step)
            p.cur_dt = DT_NO_SPRINGS;
        w.last_dt = p.cur_dt;
        begin_step(w, scope, false);
        finish fin;
        fin.walls = true;
        fin.thr = p.cur_dt * p.cur_stick;
        rk_step(w, p.cur_dt, fin);
        remove_gone(w);
    }

    w.simulated_time += w.last_dt;
    w.step_count++;
    return c.redraws.tick(p.cur_dt);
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
