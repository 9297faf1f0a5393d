/*
 * Turns the current selection into text. Two scans, one over the masses and one over the springs,
 * count the live selected entries and keep the last index found. The counts then choose a mass
 * readout, a spring readout or an empty list, and the world is only read.
 */
#include "core/lab_readout.h"

#include <cmath>
#include <cstdio>

#include "core/quivermesh.h"
#include "core/world.h"

namespace {

// Both bits must be set, so S_SELECTED on a slot that is not alive does not count.
bool selected(int status) { return (status & (S_ALIVE | S_SELECTED)) == (S_ALIVE | S_SELECTED); }

std::string line(const char *fmt, double a, double b)
{
    char buf[128];
    // Text past 127 characters is cut, so a huge coordinate shortens the line instead of
    // overrunning buf.
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

std::string name(const char *what, int i)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %d", what, i);
    return buf;
}

}  // namespace

double spring_tension(const World &w, int s)
{
    const spring &sp = w.springs[s];
    const_mass_ref a = w.masses[sp.m1], b = w.masses[sp.m2];
    double dx = a.x - b.x, dy = a.y - b.y;
    double len = std::sqrt(dx * dx + dy * dy);
    double t = (len - sp.restlen) * sp.ks;
    // Damping takes the relative velocity along the spring. Coincident ends have no direction and
    // would divide by zero. With dx 3, dy 4, relative velocity (5, 0) and kd 2 it adds 2 * 15 / 5
    // = 6.
    if (sp.kd != 0.0 && len > 0)
        t += sp.kd * ((a.vx - b.vx) * dx + (a.vy - b.vy) * dy) / len;
    return t;
}

std::vector<std::string> selection_readout(const World &w)
{
    int nm = 0, ns = 0, m = -1, s = -1;
    for (int i = 0; i < w.num_mass; i++)
        if (i != w.band_mass && selected(w.masses[i].status))
            nm++, m = i;
    for (int i = 0; i < w.num_spring; i++)
        if (i != w.band_spring && selected(w.springs[i].status))
            ns++, s = i;
    std::vector<std::string> out;
    // With a count of one, the last index found is the only one.
    if (ns == 0 && nm == 1) {
        const_mass_ref ms = w.masses[m];
        out.push_back(name("mass", m));
        out.push_back(line("x %.3f  y %.3f", ms.x, ms.y));
        out.push_back(line("vx %.3f  vy %.3f", ms.vx, ms.vy));
        out.push_back(
            line("speed %.3f  mass %.6g", std::sqrt(ms.vx * ms.vx + ms.vy * ms.vy), ms.mass_val));
    } else if (ns == 1) {
        const spring &sp = w.springs[s];
        // The spring with its own ends selected is still one spring; other
        // masses make a group.
        for (int i = 0; i < w.num_mass; i++)
            if (i != w.band_mass && selected(w.masses[i].status) && i != sp.m1 && i != sp.m2)
                return out;
        const_mass_ref a = w.masses[sp.m1], b = w.masses[sp.m2];
        double dx = a.x - b.x, dy = a.y - b.y;
        double len = std::sqrt(dx * dx + dy * dy);
        out.push_back(name("spring", s));
        out.push_back(line("length %.3f  rest %.3f", len, sp.restlen));
        out.push_back(line("extension %.3f  force %.3f", len - sp.restlen, spring_tension(w, s)));
        out.push_back(line("ks %.6g  kd %.6g", sp.ks, sp.kd));
    }
    return out;
}
