// Energy of the structure and the status line.  The gravity potential uses
// the very gravity vector the force evaluation applies, so that in free fall
// the work done by gravity and the change of potential cancel to rounding.
#include "core/energy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/detmath.h"
#include "core/world.h"

static const double PI = 3.141592653589793;

// Values this large are shown in exponent form, so that a run that blows up
// still gives a line of bounded length that can be read.
static const double FIXED_LIMIT = 1e9;

// Energies this large get three significant digits and a short exponent,
// "8.17e6", in a line that would not fit otherwise.
static const double ENERGY_SHORT_LIMIT = 1e5;

bool gravity_on(const sim_state &s) { return s.force_on[FR_GRAV] != 0; }

void gravity_vector(double g, double dir, double &gx, double &gy)
{
    double theta = (PI * dir) / 180.0;
    gx = g * detmath::sin(theta);
    gy = -(g * detmath::cos(theta));
}

namespace {

// How many springs ahead the spring pass asks for its masses.
const int PREFETCH_AHEAD = 16;

// The energy, and the live masses and springs but the rubber band's, in one
// pass over each table: the status line's figures of a big structure cost
// two passes over its records, not four.  The sums run in table order.
energy energy_and_counts(const World &w, int &masses, int &springs)
{
    energy e = {0.0, 0.0, 0.0, 0.0};
    int live_masses = 0, live_springs = 0;

    double gx = 0.0, gy = 0.0;
    const bool grav = gravity_on(w.params);
    if (grav)
        gravity_vector(w.params.cur_grav_val[FR_GRAV], w.params.cur_misc_val[FR_GRAV], gx, gy);

    const mass_state *const st = w.masses.st;
    const mass_body *const body = w.masses.body;
    for (int i = 0; i < w.num_mass; i++) {
        const mass_body &m = body[i];
        const mass_state &s = st[i];
        if ((m.status & S_ALIVE) && i != w.band_mass)
            live_masses++;
        if (!mass_is_free(m.status))
            continue;
        e.kinetic += 0.5 * m.mass_val * (s.vx * s.vx + s.vy * s.vy);
        if (grav)
            e.gravity += -m.mass_val * (gx * s.x + gy * s.y);
    }

    const mass_state *ms = st;
    const spring *ss = w.springs;
    const int n = w.num_spring;
    for (int i = 0; i < n; i++) {
        // The far ends of the springs a little ahead, which in a mesh are
        // the masses of the next row, are asked for now: the loop would
        // otherwise wait for each from memory.
        if (i + PREFETCH_AHEAD < n) {
            const spring &ahead = ss[i + PREFETCH_AHEAD];
            // A dead spring's ends may name no mass.
            if ((unsigned)ahead.m1 < (unsigned)w.num_mass)
                __builtin_prefetch(&ms[ahead.m1]);
            if ((unsigned)ahead.m2 < (unsigned)w.num_mass)
                __builtin_prefetch(&ms[ahead.m2]);
        }
        const spring &s = ss[i];
        if (i == w.band_spring || !(s.status & S_ALIVE))
            continue;
        live_springs++;
        const mass_state &a = ms[s.m1];
        const mass_state &b = ms[s.m2];
        double dx = a.x - b.x;
        double dy = a.y - b.y;
        double len = std::sqrt(dx * dx + dy * dy);
        double stretch = len - s.restlen;
        e.spring += 0.5 * s.ks * (stretch * stretch);
    }

    e.total = e.kinetic + e.spring + e.gravity;
    masses = live_masses;
    springs = live_springs;
    return e;
}

}  // namespace

energy compute_energy(const World &w)
{
    int masses, springs;
    return energy_and_counts(w, masses, springs);
}

int count_live_masses(const World &w)
{
    int n = 0;
    for (int i = 0; i < w.num_mass; i++)
        if (i != w.band_mass && (w.masses[i].status & S_ALIVE))
            n++;
    return n;
}

int count_live_springs(const World &w)
{
    int n = 0;
    for (int i = 0; i < w.num_spring; i++)
        if (i != w.band_spring && (w.springs[i].status & S_ALIVE))
            n++;
    return n;
}

run_status current_status(const World &w, double t, double dt, double speed, double reached)
{
    run_status s;
    s.t = t;
    s.dt = dt;
    s.speed = speed;
    s.reached = reached;
    s.e = energy_and_counts(w, s.masses, s.springs);
    return s;
}

namespace {

// One number with the given decimals, or in exponent form when it is too
// large for a fixed field; buf holds at least 32 bytes.
const char *number(char *buf, double v, int decimals)
{
    if (std::isfinite(v) && !(std::fabs(v) < FIXED_LIMIT))
        std::snprintf(buf, 32, "%.3e", v);
    else
        std::snprintf(buf, 32, "%.*f", decimals, v);
    return buf;
}

// An energy: one decimal as number() writes it, or in the short form from
// ENERGY_SHORT_LIMIT on: three significant digits, the exponent without its
// sign and leading zeros (8.17e6, 1.80e308); buf holds at least 32 bytes.
const char *energy_number(char *buf, double v, bool short_form)
{
    if (!short_form || !std::isfinite(v) || std::fabs(v) < ENERGY_SHORT_LIMIT)
        return number(buf, v, 1);
    char full[32];
    std::snprintf(full, sizeof full, "%.2e", v);
    // "-8.17e+06": the mantissa, then the exponent's digits.
    const char *e = std::strchr(full, 'e');
    if (e == nullptr)
        return number(buf, v, 1);
    const char *digits = e + 1;
    bool negative = *digits == '-';
    if (*digits == '+' || *digits == '-')
        digits++;
    while (digits[0] == '0' && digits[1] != '\0')
        digits++;
    std::snprintf(buf, 32, "%.*se%s%s", (int)(e - full), full, negative ? "-" : "", digits);
    return buf;
}

// The speed the run reaches: two significant digits below 10, whole above.
const char *reached_number(char *buf, double v)
{
    if (v < 10.0)
        std::snprintf(buf, 32, "%.2g", v);
    else
        std::snprintf(buf, 32, "%.0f", v);
    return buf;
}

}  // namespace

namespace {

int write_line(char *buf, size_t size, const run_status &s, const char *speed, bool short_form)
{
    char t[32], dt[32], e[32], k[32], sp[32], g[32];
    return std::snprintf(
        buf, size, "t %s  dt %s  %s  masses %d  springs %d  E %s = K %s + S %s + G %s",
        number(t, s.t, 3), number(dt, s.dt, 4), speed, s.masses, s.springs,
        energy_number(e, s.e.total, short_form), energy_number(k, s.e.kinetic, short_form),
        energy_number(sp, s.e.spring, short_form), energy_number(g, s.e.gravity, short_form));
}

}  // namespace

int format_status(char *buf, size_t size, const run_status &s)
{
    char speed[64], reached[32];
    if (s.speed == 0.0)
        std::snprintf(speed, sizeof speed, "max");
    else if (speed_behind(s.speed, s.reached))
        std::snprintf(speed, sizeof speed, "x%.4g (x%s)", s.speed,
                      reached_number(reached, s.reached));
    else
        std::snprintf(speed, sizeof speed, "x%.4g", s.speed);
    // The energies keep their decimal while the line fits the strip.
    int n = write_line(buf, size, s, speed, false);
    if (n > STATUS_COLUMNS)
        n = write_line(buf, size, s, speed, true);
    return n;
}
