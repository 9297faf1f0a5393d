/*
 * Ties a ruler's ends to masses and turns two ends into a length and an angle. ruler_snap picks
 * the mass and ruler_end_now reads where it is now. ruler_measure_between uses only the stored x
 * and y, so a kept end has to be refreshed first.
 */
#include "core/ruler.h"

#include <cmath>
#include <cstdio>

#include "core/quivermesh.h"
#include "core/world.h"

ruler_end ruler_snap(const World &w, double x, double y, double reach)
{
    ruler_end end{x, y, -1, w.store_generation};
    double best = 0;
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        if (i == w.band_mass || !(m.status & S_ALIVE))
            continue;
        double mx = m.x, my = w.draw_ht - m.y;
        double d = std::sqrt((mx - x) * (mx - x) + (my - y) * (my - y)) - m.radius;
        // d is negative inside a disc: 3 pixels from the centre of a radius 10 (-7) beats 2 from
        // that of a radius 5 (-3). On a tie the lower index stays.
        if (d <= reach && (end.mass < 0 || d < best)) {
            end = ruler_end{mx, my, i, w.store_generation};
            best = d;
        }
    }
    return end;
}

ruler_end ruler_end_now(const World &w, const ruler_end &e)
{
    // The generation and range tests come first, so that masses is not indexed with a stale
    // number.
    if (e.mass < 0 || e.store != w.store_generation || e.mass >= w.num_mass ||
        e.mass == w.band_mass || !(w.masses[e.mass].status & S_ALIVE))
        return ruler_end{e.x, e.y, -1, e.store};
    const_mass_ref m = w.masses[e.mass];
    return ruler_end{m.x, w.draw_ht - m.y, e.mass, e.store};
}

ruler_measure ruler_measure_between(const ruler_end &a, const ruler_end &b)
{
    const double PI = 3.141592653589793;
    double dx = b.x - a.x, dy = a.y - b.y;  // y up
    ruler_measure m;
    m.length = std::sqrt(dx * dx + dy * dy);
    m.angle = m.length > 0 ? std::atan2(dy, dx) * 180.0 / PI : 0.0;
    // A dy just below zero with dx negative can round to -180, which becomes 180.
    if (m.angle <= -180.0)
        m.angle += 360.0;
    return m;
}

int format_ruler(char *buf, size_t size, const ruler_measure &m, bool latin1)
{
    return std::snprintf(buf, size, "%.1f px  %.1f%s", m.length, m.angle,
                         latin1 ? "\xb0" : "\xc2\xb0");
}
