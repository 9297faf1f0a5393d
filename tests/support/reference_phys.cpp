// The straightforward physics, in the order of operations of the model: with
// -ffp-contract=off that order decides the last bit, so each expression here
// is written as the rule states it, and the fast code keeps the same
// operations in the same order.
#include "reference_phys.h"

#include <cmath>
#include <vector>

#include "core/detmath.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

const double PI = 3.141592653589793;

const double DT_MAX = 0.5;
const double DT_MIN = 0.0001;
const double ERR_FLOOR = 1e-05;
const double SAFETY = 0.9;
const double GROW_ROOT = 8.0;
const double SHRINK_ROOT = 4.0;
const double DT_NO_SPRINGS = 0.025;
const double CONTACT_TOL = 0.5;

bool is_free(const_mass_ref m) { return (m.status & (S_ALIVE | S_FIXED)) == S_ALIVE; }

// What the integrator keeps of each mass between its stages: the state at
// the start of the animation step (frame) and of the Runge-Kutta step
// (old), each stage's increment dt·(vx, vy, ax, ay), and a step's result
// made to test.  One table per thread, as large as the largest store it has
// stepped; a step's entries are written and read within one public call.
struct ref_scratch {
    double old_x, old_y, old_vx, old_vy;
    double frame_x, frame_y, frame_vx, frame_vy;
    double test_x, test_y, test_vx, test_vy;
    double k1[4], k2[4], k3[4], k4[4];
};

ref_scratch &scratch_of(const World &w, int i)
{
    thread_local std::vector<ref_scratch> table;
    if (table.size() < (size_t)w.num_mass)
        table.resize((size_t)w.num_mass);
    return table[(size_t)i];
}

// k = dt·(vx, vy, ax, ay), the increment of one stage.
void increment(const_mass_ref m, double *k, double dt)
{
    k[0] = m.vx * dt;
    k[1] = m.vy * dt;
    k[2] = m.ax * dt;
    k[3] = m.ay * dt;
}

void restore_frame(World &w)
{
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(m))
            continue;
        m.x = r.frame_x;
        m.y = r.frame_y;
        m.vx = r.frame_vx;
        m.vy = r.frame_vy;
    }
}

bool any_live_spring(const World &w)
{
    for (int i = 0; i < w.num_spring; i++)
        if (w.springs[i].status & S_ALIVE)
            return true;
    return false;
}

// Resting contact: a mass at rest on a wall at the start of the step stays
// there unless the step moved it away fast enough.  True when it stuck.
bool rests(const World &w, const mass_ref &m, const ref_scratch &r, double thr)
{
    if (!(r.frame_vx == 0.0 && r.frame_vy == 0.0))
        return false;
    double vn;
    if (w.params.w_left && std::fabs(r.frame_x - m.radius) < CONTACT_TOL)
        vn = m.vx;
    else if (w.params.w_right && std::fabs(r.frame_x - (w.draw_wid - m.radius)) < CONTACT_TOL)
        vn = m.vx;
    else if (w.params.w_bottom && std::fabs(r.frame_y - m.radius) < CONTACT_TOL)
        vn = m.vy;
    else if (w.params.w_top && std::fabs(r.frame_y - (w.draw_ht - m.radius)) < CONTACT_TOL)
        vn = m.vy;
    else
        return false;
    if (!(std::fabs(vn) < thr / m.mass_val))
        return false;
    m.vx = m.vy = 0.0;
    m.x = r.frame_x;
    m.y = r.frame_y;
    return true;
}

