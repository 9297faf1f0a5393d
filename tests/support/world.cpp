/*
 * Builds test scenes in the global mass and spring tables. Each maker takes a slot on
 * construction, fills it with defaults from start and keeps only its index, so chained setters can
 * adjust it afterwards. fresh_world puts the parameters back before world_init runs.
 */
#include "world.h"

#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world_init.h"

namespace qmtest {

mass_maker::mass_maker(double x, double y) : index_(create_mass())
{
    mass &m = masses[index_];
    m.x = x;
    m.y = y;
    m.mass_val = start::weight;
    m.elastic = start::elastic;
    m.radius = start::radius;
}

// Each setter looks the slot up again: a later create_mass may have moved
// the table.
mass_maker &mass_maker::vel(double vx, double vy)
{
    masses[index_].vx = vx;
    masses[index_].vy = vy;
    return *this;
}

mass_maker &mass_maker::weight(double m)
{
    masses[index_].mass_val = m;
    return *this;
}

mass_maker &mass_maker::elastic(double e)
{
    masses[index_].elastic = e;
    return *this;
}

mass_maker &mass_maker::radius(int r)
{
    masses[index_].radius = r;
    return *this;
}

mass_maker &mass_maker::radius_from_weight()
{
    // Uses the weight held at this moment, so weight() must come earlier in the chain; a later
    // weight() leaves the radius unchanged.
    masses[index_].radius = mass_radius(masses[index_].mass_val);
    return *this;
}

mass_maker &mass_maker::status(int bits)
{
    // Adds to the bits already set; passing 0 clears nothing.
    masses[index_].status |= bits;
    return *this;
}

mass_maker &mass_maker::fixed() { return status(S_FIXED); }

spring_maker::spring_maker(int m1, int m2) : index_(create_spring())
{
    spring &s = springs[index_];
    s.m1 = m1;
    s.m2 = m2;
    s.ks = start::ks;
    s.kd = start::kd;
    // A fixed default, not the distance between the two masses; call rest() when the spring should
    // start unstrained.
    s.restlen = start::restlen;
    add_massparent(m1, index_);
    add_massparent(m2, index_);
}

spring_maker &spring_maker::k(double ks, double kd)
{
    springs[index_].ks = ks;
    springs[index_].kd = kd;
    return *this;
}

spring_maker &spring_maker::rest(double restlen)
{
    springs[index_].restlen = restlen;
    return *this;
}

spring_maker &spring_maker::status(int bits)
{
    springs[index_].status |= bits;
    return *this;
}

namespace {
// The parameters as built in, captured before any test runs.
const sim_state k_built_in = mst;
}  // namespace

void fresh_world()
{
    mst = k_built_in;
    world_init(DEFAULT_DRAW_WID, DEFAULT_DRAW_HT);
}

int live_masses()
{
    int n = 0;
    // The range can include dead slots, so the flag decides: alive, dead, alive gives 2, not 3.
    for (int i = 0; i < num_mass; i++)
        n += (masses[i].status & S_ALIVE) != 0;
    return n;
}

int live_springs()
{
    int n = 0;
    for (int i = 0; i < num_spring; i++)
        n += (springs[i].status & S_ALIVE) != 0;
    return n;
}

}  // namespace qmtest
