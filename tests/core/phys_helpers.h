// Small builders shared by the physics tests: an empty store with the
// built-in parameters, and masses and springs placed by hand.
#ifndef QM_TEST_PHYS_HELPERS_H
#define QM_TEST_PHYS_HELPERS_H

#include <gtest/gtest.h>

#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"

namespace phys_test {

// mst is constant-initialised with the built-in defaults, so this copy taken
// during dynamic initialisation holds them.
inline const sim_state &defaults()
{
    static const sim_state d = mst;
    return d;
}

inline void fresh_world()
{
    if (masses)
        delete_all();
    mst = defaults();
    init_objects();
    draw_wid = 642;
    draw_ht = 550;
}

inline int add_mass(double x, double y, double vx = 0.0, double vy = 0.0, double m = 1.0,
                    bool fixed = false, int radius = 3, double elastic = 1.0)
{
    int i = create_mass();
    mass &p = masses[i];
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.mass_val = m;
    p.elastic = elastic;
    p.radius = radius;
    if (fixed)
        p.status |= S_FIXED;
    return i;
}

inline int add_spring(int a, int b, double ks, double kd, double restlen)
{
    int s = create_spring();
    springs[s].ks = ks;
    springs[s].kd = kd;
    springs[s].restlen = restlen;
    springs[s].m1 = a;
    springs[s].m2 = b;
    add_massparent(a, s);
    add_massparent(b, s);
    return s;
}

inline void force_on(int f, double v1, double v2)
{
    mst.bf_mode[f] = 4 + f;
    mst.cur_grav_val[f] = v1;
    mst.cur_misc_val[f] = v2;
}

class World : public ::testing::Test {
protected:
    void SetUp() override { fresh_world(); }
    void TearDown() override { delete_all(); }
};

}  // namespace phys_test

#endif
