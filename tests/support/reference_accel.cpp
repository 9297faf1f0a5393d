// The straightforward force evaluation: one plain loop per force and one over
// the springs, straight over the records, one spring at a time.  Kept as the
// yardstick that the optimised evaluation is measured against in one run,
// and the reference its results must match to the last bit.
#include <cmath>

#include "core/quivermesh.h"
#include "reference_accel.h"

static const double PI = 3.141592653589793;

static inline bool is_free(const mass &m)
{
    return (m.status & (S_ALIVE | S_FIXED)) == S_ALIVE;
}

// The base pass assigns ax and ay and the later passes add to them, so it must come first.
// Reordering passes or regrouping sums can change the last bit of the results.
void reference_accumulate_accel()
{
    double cx = draw_wid / 2.0;
    double cy = draw_ht / 2.0;
    if (mst.center_id >= 0) {
        if (mst.center_id < num_mass && (masses[mst.center_id].status & S_ALIVE)) {
            cx = masses[mst.center_id].x;
            cy = masses[mst.center_id].y;
        } else {
            // The reset is kept in the shared state, so later calls also use the middle of the
            // area until a centre is chosen again. cid is read only after this.
            mst.center_id = -1;
        }
    }
    const int cid = mst.center_id;

    double gx = 0.0, gy = 0.0;
    if (mst.bf_mode[FR_GRAV] > 0) {
        // The angle is in degrees from straight down, with y growing upwards: 0 gives (0, -g) and
        // 90 gives gx = g with gy almost zero.
        double theta = (PI * mst.cur_misc_val[FR_GRAV]) / 180.0;
        gx = mst.cur_grav_val[FR_GRAV] * std::sin(theta);
        gy = -(mst.cur_grav_val[FR_GRAV] * std::cos(theta));
    }

    double cmx = 0.0, cmy = 0.0;
    if (mst.bf_mode[FR_CMASS] > 0) {
        double M = 0.0, sx = 0.0, sy = 0.0, svx = 0.0, svy = 0.0;
        for (int i = 0; i < num_mass; i++) {
            const mass &m = masses[i];
            // The centre mass is the target of this pull, so it counts neither in the sums nor
            // among the masses that receive cmx and cmy.
            if (!is_free(m) || i == cid)
                continue;
            M += m.mass_val;
            sx += m.mass_val * m.x;
            sy += m.mass_val * m.y;
            svx += m.mass_val * m.vx;
            svy += m.mass_val * m.vy;
        }
        // M stays zero when no free mass other than the centre exists, and the divisions below
        // would then fail.
        if (M != 0.0) {
            double K = mst.cur_grav_val[FR_CMASS];
            double D = mst.cur_misc_val[FR_CMASS];
            // A damped spring acts on the centre of mass, and the last division by M turns its
            // force into one shared acceleration. With M = 2, K = 10, D = 0 and a centre of mass 5
            // to the right of cx, cmx is -(5 * 10) / 2 = -25.
            cmx = -((sx / M - cx) * K + (svx / M) * D) / M;
            cmy = -((sy / M - cy) * K + (svy / M) * D) / M;
        }
    }

    const double visc = mst.cur_visc;
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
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

    if (mst.bf_mode[FR_CENTER] > 0) {
        const double K = mst.cur_grav_val[FR_CENTER];
        const double E = mst.cur_misc_val[FR_CENTER];
        for (int i = 0; i < num_mass; i++) {
            mass &m = masses[i];
            if (!is_free(m))
                continue;
            // For the centre mass itself both differences are zero, so it gets no pull from this
            // pass.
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
            // The size of the pull is K / r^E, and dx / r and dy / r give its direction. With K =
            // 100, E = 2 and an offset of (6, 8), r is 10 and f is 1, which adds (0.6, 0.8).
            double f = K / std::pow(r, E);
            m.ax += dx * f / r;
            m.ay += dy * f / r;
        }
    }

    if (mst.bf_mode[FR_WALL] > 0) {
        const double K = mst.cur_grav_val[FR_WALL];
        const double E = mst.cur_misc_val[FR_WALL];
        for (int i = 0; i < num_mass; i++) {
            mass &m = masses[i];
            if (!is_free(m))
                continue;
            double fx = 0.0, fy = 0.0;
            double d;
            // d >= 0 is false both past the wall and for a d that is not a
            // number: neither contributes.
            if (mst.w_left) {
                d = m.x - m.radius;
                if (d >= 0.0) {
                    // Holding d at 1 or more limits the push to K near the wall and avoids
                    // dividing by zero when the rim touches it.
                    if (d < 1.0)
                        d = 1.0;
                    fx += K / std::pow(d, E);
                }
            }
            if (mst.w_right) {
                d = (draw_wid - m.radius) - m.x;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fx -= K / std::pow(d, E);
                }
            }
            if (mst.w_top) {
                d = (draw_ht - m.radius) - m.y;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fy -= K / std::pow(d, E);
                }
            }
            if (mst.w_bottom) {
                d = m.y - m.radius;
                if (d >= 0.0) {
                    if (d < 1.0)
                        d = 1.0;
                    fy += K / std::pow(d, E);
                }
            }
            // The wall pushes are summed first and added once; adding each directly to ax could
            // round differently.
            m.ax += fx;
            m.ay += fy;
        }
    }

    for (int i = 0; i < num_spring; i++) {
        const spring &s = springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        mass &a = masses[s.m1];
        mass &b = masses[s.m2];
        double dx = a.x - b.x;
        double dy = a.y - b.y;
        // Ends at the same point give the spring no direction, and len = 0 would make the
        // divisions below yield values that are not numbers.
        if (dx == 0.0 && dy == 0.0)
            continue;
        double len = std::sqrt(dx * dx + dy * dy);
        // F is positive when the spring pushes its ends apart. With restlen 10, len 12 and ks 3 it
        // is -6, which draws a towards b.
        double F = (s.restlen - len) * s.ks;
        // Damping acts only on the relative velocity along the spring, hence the dot product
        // divided by len.
        if (s.kd != 0.0)
            F = F - s.kd * ((a.vx - b.vx) * dx + (a.vy - b.vy) * dy) / len;
        double u = F / len;
        // Both ends get the same force with opposite signs, each divided by its own mass. Their
        // status is not checked, so a fixed end has its ax and ay changed too.
        a.ax += dx * u / a.mass_val;
        a.ay += dy * u / a.mass_val;
        b.ax -= dx * u / b.mass_val;
        b.ay -= dy * u / b.mass_val;
    }
}
