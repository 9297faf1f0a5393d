// Force accumulation and the Runge-Kutta animation step.
//
// The model is tests/support/reference_phys.cpp: the same rules written
// plainly, one loop per force and per stage.  This code must equal it bit
// for bit, every spring kernel alike (tests/core/phys_trajectory_test.cpp
// holds it to that), so every expression keeps the reference's operations
// in the reference's order: with -ffp-contract=off that order decides the
// last bit.  Read the reference first; what follows only rearranges when
// each mass's arithmetic is done.
//
// A force evaluation is one pass over the springs (phys_springs.cpp) with
// the per-mass work swept along just ahead of it: that work is the end of
// the previous Runge-Kutta stage (its increments and the next trial state)
// and the per-mass terms of the evaluation.  A step is thus four such
// passes over the masses, instead of a dozen, with each mass's arithmetic
// unchanged and every mass finished before any spring reads it or adds to
// it.  The step's last work on a mass (stage 4, the weighted sum, the walls)
// trails the last pass: the first pass notes, chunk by chunk of the spring
// table, the lowest mass a spring names, so the last pass knows which masses
// no later spring reads and finishes them while their records are still in
// the cache.

#include "core/phys.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/obj.h"
#include "core/phys_internal.h"
#include "core/quivermesh.h"

double last_dt = 0.0;
double simulated_time = 0.0;
unsigned long removed_masses = 0;
unsigned long accel_evaluations = 0;

using phys_detail::mass_sweep;
using phys_detail::spring_accel;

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
// Redraw pacing in simulated time, and the most silent calls in a row.
static const double REDRAW_TIME = 0.05;
static const int REDRAW_MAX_SILENT = 8;
// A mass at rest within this distance of a wall counts as touching it.
static const double CONTACT_TOL = 0.5;

static inline bool is_free(const mass &m)
{
    return (m.status & (S_ALIVE | S_FIXED)) == S_ALIVE;
}

namespace {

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
        last_gx = g * std::sin(theta);
        last_gy = -(g * std::cos(theta));
        last_g = g;
        last_dir = dir;
        valid = true;
    }
    gx = last_gx;
    gy = last_gy;
}

// The centre point from the current positions; drops a centre mass that is
// gone, for good.
void find_centre(env &e)
{
    e.cx = draw_wid / 2.0;
    e.cy = draw_ht / 2.0;
    if (mst.center_id >= 0) {
        if (mst.center_id < num_mass && (masses[mst.center_id].status & S_ALIVE)) {
            e.cx = masses[mst.center_id].x;
            e.cy = masses[mst.center_id].y;
        } else {
            mst.center_id = -1;
        }
    }
    e.cid = mst.center_id;
}