// A rim that crossed a wall during the step goes back onto it and bounces.
void collide(const World &w, const mass_ref &m, const ref_scratch &r)
{
    if (w.params.w_left && m.x < m.radius && m.radius <= r.frame_x) {
        m.x = m.radius;
        if (m.vx < 0.0) {
            m.vx = -m.vx * m.elastic;
            m.vy = m.vy * m.elastic;
            if (m.vx > 0.0) {
                m.vx = m.vx - w.params.cur_stick / m.mass_val;
                if (m.vx < 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    } else if (w.params.w_right && r.frame_x <= w.draw_wid - m.radius &&
               w.draw_wid - m.radius < m.x) {
        m.x = w.draw_wid - m.radius;
        if (m.vx > 0.0) {
            m.vx = -m.vx * m.elastic;
            m.vy = m.vy * m.elastic;
            if (m.vx < 0.0) {
                m.vx = m.vx + w.params.cur_stick / m.mass_val;
                if (m.vx > 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    }

    if (w.params.w_bottom && m.y < m.radius && m.radius <= r.frame_y) {
        m.y = m.radius;
        if (m.vy < 0.0) {
            m.vy = -m.vy * m.elastic;
            m.vx = m.vx * m.elastic;
            if (m.vy > 0.0) {
                m.vy = m.vy - w.params.cur_stick / m.mass_val;
                if (m.vy < 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    } else if (w.params.w_top && r.frame_y <= w.draw_ht - m.radius && w.draw_ht - m.radius < m.y) {
        m.y = w.draw_ht - m.radius;
        if (m.vy > 0.0) {
            m.vy = -m.vy * m.elastic;
            m.vx = m.vx * m.elastic;
            if (m.vy < 0.0) {
                m.vy = m.vy + w.params.cur_stick / m.mass_val;
                if (m.vy > 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    }
}

}  // namespace

void reference_accumulate_accel(World &w)
{
    // 1. The centre point.
    double cx = w.draw_wid / 2.0;
    double cy = w.draw_ht / 2.0;
    if (w.params.center_id >= 0) {
        if (w.params.center_id < w.num_mass && (w.masses[w.params.center_id].status & S_ALIVE)) {
            cx = w.masses[w.params.center_id].x;
            cy = w.masses[w.params.center_id].y;
        } else {
            w.params.center_id = -1;
        }
    }
    const int cid = w.params.center_id;

    // 2. Gravity.
    double gx = 0.0, gy = 0.0;
    if (w.params.force_on[FR_GRAV] != 0) {
        double theta = (PI * w.params.cur_misc_val[FR_GRAV]) / 180.0;
        gx = w.params.cur_grav_val[FR_GRAV] * detmath::sin(theta);
        gy = -(w.params.cur_grav_val[FR_GRAV] * detmath::cos(theta));
    }

    // 3. Centre-of-mass attraction, one acceleration for all but the centre mass.
    double cmx = 0.0, cmy = 0.0;
    if (w.params.force_on[FR_CMASS] != 0) {
        double M = 0.0, sx = 0.0, sy = 0.0, svx = 0.0, svy = 0.0;
        for (int i = 0; i < w.num_mass; i++) {
            const_mass_ref m = w.masses[i];
            if (!is_free(m) || i == cid)
                continue;
            M += m.mass_val;
            sx += m.mass_val * m.x;
            sy += m.mass_val * m.y;
            svx += m.mass_val * m.vx;
            svy += m.mass_val * m.vy;
        }
        if (M != 0.0) {
            double K = w.params.cur_grav_val[FR_CMASS];
            double D = w.params.cur_misc_val[FR_CMASS];
            cmx = -((sx / M - cx) * K + (svx / M) * D) / M;
            cmy = -((sy / M - cy) * K + (svy / M) * D) / M;
        }
    }

    // 4. Base acceleration: the only step that overwrites ax, ay.
    const double visc = w.params.cur_visc;
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        if (!is_free(m))
            continue;
        if (i == cid) {
            m.ax = gx - visc * m.vx;
            m.ay = gy - visc * m.vy;
        } else {
            m.ax = gx + cmx - visc * m.vx;
            m.ay = gy + cmy - visc * m.vy;
        }
    }

    // 5. Centre attraction.
    if (w.params.force_on[FR_CENTER] != 0) {
        const double K = w.params.cur_grav_val[FR_CENTER];
        const double E = w.params.cur_misc_val[FR_CENTER];
        for (int i = 0; i < w.num_mass; i++) {
            mass_ref m = w.masses[i];
            if (!is_free(m))
                continue;
            double dx = cx - m.x;
            double dy = cy - m.y;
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
            double f = K / detmath::pow(r, E);
            m.ax += dx * f / r;
            m.ay += dy * f / r;
        }
    }

    // 6. Wall repulsion, walls in the order left, right, top, bottom.
    if (w.params.force_on[FR_WALL] != 0) {
        const double K = w.params.cur_grav_val[FR_WALL];
        const double E = w.params.cur_misc_val[FR_WALL];
        for (int i = 0; i < w.num_mass; i++) {
            mass_ref m = w.masses[i];
            if (!is_free(m))
                continue;
            double fx = 0.0, fy = 0.0;
            double d;
            // d >= 0 is false both past the wall and for a d that is not a
            // number: neither contributes.
            if (w.params.w_left) {
                d = m.x - m.radius;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fx += K / detmath::pow(d, E);
                }
            }
            if (w.params.w_right) {
                d = (w.draw_wid - m.radius) - m.x;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fx -= K / detmath::pow(d, E);
                }
            }
            if (w.params.w_top) {
                d = (w.draw_ht - m.radius) - m.y;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fy -= K / detmath::pow(d, E);
                }
            }
            if (w.params.w_bottom) {
                d = m.y - m.radius;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fy += K / detmath::pow(d, E);
                }
            }
            m.ax += fx;
            m.ay += fy;
        }
    }

    // 7. Springs, added to both ends whatever their status.
    for (int i = 0; i < w.num_spring; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        mass_ref a = w.masses[s.m1];
        mass_ref b = w.masses[s.m2];
        double dx = a.x - b.x;
        double dy = a.y - b.y;
        if (dx == 0.0 && dy == 0.0)
            continue;
        double len = std::sqrt(dx * dx + dy * dy);
        double F = (s.restlen - len) * s.ks;
        if (s.kd != 0.0)
            F = F - s.kd * ((a.vx - b.vx) * dx + (a.vy - b.vy) * dy) / len;
        double u = F / len;
        a.ax += dx * u / a.mass_val;
        a.ay += dy * u / a.mass_val;
        b.ax -= dx * u / b.mass_val;
        b.ay -= dy * u / b.mass_val;
    }
}

void reference_runge_kutta(World &w, double dt, bool to_test)
{
    // 1. k1 at the start state; trial state old + k1/2.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(m))
            continue;
        r.old_x = m.x;
        r.old_y = m.y;
        r.old_vx = m.vx;
        r.old_vy = m.vy;
        increment(m, r.k1, dt);
        m.x = r.old_x + r.k1[0] / 2;
        m.y = r.old_y + r.k1[1] / 2;
        m.vx = r.old_vx + r.k1[2] / 2;
        m.vy = r.old_vy + r.k1[3] / 2;
    }

    // 2. k2 there; trial state old + k2/2.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(m))
            continue;
        increment(m, r.k2, dt);
        m.x = r.old_x + r.k2[0] / 2;
        m.y = r.old_y + r.k2[1] / 2;
        m.vx = r.old_vx + r.k2[2] / 2;
        m.vy = r.old_vy + r.k2[3] / 2;
    }

    // 3. k3 there; trial state old + k3.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(m))
            continue;
        increment(m, r.k3, dt);
        m.x = r.old_x + r.k3[0];
        m.y = r.old_y + r.k3[1];
        m.vx = r.old_vx + r.k3[2];
        m.vy = r.old_vy + r.k3[3];
    }

    // 4. k4 there; the state stays.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (is_free(m))
            increment(m, r.k4, dt);
    }

    // 5. The weighted sum, 1/6, 1/3, 1/3, 1/6 written as halves over three.
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(m))
            continue;
        double rx = r.old_x + (r.k1[0] / 2 + r.k2[0] + r.k3[0] + r.k4[0] / 2) / 3;
        double ry = r.old_y + (r.k1[1] / 2 + r.k2[1] + r.k3[1] + r.k4[1] / 2) / 3;
        double rvx = r.old_vx + (r.k1[2] / 2 + r.k2[2] + r.k3[2] + r.k4[2] / 2) / 3;
        double rvy = r.old_vy + (r.k1[3] / 2 + r.k2[3] + r.k3[3] + r.k4[3] / 2) / 3;
        if (to_test) {
            r.test_x = rx;
            r.test_y = ry;
            r.test_vx = rvx;
            r.test_vy = rvy;
        } else {
            m.x = rx;
            m.y = ry;
            m.vx = rvx;
            m.vy = rvy;
        }
    }
}

