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

bool is_free(const World &w, int i)
{
    return (w.masses.body[i].status & (S_ALIVE | S_FIXED)) == S_ALIVE;
}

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
void increment(const World &w, int i, double *k, double dt)
{
    const mass_state &m = w.masses.st[i];
    const mass_accel &a = w.masses.acc[i];
    k[0] = m.vx * dt;
    k[1] = m.vy * dt;
    k[2] = a.ax * dt;
    k[3] = a.ay * dt;
}

void restore_frame(World &w)
{
    for (int i = 0; i < w.num_mass; i++) {
        mass_state &m = w.masses.st[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(w, i))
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
bool rests(const World &w, mass_state &m, const mass_body &b, const ref_scratch &r, double thr)
{
    if (!(r.frame_vx == 0.0 && r.frame_vy == 0.0))
        return false;
    double vn;
    if (w.params.w_left && std::fabs(r.frame_x - b.radius) < CONTACT_TOL)
        vn = m.vx;
    else if (w.params.w_right && std::fabs(r.frame_x - (w.draw_wid - b.radius)) < CONTACT_TOL)
        vn = m.vx;
    else if (w.params.w_bottom && std::fabs(r.frame_y - b.radius) < CONTACT_TOL)
        vn = m.vy;
    else if (w.params.w_top && std::fabs(r.frame_y - (w.draw_ht - b.radius)) < CONTACT_TOL)
        vn = m.vy;
    else
        return false;
    if (!(std::fabs(vn) < thr / b.mass_val))
        return false;
    m.vx = m.vy = 0.0;
    m.x = r.frame_x;
    m.y = r.frame_y;
    return true;
}

// A rim that crossed a wall during the step goes back onto it and bounces.
void collide(const World &w, mass_state &m, const mass_body &b, double elastic,
             const ref_scratch &r)
{
    if (w.params.w_left && m.x < b.radius && b.radius <= r.frame_x) {
        m.x = b.radius;
        if (m.vx < 0.0) {
            m.vx = -m.vx * elastic;
            m.vy = m.vy * elastic;
            if (m.vx > 0.0) {
                m.vx = m.vx - w.params.cur_stick / b.mass_val;
                if (m.vx < 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    } else if (w.params.w_right && r.frame_x <= w.draw_wid - b.radius &&
               w.draw_wid - b.radius < m.x) {
        m.x = w.draw_wid - b.radius;
        if (m.vx > 0.0) {
            m.vx = -m.vx * elastic;
            m.vy = m.vy * elastic;
            if (m.vx < 0.0) {
                m.vx = m.vx + w.params.cur_stick / b.mass_val;
                if (m.vx > 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    }

    if (w.params.w_bottom && m.y < b.radius && b.radius <= r.frame_y) {
        m.y = b.radius;
        if (m.vy < 0.0) {
            m.vy = -m.vy * elastic;
            m.vx = m.vx * elastic;
            if (m.vy > 0.0) {
                m.vy = m.vy - w.params.cur_stick / b.mass_val;
                if (m.vy < 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    } else if (w.params.w_top && r.frame_y <= w.draw_ht - b.radius && w.draw_ht - b.radius < m.y) {
        m.y = w.draw_ht - b.radius;
        if (m.vy > 0.0) {
            m.vy = -m.vy * elastic;
            m.vx = m.vx * elastic;
            if (m.vy < 0.0) {
                m.vy = m.vy + w.params.cur_stick / b.mass_val;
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
        if (w.params.center_id < w.num_mass &&
            (w.masses.body[w.params.center_id].status & S_ALIVE)) {
            cx = w.masses.st[w.params.center_id].x;
            cy = w.masses.st[w.params.center_id].y;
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
            const mass_state &m = w.masses.st[i];
            const double mv = w.masses.body[i].mass_val;
            if (!is_free(w, i) || i == cid)
                continue;
            M += mv;
            sx += mv * m.x;
            sy += mv * m.y;
            svx += mv * m.vx;
            svy += mv * m.vy;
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
        const mass_state &m = w.masses.st[i];
        mass_accel &a = w.masses.acc[i];
        if (!is_free(w, i))
            continue;
        if (i == cid) {
            a.ax = gx - visc * m.vx;
            a.ay = gy - visc * m.vy;
        } else {
            a.ax = gx + cmx - visc * m.vx;
            a.ay = gy + cmy - visc * m.vy;
        }
    }

    // 5. Centre attraction.
    if (w.params.force_on[FR_CENTER] != 0) {
        const double K = w.params.cur_grav_val[FR_CENTER];
        const double E = w.params.cur_misc_val[FR_CENTER];
        for (int i = 0; i < w.num_mass; i++) {
            const mass_state &m = w.masses.st[i];
            mass_accel &a = w.masses.acc[i];
            if (!is_free(w, i))
                continue;
            double dx = cx - m.x;
            double dy = cy - m.y;
            double r = std::sqrt(dx * dx + dy * dy);
            double rmin = w.masses.body[i].radius + 1.0;
            if (r < rmin) {
                // Inside the mass's own radius the pull fades to zero at the
                // centre, which also keeps r away from zero below.
                double t = r / rmin;
                dx = dx * t;
                dy = dy * t;
                r = rmin;
            }
            double f = K / detmath::pow(r, E);
            a.ax += dx * f / r;
            a.ay += dy * f / r;
        }
    }

    // 6. Wall repulsion, walls in the order left, right, top, bottom.
    if (w.params.force_on[FR_WALL] != 0) {
        const double K = w.params.cur_grav_val[FR_WALL];
        const double E = w.params.cur_misc_val[FR_WALL];
        for (int i = 0; i < w.num_mass; i++) {
            const mass_state &m = w.masses.st[i];
            mass_accel &a = w.masses.acc[i];
            const int radius = w.masses.body[i].radius;
            if (!is_free(w, i))
                continue;
            double fx = 0.0, fy = 0.0;
            double d;
            // d >= 0 is false both past the wall and for a d that is not a
            // number: neither contributes.
            if (w.params.w_left) {
                d = m.x - radius;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fx += K / detmath::pow(d, E);
                }
            }
            if (w.params.w_right) {
                d = (w.draw_wid - radius) - m.x;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fx -= K / detmath::pow(d, E);
                }
            }
            if (w.params.w_top) {
                d = (w.draw_ht - radius) - m.y;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fy -= K / detmath::pow(d, E);
                }
            }
            if (w.params.w_bottom) {
                d = m.y - radius;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fy += K / detmath::pow(d, E);
                }
            }
            a.ax += fx;
            a.ay += fy;
        }
    }

    // 7. Springs, added to both ends whatever their status.
    for (int i = 0; i < w.num_spring; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        const mass_state &a = w.masses.st[s.m1];
        const mass_state &b = w.masses.st[s.m2];
        double dx = a.x - b.x;
        double dy = a.y - b.y;
        if (dx == 0.0 && dy == 0.0)
            continue;
        double len = std::sqrt(dx * dx + dy * dy);
        double F = (s.restlen - len) * s.ks;
        if (s.kd != 0.0)
            F = F - s.kd * ((a.vx - b.vx) * dx + (a.vy - b.vy) * dy) / len;
        double u = F / len;
        mass_accel &aa = w.masses.acc[s.m1];
        mass_accel &ba = w.masses.acc[s.m2];
        const double am = w.masses.body[s.m1].mass_val, bm = w.masses.body[s.m2].mass_val;
        aa.ax += dx * u / am;
        aa.ay += dy * u / am;
        ba.ax -= dx * u / bm;
        ba.ay -= dy * u / bm;
    }
}

void reference_runge_kutta(World &w, double dt, bool to_test)
{
    // 1. k1 at the start state; trial state old + k1/2.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_state &m = w.masses.st[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(w, i))
            continue;
        r.old_x = m.x;
        r.old_y = m.y;
        r.old_vx = m.vx;
        r.old_vy = m.vy;
        increment(w, i, r.k1, dt);
        m.x = r.old_x + r.k1[0] / 2;
        m.y = r.old_y + r.k1[1] / 2;
        m.vx = r.old_vx + r.k1[2] / 2;
        m.vy = r.old_vy + r.k1[3] / 2;
    }

    // 2. k2 there; trial state old + k2/2.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_state &m = w.masses.st[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(w, i))
            continue;
        increment(w, i, r.k2, dt);
        m.x = r.old_x + r.k2[0] / 2;
        m.y = r.old_y + r.k2[1] / 2;
        m.vx = r.old_vx + r.k2[2] / 2;
        m.vy = r.old_vy + r.k2[3] / 2;
    }

    // 3. k3 there; trial state old + k3.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        mass_state &m = w.masses.st[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(w, i))
            continue;
        increment(w, i, r.k3, dt);
        m.x = r.old_x + r.k3[0];
        m.y = r.old_y + r.k3[1];
        m.vx = r.old_vx + r.k3[2];
        m.vy = r.old_vy + r.k3[3];
    }

    // 4. k4 there; the state stays.
    reference_accumulate_accel(w);
    for (int i = 0; i < w.num_mass; i++) {
        ref_scratch &r = scratch_of(w, i);
        if (is_free(w, i))
            increment(w, i, r.k4, dt);
    }

    // 5. The weighted sum, 1/6, 1/3, 1/3, 1/6 written as halves over three.
    for (int i = 0; i < w.num_mass; i++) {
        mass_state &m = w.masses.st[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(w, i))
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
            const mass_state &m = w.masses.st[i];
            const ref_scratch &r = scratch_of(w, i);
            if (!is_free(w, i))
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
        mass_state &m = w.masses.st[i];
        ref_scratch &r = scratch_of(w, i);
        if (!is_free(w, i))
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
        mass_state &m = w.masses.st[i];
        const mass_accel &a = w.masses.acc[i];
        const mass_body &b = w.masses.body[i];
        if (!is_free(w, i))
            continue;
        if (!std::isfinite(a.ax) || !std::isfinite(a.ay) || !std::isfinite(m.x) ||
            !std::isfinite(m.y)) {
            delete_mass(w, i);
            continue;
        }
        if (rests(w, m, b, scratch_of(w, i), thr))
            continue;
        collide(w, m, b, w.masses.cold[i].elastic, scratch_of(w, i));
    }

    // 5, 6. The redraw clock.
    return redraws.tick(w.params.cur_dt);
}