// The centre-of-mass acceleration from the current state; needs the centre.
void centre_of_mass(env &e)
{
    double cmx = 0.0, cmy = 0.0;
    if (e.cmass_on) {
        double M = 0.0, sx = 0.0, sy = 0.0, svx = 0.0, svy = 0.0;
        for (int i = 0; i < num_mass; i++) {
            const mass &m = masses[i];
            if (!is_free(m) || i == e.cid)
                continue;
            M += m.mass_val;
            sx += m.mass_val * m.x;
            sy += m.mass_val * m.y;
            svx += m.mass_val * m.vx;
            svy += m.mass_val * m.vy;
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

// The start of an evaluation: centre point and centre-of-mass term from the
// current state.
void begin_evaluation(env &e)
{
    accel_evaluations++;
    find_centre(e);
    centre_of_mass(e);
}

// Base acceleration, centre attraction and wall repulsion of one free mass,
// in that order; the springs add theirs afterwards.
inline void mass_accel(mass &m, int i, const env &e)
{
    double ax, ay;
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
        double rmin = m.radius + 1.0;
        if (r < rmin) {
            // Inside the mass's own radius the pull fades to zero at the
            // centre, which also keeps r away from zero below.
            double t = r / rmin;
            dx = dx * t;
            dy = dy * t;
            r = rmin;
        }
        double f = e.center_k / std::pow(r, e.center_e);
        ax += dx * f / r;
        ay += dy * f / r;
    }

    if (e.wall_on) {
        const double K = e.wall_k, E = e.wall_e;
        double fx = 0.0, fy = 0.0;
        double d;
        // d >= 0 is false both past the wall and for a d that is not a
        // number: neither contributes.
        if (e.w_left) {
            d = m.x - m.radius;
            if (d >= 0.0) {
                if (d < 1.0)
                    d = 1.0;
                fx += K / std::pow(d, E);
            }
        }
        if (e.w_right) {
            d = (e.wid - m.radius) - m.x;
            if (d >= 0.0) {
                if (d < 1.0)
                    d = 1.0;
                fx -= K / std::pow(d, E);
            }
        }
        if (e.w_top) {
            d = (e.ht - m.radius) - m.y;
            if (d >= 0.0) {
                if (d < 1.0)
                    d = 1.0;
                fy -= K / std::pow(d, E);
            }
        }
        if (e.w_bottom) {
            d = m.y - m.radius;
            if (d >= 0.0) {
                if (d < 1.0)
                    d = 1.0;
                fy += K / std::pow(d, E);
            }
        }
        ax += fx;
        ay += fy;
    }

    m.ax = ax;
    m.ay = ay;
}

// The per-mass work that runs just ahead of the springs (mass_sweep).
struct step_sweep : mass_sweep {
    const env *e;
    double dt = 0.0;
    int j = 0;              // stage that ends here; 0: none (start of a step)
    bool save_frame = false;
};

// Masses ahead of the sweep whose lines are asked for early: a record's
// fields in use are one or two lines out of five, too sparse for the
// processor's own prefetching once the table is out of the cache.
// extra, when not 0, is the offset of one more field whose line the sweep
// uses.
const int PREFETCH_AHEAD = 96;

inline void prefetch_mass(int i, int limit, size_t extra)
{
    i += PREFETCH_AHEAD;
    if (i >= limit)
        return;
    const mass *m = masses + i;
    __builtin_prefetch(&m->x, 1);
    __builtin_prefetch(&m->status, 1);
    if (extra)
        __builtin_prefetch(reinterpret_cast<const char *>(m) + extra, 1);
}

void sweep_accel(mass_sweep &sw, int from, int to)
{
    const step_sweep &s = static_cast<const step_sweep &>(sw);
    for (int i = from; i < to; i++) {
        prefetch_mass(i, s.limit, 0);
        mass &m = masses[i];
        if (is_free(m))
            mass_accel(m, i, *s.e);
    }
}

void sweep_start(mass_sweep &sw, int from, int to)
{
    const step_sweep &s = static_cast<const step_sweep &>(sw);
    for (int i = from; i < to; i++) {
        prefetch_mass(i, s.limit, s.save_frame ? offsetof(mass, frame_x) : 0);
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        if (s.save_frame) {
            m.frame_x = m.x;
            m.frame_y = m.y;
            m.frame_vx = m.vx;
            m.frame_vy = m.vy;
        }
        m.old_x = m.x;
        m.old_y = m.y;
        m.old_vx = m.vx;
        m.old_vy = m.vy;
        mass_accel(m, i, *s.e);
    }
}

void sweep_stage(mass_sweep &sw, int from, int to);

step_sweep make_sweep(void (*run)(mass_sweep &, int, int), const env &e)
{
    step_sweep s;
    s.run = run;
    s.done = 0;
    s.limit = num_mass;
    s.e = &e;
    return s;
}

// Finishing passes of a step: what the last mass pass does besides the
// final Runge-Kutta sum.
struct finish {
    bool to_test = false;     // result into test_x..test_vy
    bool restore = false;     // then x..vy back to frame_x..frame_vy
    bool error = false;       // measure the adaptive error against test_*
    bool walls = false;       // walls, stickiness and removal (animate_obj)
    bool save_frame = false;  // first pass: frame_x..frame_vy = x..vy
    double thr = 0.0;         // resting-contact threshold for walls
    double err = ERR_FLOOR;   // out: the adaptive error
};

void apply_walls(mass &m, int i, double thr, bool frame_is_old);

// Stage increments scaled: stage 1 and 2 move by half, stage 3 by the whole.
inline void stage(mass &m, double *k, double dt, bool half)
{
    k[0] = m.vx * dt;
    k[1] = m.vy * dt;
    k[2] = m.ax * dt;
    k[3] = m.ay * dt;
    if (half) {
        m.x = m.old_x + k[0] / 2;
        m.y = m.old_y + k[1] / 2;
        m.vx = m.old_vx + k[2] / 2;
        m.vy = m.old_vy + k[3] / 2;
    } else {
        m.x = m.old_x + k[0];
        m.y = m.old_y + k[1];
        m.vx = m.old_vx + k[2];
        m.vy = m.old_vy + k[3];
    }
}

double *stage_k(mass &m, int j)
{
    return j == 1 ? m.k1 : j == 2 ? m.k2 : m.k3;
}

void sweep_stage(mass_sweep &sw, int from, int to)
{
    const step_sweep &s = static_cast<const step_sweep &>(sw);
    const bool half = s.j < 3;
    const size_t k_line = s.j < 3 ? offsetof(mass, k1) : offsetof(mass, k3);
    for (int i = from; i < to; i++) {
        prefetch_mass(i, s.limit, k_line);
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        stage(m, stage_k(m, s.j), s.dt, half);
        mass_accel(m, i, *s.e);
    }
}

// Stage 4, the weighted sum and the caller's finishing work for one mass.
inline void final_mass(mass &m, int i, double dt, const finish &fin, double &err)
{
    if (!is_free(m))
        return;
    m.k4[0] = m.vx * dt;
    m.k4[1] = m.vy * dt;
    m.k4[2] = m.ax * dt;
    m.k4[3] = m.ay * dt;
    // Classic weights 1/6, 1/3, 1/3, 1/6, written as halves over three.
    double rx = m.old_x + (m.k1[0] / 2 + m.k2[0] + m.k3[0] + m.k4[0] / 2) / 3;
    double ry = m.old_y + (m.k1[1] / 2 + m.k2[1] + m.k3[1] + m.k4[1] / 2) / 3;
    double rvx = m.old_vx + (m.k1[2] / 2 + m.k2[2] + m.k3[2] + m.k4[2] / 2) / 3;
    double rvy = m.old_vy + (m.k1[3] / 2 + m.k2[3] + m.k3[3] + m.k4[3] / 2) / 3;
    if (fin.to_test) {
        m.test_x = rx;
        m.test_y = ry;
        m.test_vx = rvx;
        m.test_vy = rvy;
        if (fin.restore) {
            m.x = m.frame_x;
            m.y = m.frame_y;
            m.vx = m.frame_vx;
            m.vy = m.frame_vy;
        }
    } else {
        m.x = rx;
        m.y = ry;
        m.vx = rvx;
        m.vy = rvy;
    }
    if (fin.error) {
        double d = std::fabs(m.x - m.test_x) + std::fabs(m.y - m.test_y) +
                   std::fabs(m.vx - m.test_vx) + std::fabs(m.vy - m.test_vy);
        if (d > err)
            err = d;
    }
    if (fin.walls)
        apply_walls(m, i, fin.thr, fin.save_frame);
}

// The lowest mass index that the springs of each chunk name, as suffix
// minima once the first evaluation has filled them in: after chunk c, no
// later spring names a mass below reach[c + 1].  Fixed-size, so that a step
// allocates nothing.
int reach[phys_detail::MAX_CHUNKS + 1];
int reach_chunks = 0;

void note_reach(mass_sweep &, int c, int k0, int k1)
{
    int lo = num_mass;
    for (int k = k0; k < k1; k++) {
        const spring &s = springs[k];
        int m = s.m1 < s.m2 ? s.m1 : s.m2;
        if (m < lo)
            lo = m;
    }
    reach[c] = lo;
    reach_chunks = c + 1;
}

void close_reach()
{
    reach[reach_chunks] = num_mass;
    for (int c = reach_chunks - 1; c >= 0; c--)
        if (reach[c + 1] < reach[c])
            reach[c] = reach[c + 1];
}

// Finishes, during the last evaluation, every mass that is swept and that no
// later spring names; deleting a mass there changes nothing the pass still
// reads (its springs are all behind, and the pass reads no list of parents).
struct fused_finish {
    double dt = 0.0;
    const finish *fin = nullptr;
    double err = ERR_FLOOR;
    int done = 0;  // masses below are finished
};

fused_finish fused;

void finish_behind(mass_sweep &sw, int c, int, int)
{
    int to = reach[c + 1];
    if (to > sw.done)
        to = sw.done;
    for (int i = fused.done; i < to; i++)
        final_mass(masses[i], i, fused.dt, *fused.fin, fused.err);
    if (to > fused.done)
        fused.done = to;
}

void rk_step(double dt, finish &fin)
{
    env e;
    constants(e);

    // Stage 1 evaluation at the start state.
    begin_evaluation(e);
    step_sweep first = make_sweep(sweep_start, e);
    first.save_frame = fin.save_frame;
    first.chunk_done = note_reach;
    reach_chunks = 0;
    spring_accel(first);
    close_reach();
    fused.dt = dt;
    fused.fin = &fin;
    fused.err = ERR_FLOOR;
    fused.done = 0;

    // Stages 1..3 end, evaluations 2..4 begin.
    for (int j = 1; j <= 3; j++) {
        const bool half = j < 3;
        if (e.cmass_on) {
            // The centre-of-mass sums need every mass's new state first.
            for (int i = 0; i < num_mass; i++) {
                mass &m = masses[i];
                if (is_free(m))
                    stage(m, stage_k(m, j), dt, half);
            }
            begin_evaluation(e);
            step_sweep all = make_sweep(sweep_accel, e);
            all.finish();
            if (j == 3)
                all.chunk_done = finish_behind;
            spring_accel(all);
        } else {
            // The centre point is the only thing shared that moves: work
            // out the centre mass's trial position first, as its own pass
            // will.
            accel_evaluations++;
            if (e.cid >= 0 && is_free(masses[e.cid])) {
                const mass &c = masses[e.cid];
                e.cx = half ? c.old_x + (c.vx * dt) / 2 : c.old_x + c.vx * dt;
                e.cy = half ? c.old_y + (c.vy * dt) / 2 : c.old_y + c.vy * dt;
            }
            step_sweep next = make_sweep(sweep_stage, e);
            next.dt = dt;
            next.j = j;
            if (j == 3)
                next.chunk_done = finish_behind;
            spring_accel(next);
        }
    }

    // Stage 4 and the weighted sum, with the caller's finishing work: done
    // within the last evaluation's spring pass for the masses that no later
    // spring reads (fused), the rest after it.
    for (int i = fused.done; i < num_mass; i++)
        final_mass(masses[i], i, dt, fin, fused.err);
    fin.err = fused.err;
}

void restore_frame()
{
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        m.x = m.frame_x;
        m.y = m.frame_y;
        m.vx = m.frame_vx;
        m.vy = m.frame_vy;
    }
}

// Bounce off one wall after a crossing: the normal velocity vn reverses and,
// with the tangential vt, is scaled by the mass's elasticity; stickiness then
// eats into the rebound, and a cancelled rebound stops the mass.  positive is
// true when the rebound points toward +x or +y (left and bottom walls).
inline void bounce(mass &m, double &vn, double &vt, bool positive)
{
    if (positive ? vn < 0.0 : vn > 0.0) {
        vn = -vn * m.elastic;
        vt = vt * m.elastic;
        if (positive) {
            if (vn > 0.0) {
                vn = vn - mst.cur_stick / m.mass_val;
                if (vn < 0.0)
                    m.vx = m.vy = 0.0;
            }
        } else {
            if (vn < 0.0) {
                vn = vn + mst.cur_stick / m.mass_val;
                if (vn > 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    }
}

// Removal of a mass that is no longer finite, resting contact and the wall
// collisions of one free mass after the integration.  frame_is_old: the frame
// was saved by this step from the state it started at, so old_x..old_vy hold
// the same values and are read instead (they share a cache line with the
// fields in use, the frame does not).
void apply_walls(mass &m, int i, double thr, bool frame_is_old)
{
    const double fx = frame_is_old ? m.old_x : m.frame_x;
    const double fy = frame_is_old ? m.old_y : m.frame_y;
    const double fvx = frame_is_old ? m.old_vx : m.frame_vx;
    const double fvy = frame_is_old ? m.old_vy : m.frame_vy;
    if (!std::isfinite(m.ax) || !std::isfinite(m.ay) || !std::isfinite(m.x) ||
        !std::isfinite(m.y)) {
        delete_mass(i);
        removed_masses++;
        return;
    }

    if (fvx == 0.0 && fvy == 0.0) {
        double vn = 0.0;
        bool touching = true;
        if (mst.w_left && std::fabs(fx - m.radius) < CONTACT_TOL)
            vn = m.vx;
        else if (mst.w_right && std::fabs(fx - (draw_wid - m.radius)) < CONTACT_TOL)
            vn = m.vx;
        else if (mst.w_bottom && std::fabs(fy - m.radius) < CONTACT_TOL)
            vn = m.vy;
        else if (mst.w_top && std::fabs(fy - (draw_ht - m.radius)) < CONTACT_TOL)
            vn = m.vy;
        else
            touching = false;
        if (touching && std::fabs(vn) < thr / m.mass_val) {
            m.vx = m.vy = 0.0;
            m.x = fx;
            m.y = fy;
            return;
        }
    }

    if (mst.w_left && m.x < m.radius && m.radius <= fx) {
        m.x = m.radius;
        bounce(m, m.vx, m.vy, true);
    } else if (mst.w_right && fx <= draw_wid - m.radius && draw_wid - m.radius < m.x) {
        m.x = draw_wid - m.radius;
        bounce(m, m.vx, m.vy, false);
    }
    if (mst.w_bottom && m.y < m.radius && m.radius <= fy) {
        m.y = m.radius;
        bounce(m, m.vy, m.vx, true);
    } else if (mst.w_top && fy <= draw_ht - m.radius && draw_ht - m.radius < m.y) {
        m.y = draw_ht - m.radius;
        bounce(m, m.vy, m.vx, false);
    }
}

// One accepted adaptive step from the frame state; save_frame when the
// caller has not saved it yet.
void adaptive_step(bool save_frame)
{
    for (;;) {
        // A step length that is not a number (left by a precision that is
        // not positive) is treated as too small rather than kept for ever.
        if (mst.cur_dt > DT_MAX)
            mst.cur_dt = DT_MAX;
        if (!(mst.cur_dt >= DT_MIN))
            mst.cur_dt = DT_MIN;

        finish first;
        first.save_frame = save_frame;
        save_frame = false;
        rk_step(mst.cur_dt / 2, first);
        finish second;
        second.to_test = true;
        second.restore = true;
        rk_step(mst.cur_dt / 2, second);
        finish full;
        full.error = true;
        rk_step(mst.cur_dt, full);

        double ratio = full.err / mst.cur_prec;
        if (ratio < 1.0) {
            last_dt = mst.cur_dt;
            mst.cur_dt = mst.cur_dt * SAFETY * std::exp(-std::log(ratio) / GROW_ROOT);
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
            restore_frame();
            mst.cur_dt = mst.cur_dt * SAFETY * std::exp(-std::log(ratio) / SHRINK_ROOT);
            continue;
        }
        last_dt = mst.cur_dt;
        return;
    }
}

bool any_live_spring()
{
    for (int i = 0; i < num_spring; i++)
        if (springs[i].status & S_ALIVE)
            return true;
    return false;
}

}  // namespace

void accumulate_accel()
{
    env e;
    constants(e);
    begin_evaluation(e);
    step_sweep sweep = make_sweep(sweep_accel, e);
    spring_accel(sweep);
}

void runge_kutta(double dt, bool to_test)
{
    finish fin;
    fin.to_test = to_test;
    rk_step(dt, fin);
}

void adaptive_runge_kutta()
{
    adaptive_step(false);
}

bool animate_obj()
{
    static int num_since = 0;
    static double time_elapsed = 0.0;

    if (mst.adaptive_step && any_live_spring()) {
        adaptive_step(true);
        const double thr = mst.cur_dt * mst.cur_stick;
        for (int i = 0; i < num_mass; i++)
            if (is_free(masses[i]))
                apply_walls(masses[i], i, thr, false);
    } else {
        // A plain step: the frame is saved in its first pass and the walls
        // are applied in its last.
        if (mst.adaptive_step)
            mst.cur_dt = DT_NO_SPRINGS;
        last_dt = mst.cur_dt;
        finish fin;
        fin.save_frame = true;
        fin.walls = true;
        fin.thr = mst.cur_dt * mst.cur_stick;
        rk_step(mst.cur_dt, fin);
    }

    simulated_time += last_dt;
    time_elapsed += mst.cur_dt;
    if (time_elapsed > REDRAW_TIME) {
        time_elapsed -= REDRAW_TIME;
        num_since = 0;
        return true;
    }
    num_since += 1;
    if (num_since > REDRAW_MAX_SILENT) {
        num_since = 0;
        return true;
    }
    return false;
}