void reference_adaptive_runge_kutta(World &w)
{
    for (;;) {
        if (w.params.cur_dt > DT_MAX)
            w.params.cur_dt = DT_MAX;
        if (w.params.cur_dt < DT_MIN)
            w.params.cur_dt = DT_MIN;

        // Two half steps into test_*, then one full step from the frame.
        reference_runge_kutta(w, w.params.cur_dt / 2, false);
        reference_runge_kutta(w, w.params.cur_dt / 2, true);
        restore_frame(w);
        reference_runge_kutta(w, w.params.cur_dt, false);

        // The largest difference over the free masses, never below the
        // floor; a difference that is not a number is passed over.
        double err = ERR_FLOOR;
        for (int i = 0; i < w.num_mass; i++) {
            const_mass_ref m = w.masses[i];
            const ref_scratch &r = scratch_of(w, i);
            if (!is_free(m))
                continue;
            double e = std::fabs(m.x - r.test_x) + std::fabs(m.y - r.test_y) +
                       std::fabs(m.vx - r.test_vx) + std::fabs(m.vy - r.test_vy);
            if (e > err)
                err = e;
        }

        double ratio = err / w.params.cur_prec;
        if (ratio < 1.0) {
            w.params.cur_dt =
                w.params.cur_dt * SAFETY * detmath::exp(-detmath::log(ratio) / GROW_ROOT);
            return;
        }
        if (w.params.cur_dt > DT_MIN) {
            restore_frame(w);
            w.params.cur_dt =
                w.params.cur_dt * SAFETY * detmath::exp(-detmath::log(ratio) / SHRINK_ROOT);
            continue;
        }
        return;
    }
}

