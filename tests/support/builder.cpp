/*
 * Fills a World's mass and spring store directly for tests. Each maker takes its slot in the
 * constructor and keeps the world reference and the slot's index, and the chained setters write
 * through that index and return the same maker. A spring also enters itself in the parent lists of
 * both end masses, so those masses have to exist first. The helpers at the end count, copy and
 * write back slots by index.
 */
#include "builder.h"

#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace qmtest {

// Status and velocity are left as create_mass set them; the body fills in just position, weight,
// elasticity and radius.
mass_maker::mass_maker(World &w, double x, double y) : w_(w), index_(create_mass(w))
{
    mass_ref m = w.masses[index_];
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
    w_.masses[index_].vx = vx;
    w_.masses[index_].vy = vy;
    return *this;
}

mass_maker &mass_maker::weight(double m)
{
    w_.masses[index_].mass_val = m;
    return *this;
}

mass_maker &mass_maker::elastic(double e)
{
    w_.masses[index_].elastic = e;
    return *this;
}

mass_maker &mass_maker::radius(int r)
{
    w_.masses[index_].radius = r;
    return *this;
}

mass_maker &mass_maker::radius_from_weight()
{
    // Reads the weight stored now, so in a chain this goes after weight(); a later weight() leaves
    // the radius as it is.
    w_.masses[index_].radius = mass_radius(w_, w_.masses[index_].mass_val);
    return *this;
}

mass_maker &mass_maker::status(int bits)
{
    // Or-ed in, so the bits already set, S_ALIVE among them, stay; nothing can be cleared through
    // here.
    w_.masses[index_].status |= bits;
    return *this;
}

mass_maker &mass_maker::fixed() { return status(S_FIXED); }

spring_maker::spring_maker(World &w, int m1, int m2) : w_(w), index_(create_spring(w))
{
    spring &s = w.springs[index_];
    s.m1 = m1;
    s.m2 = m2;
    s.ks = start::ks;
    s.kd = start::kd;
    s.restlen = start::restlen;
    add_massparent(w, m1, index_);
    add_massparent(w, m2, index_);
}

spring_maker &spring_maker::k(double ks, double kd)
{
    w_.springs[index_].ks = ks;
    w_.springs[index_].kd = kd;
    return *this;
}

spring_maker &spring_maker::rest(double restlen)
{
    w_.springs[index_].restlen = restlen;
    return *this;
}

spring_maker &spring_maker::status(int bits)
{
    w_.springs[index_].status |= bits;
    return *this;
}

int live_masses(const World &w)
{
    // Dead slots below num_mass are passed over, so the result can be smaller than num_mass.
    int n = 0;
    for (int i = 0; i < w.num_mass; i++)
        n += (w.masses[i].status & S_ALIVE) != 0;
    return n;
}

int live_springs(const World &w)
{
    int n = 0;
    for (int i = 0; i < w.num_spring; i++)
        n += (w.springs[i].status & S_ALIVE) != 0;
    return n;
}

std::vector<mass> copy_masses(const World &w, int n)
{
    if (n < 0)
        n = w.num_mass;
    std::vector<mass> out;
    out.reserve((size_t)n);
    for (int i = 0; i < n; i++)
        out.push_back(w.masses[i]);
    return out;
}

void put_masses(World &w, const std::vector<mass> &masses)
{
    // Overwrites slots from 0 up and creates none: the slots must still exist, and masses beyond
    // the copied count keep their state.
    for (size_t i = 0; i < masses.size(); i++)
        w.masses[(int)i] = masses[i];
}

}  // namespace qmtest
