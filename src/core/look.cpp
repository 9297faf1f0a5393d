// The shapes of the drawn structure.  Every double becomes an int only after
// it is clamped to the widened area, so far or huge positions never reach an
// out-of-range conversion; conversions truncate toward zero.
#include "core/look.h"

#include <cmath>

static double clamp_d(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

look_box look_limits(const World &w)
{
    return {-(double)LOOK_MARGIN, -(double)LOOK_MARGIN,
            clamp_d(w.draw_wid + (double)LOOK_MARGIN, 0, 32767),
            clamp_d(w.draw_ht + (double)LOOK_MARGIN, 0, 32767)};
}

bool look_point(const World &w, double x, double y, int *wx, int *wy)
{
    double wy_d = window_y(w, y);
    if (!std::isfinite(x) || !std::isfinite(wy_d))
        return false;
    look_box b = look_limits(w);
    *wx = (int)clamp_d(x, b.x0, b.x1);
    *wy = (int)clamp_d(wy_d, b.y0, b.y1);
    return true;
}

bool look_clip(const look_box &b, double x1, double y1, double x2, double y2, int out[4])
{
    // The common case, both ends near the area; NaN fails these tests too.
    if (x1 >= b.x0 && x1 <= b.x1 && y1 >= b.y0 && y1 <= b.y1 && x2 >= b.x0 && x2 <= b.x1 &&
        y2 >= b.y0 && y2 <= b.y1) {
        out[0] = (int)x1, out[1] = (int)y1, out[2] = (int)x2, out[3] = (int)y2;
        return true;
    }
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    // Liang-Barsky: cut the parameter range [t0, t1] of the segment by the
    // four edges; both ends then move along the segment, keeping its slope.
    double dx = x2 - x1, dy = y2 - y1;
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - b.x0, b.x1 - x1, y1 - b.y0, b.y1 - y1};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
    }
    double cx1 = clamp_d(x1 + t0 * dx, b.x0, b.x1), cy1 = clamp_d(y1 + t0 * dy, b.y0, b.y1);
    double cx2 = clamp_d(x1 + t1 * dx, b.x0, b.x1), cy2 = clamp_d(y1 + t1 * dy, b.y0, b.y1);
    out[0] = (int)cx1, out[1] = (int)cy1, out[2] = (int)cx2, out[3] = (int)cy2;
    return true;
}

bool drawn_fixed(const_mass_ref m) { return (m.status & (S_FIXED | S_TEMPFIXED)) == S_FIXED; }

int drawn_radius(const_mass_ref m)
{
    if (drawn_fixed(m))
        return FIXED_RING_RADIUS;
    int r = m.radius;
    return r > MAX_DRAWN_RADIUS ? MAX_DRAWN_RADIUS : r;
}

bool touches_area(const World &w, double x, double wy, int r)
{
    if (!std::isfinite(x) || !std::isfinite(wy))
        return false;
    return !(x + r < 0 || x - r > w.draw_wid || wy + r < 0 || wy - r > w.draw_ht);
}

look_square disc_square(double x, double wy, int r)
{
    return {(int)(x - r), (int)(wy - r), 2 * r + 1};
}

int drawn_spring_limit(const World &w)
{
    return w.params.show_spring ? w.num_spring : (w.num_spring > 0 ? 1 : 0);
}

bool centre_outline(const World &w, const look_box &b, int out[4])
{
    // Testing the index keeps a stale one from reading past the table.
    int c = w.params.center_id;
    if (c < 0 || c >= w.num_mass)
        return false;
    const_mass_ref m = w.masses[c];
    double wy = window_y(w, m.y);
    if (!std::isfinite(m.x) || !std::isfinite(wy))
        return false;
    // The edges are clamped in double before they become ints: an edge that
    // moves stays outside the area, so the pixels inside are the same.
    int r = drawn_radius(m);
    double x0 = std::trunc(m.x - r), y0 = std::trunc(wy - r);
    double x1 = x0 + (2 * r + 1), y1 = y0 + (2 * r + 1);
    int cx0 = (int)clamp_d(x0, b.x0, b.x1), cy0 = (int)clamp_d(y0, b.y0, b.y1);
    int cx1 = (int)clamp_d(x1, b.x0, b.x1), cy1 = (int)clamp_d(y1, b.y0, b.y1);
    out[0] = cx0, out[1] = cy0, out[2] = cx1 - cx0, out[3] = cy1 - cy0;
    return true;
}

void build_scene(const World &w, look_scene &scene)
{
    scene.springs.clear();
    scene.selected_springs.clear();
    scene.discs.clear();
    scene.selected_discs.clear();
    scene.rings.clear();
    scene.selected_rings.clear();

    // The window positions of all masses, kept in one pass over the large
    // mass records that also fills the mass batches: the springs then look
    // their ends up in this small array, which is most of the saving on a
    // big structure.  The springs still come first in drawing order.
    scene.positions.resize(w.num_mass > 0 ? (size_t)w.num_mass : 0);
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        double wy = window_y(w, m.y);
        scene.positions[i] = {m.x, wy};
        if (!(m.status & S_ALIVE))
            continue;
        int r = drawn_radius(m);
        if (!touches_area(w, m.x, wy, r))
            continue;
        bool fixed = drawn_fixed(m);
        bool selected = (m.status & S_SELECTED) != 0;
        auto &batch = fixed ? (selected ? scene.selected_rings : scene.rings)
                            : (selected ? scene.selected_discs : scene.discs);
        batch.push_back(disc_square(m.x, wy, r));
    }

    const look_box box = look_limits(w);
    int limit = drawn_spring_limit(w);
    for (int i = 0; i < limit; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        const look_scene::point &a = scene.positions[s.m1], &b = scene.positions[s.m2];
        int e[4];
        if (!look_clip(box, a.x, a.y, b.x, b.y, e))
            continue;
        auto &batch = (s.status & S_SELECTED) ? scene.selected_springs : scene.springs;
        batch.push_back({e[0], e[1], e[2], e[3]});
    }

    scene.has_centre = centre_outline(w, box, scene.centre);
}