bool reference_animate_obj(World &w)
{
    thread_local redraw_clock redraws;

    // 1. The start state.
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(m))
            continue;
        r.frame_x = m.x;
        r.frame_y = m.y;
        r.frame_vx = m.vx;
        r.frame_vy = m.vy;
    }

    // 2. Integrate.
    if (w.params.adaptive_step && any_live_spring(w)) {
        reference_adaptive_runge_kutta(w);
    } else if (w.params.adaptive_step) {
        w.params.cur_dt = DT_NO_SPRINGS;
        reference_runge_kutta(w, DT_NO_SPRINGS, false);
    } else {
        reference_runge_kutta(w, w.params.cur_dt, false);
    }

    // 3, 4. Removal, resting contact and the walls, mass by mass.
    const double thr = w.params.cur_dt * w.params.cur_stick;
    for (int i = 0; i < w.num_mass; i++) {
        mass_ref m = w.masses[i];
        if (!is_free(m))
            continue;
        if (!std::isfinite(m.ax) || !std::isfinite(m.ay) || !std::isfinite(m.x) ||
            !std::isfinite(m.y)) {
            delete_mass(w, i);
            continue;
        }
        if (rests(w, m, scratch_of(w, i), thr))
            continue;
        collide(w, m, scratch_of(w, i));
    }

    // 5, 6. The redraw clock.
    return redraws.tick(w.params.cur_dt);
}
