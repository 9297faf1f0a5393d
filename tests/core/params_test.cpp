// The parameter record's built-in values, the force tables, the panel's
// slider ranges with their clamping, and the drawn radius of a mass.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/params.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

// Checks the parameter record and the tables that describe it, comparing literal values written
// here with what the core code exports. The literals are a second copy, so changing a default, a
// range or a label means changing this code too. The early tests pin the data and the address each
// slider works on, and the clamping tests then rely on both. The last group checks the drawn
// radius, which depends on a mass and on one setting of the world. Each test starts from its own
// copy or world, so their order does not matter.
std::string fmt(const char *format, double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, format, v);
    return buf;
}

TEST(Params, BuiltInValues)
{
    // Only chosen_force is read from the world; the other expectations look at default_params
    // directly.
    World w;
    const sim_state &s = default_params;
    EXPECT_EQ(s.cur_mass, 1.0);
    EXPECT_EQ(s.cur_rest, 1.0);
    EXPECT_EQ(s.cur_ks, 1.0);
    EXPECT_EQ(s.cur_kd, 1.0);
    EXPECT_EQ(s.fix_mass, 0);
    EXPECT_EQ(s.show_spring, 1);
    EXPECT_EQ(s.center_id, -1);
    // Both arrays are indexed by force, in the order gravity, centre of mass, centre, wall. The
    // wall, for example, starts with magnitude 10000 and exponent 1.
    const double grav[] = {10, 5, 10, 10000};
    const double misc[] = {0, 2, 0, 1};
    for (int f = 0; f < BF_NUM; f++) {
        EXPECT_EQ(s.force_on[f], 0) << f;
        EXPECT_EQ(s.cur_grav_val[f], grav[f]) << f;
        EXPECT_EQ(s.cur_misc_val[f], misc[f]) << f;
    }
    EXPECT_EQ(s.cur_visc, 0.0);
    EXPECT_EQ(s.cur_stick, 0.0);
    EXPECT_EQ(s.cur_dt, 0.025);
    EXPECT_EQ(s.cur_prec, 1.0);
    EXPECT_EQ(s.adaptive_step, 0);
    EXPECT_EQ(s.grid_snap, 0);
    EXPECT_EQ(s.cur_gsnap, 20.0);
    EXPECT_EQ(s.w_top, 1);
    EXPECT_EQ(s.w_left, 1);
    EXPECT_EQ(s.w_right, 1);
    EXPECT_EQ(s.w_bottom, 1);
    EXPECT_EQ(w.chosen_force, FR_GRAV);
}

// The index values are pinned first because the rows below, like the tables themselves, are looked
// up by position. Renumbering a force would pair it with another force's names and ranges.
TEST(Params, ForceIndicesAndTables)
{
    EXPECT_EQ(FR_GRAV, 0);
    EXPECT_EQ(FR_CMASS, 1);
    EXPECT_EQ(FR_CENTER, 2);
    EXPECT_EQ(FR_WALL, 3);
    struct Row {
        const char *gname, *mname;
        double gmin, gmax, mmin, mmax;
    };
    const Row rows[BF_NUM] = {
        {"Gravity", "Direction", 0, 10000000, -360, 360},
        {"Magnitude", "Damping", -10000000, 10000000, 0, 10000000},
        {"Magnitude", "Exponent", -10000000, 10000000, 0, 1000},
        {"Magnitude", "Exponent", -10000000, 10000000, 0, 1000},
    };
    for (int f = 0; f < BF_NUM; f++) {
        EXPECT_STREQ(grav_nam[f], rows[f].gname) << f;
        EXPECT_STREQ(misc_nam[f], rows[f].mname) << f;
        EXPECT_EQ(cur_grav_min[f], rows[f].gmin) << f;
        EXPECT_EQ(cur_grav_max[f], rows[f].gmax) << f;
        // Negative and positive zero compare equal, so this line cannot tell them apart; the
        // signbit checks after the loop do.
        EXPECT_EQ(cur_misc_min[f], rows[f].mmin) << f;
        EXPECT_EQ(cur_misc_max[f], rows[f].mmax) << f;
    }
    // Only the wall exponent's minimum is a negative zero.
    EXPECT_TRUE(std::signbit(cur_misc_min[FR_WALL]));
    EXPECT_FALSE(std::signbit(cur_misc_min[FR_CMASS]));
    EXPECT_FALSE(std::signbit(cur_misc_min[FR_CENTER]));
    EXPECT_FALSE(std::signbit(cur_grav_min[FR_GRAV]));
}

TEST(Params, SliderTable)
{
    struct Row {
        int id;
        const char *label, *format;
        double min, max, step;
    };
    // Rows are in slider index order, which is not the id order at the end: index 9 carries id 10
    // and index 10 carries id 9.
    const Row rows[SL_NUM] = {
        {0, "Mass", "%10.2lf", 0.01, 10000000, 0.01},
        {1, "Elasticity", "%10.3lf", 0, 1, 0.001},
        {2, "Kspring", "%10.2lf", 0.01, 10000000, 0.01},
        {3, "Kdamp", "%10.2lf", 0, 10000000, 0.01},
        {4, "", "%10.2lf", 0, 0, 0.01},
        {5, "", "%10.2lf", 0, 0, 0.05},
        {6, "Viscosity", "%10.2lf", 0, 10000000, 0.01},
        {7, "Stickiness", "%10.2lf", 0, 10000000, 0.01},
        {8, "Time Step", "%10.4lf", 0.0001, 1, 0.0001},
        {10, "Precision", "%10.4lf", 0.0001, 1000, 0.0001},
        {9, "", "%10.0lf", 1, 200, 1},
    };
    for (int i = 0; i < SL_NUM; i++) {
        const slider_limit &l = slider_limits[i];
        EXPECT_EQ(l.id, rows[i].id) << i;
        EXPECT_STREQ(l.label, rows[i].label) << i;
        EXPECT_STREQ(l.format, rows[i].format) << i;
        EXPECT_EQ(l.step, rows[i].step) << i;
        // The two force sliders take their range from the selected force, so the zeros in their
        // rows above are not compared. The loop after this one checks their ranges.
        if (i != SL_FORCE1 && i != SL_FORCE2) {
            EXPECT_EQ(l.min, rows[i].min) << i;
            EXPECT_EQ(l.max, rows[i].max) << i;
            // The other sliders must give the same range whichever force is passed.
            for (int f = 0; f < BF_NUM; f++) {
                EXPECT_EQ(slider_min(i, f), rows[i].min) << i;
                EXPECT_EQ(slider_max(i, f), rows[i].max) << i;
            }
        }
    }
    for (int f = 0; f < BF_NUM; f++) {
        EXPECT_EQ(slider_min(SL_FORCE1, f), cur_grav_min[f]);
        EXPECT_EQ(slider_max(SL_FORCE1, f), cur_grav_max[f]);
        EXPECT_EQ(slider_min(SL_FORCE2, f), cur_misc_min[f]);
        EXPECT_EQ(slider_max(SL_FORCE2, f), cur_misc_max[f]);
    }
    // Looks at the sign separately, to show that the negative zero survives the trip through
    // slider_min.
    EXPECT_TRUE(std::signbit(slider_min(SL_FORCE2, FR_WALL)));
}

// Compares addresses, not values. Several fields share a default, such as 1.0 for mass and spring
// constant, so a swapped binding would go unnoticed if only values were compared.
TEST(Params, SlidersAreBoundToTheirFields)
{
    sim_state s = default_params;
    for (int f = 0; f < BF_NUM; f++) {
        double *const want[SL_NUM] = {
            &s.cur_mass,        &s.cur_rest,        &s.cur_ks,    &s.cur_kd,
            &s.cur_grav_val[f], &s.cur_misc_val[f], &s.cur_visc,  &s.cur_stick,
            &s.cur_dt,          &s.cur_prec,        &s.cur_gsnap,
        };
        for (int i = 0; i < SL_NUM; i++)
            EXPECT_EQ(slider_var(s, i, f), want[i]) << "slider " << i << " force " << f;
    }
}

TEST(Params, ClampTestsTheMinimumFirst)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v, min, max, want;
    };
    // With the range 5..1, the value 3 is below the minimum and becomes 5. The maximum must not be
    // applied after that, or the result would be 1.
    const Case cases[] = {
        {5, 0, 1, 1}, {-5, 0, 1, 0},  {0.5, 0, 1, 0.5}, {0, 0, 1, 0},  // edges stay
        {1, 0, 1, 1}, {3, 5, 1, 5},  // an empty range: the minimum wins
        {0, 5, 1, 5}, {inf, 0, 1, 1}, {-inf, 0, 1, 0},
    };
    for (const Case &c : cases) {
        // Clamping writes through the pointer, so a copy is passed and c.v stays available for the
        // failure message.
        double v = c.v;
        clamp_value(&v, c.min, c.max);
        EXPECT_EQ(v, c.want) << c.v << " in " << c.min << ".." << c.max;
    }
    double v = nan;  // compares false both ways: left as it is
    clamp_value(&v, 0, 1);
    EXPECT_TRUE(std::isnan(v));
}

// Since -3 is below the minimum, the field receives the minimum itself, sign included. The sign
// matters because it shows in the printed text.
TEST(Params, WallExponentClampsToNegativeZero)
{
    sim_state s = default_params;
    s.cur_misc_val[FR_WALL] = -3;
    clamp_to_sliders(s, FR_WALL);
    EXPECT_EQ(s.cur_misc_val[FR_WALL], 0.0);
    EXPECT_TRUE(std::signbit(s.cur_misc_val[FR_WALL]));
    EXPECT_EQ(fmt("%10.2lf", s.cur_misc_val[FR_WALL]), "     -0.00");

    // A positive zero is inside the range and keeps its sign.
    s.cur_misc_val[FR_WALL] = 0.0;
    // Zero is not less than negative zero, so a strict comparison leaves the field alone.
    clamp_to_sliders(s, FR_WALL);
    EXPECT_FALSE(std::signbit(s.cur_misc_val[FR_WALL]));
    EXPECT_EQ(fmt("%10.2lf", s.cur_misc_val[FR_WALL]), "      0.00");

    // The centre exponent's minimum is an ordinary zero.
    s.cur_misc_val[FR_CENTER] = -3;
    clamp_to_sliders(s, FR_CENTER);
    EXPECT_FALSE(std::signbit(s.cur_misc_val[FR_CENTER]));
}

TEST(Params, ClampToSlidersTouchesOnlyTheCurrentForce)
{
    sim_state s = default_params;
    // Each shared slider starts outside its range, some below and some above, so a slider left out
    // of the clamping would show.
    s.cur_mass = 0;
    s.cur_rest = 2;
    s.cur_ks = 1e9;
    s.cur_kd = -1;
    s.cur_visc = -2;
    s.cur_stick = 2e7;
    s.cur_dt = 5;
    s.cur_prec = 0;
    s.cur_gsnap = 0.5;
    for (int f = 0; f < BF_NUM; f++) {
        // Twenty million lies beyond every force's limit in both directions, so clamping the wrong
        // force's pair would change it visibly.
        s.cur_grav_val[f] = 20000000;
        s.cur_misc_val[f] = -20000000;
    }
    s.center_id = 12345;  // no slider: left alone
    s.fix_mass = 7;

    clamp_to_sliders(s, FR_CMASS);
    EXPECT_EQ(s.cur_mass, 0.01);
    EXPECT_EQ(s.cur_rest, 1.0);
    EXPECT_EQ(s.cur_ks, 10000000.0);
    EXPECT_EQ(s.cur_kd, 0.0);
    EXPECT_EQ(s.cur_visc, 0.0);
    EXPECT_EQ(s.cur_stick, 10000000.0);
    EXPECT_EQ(s.cur_dt, 1.0);
    EXPECT_EQ(s.cur_prec, 0.0001);
    EXPECT_EQ(s.cur_gsnap, 1.0);
    EXPECT_EQ(s.cur_grav_val[FR_CMASS], 10000000.0);
    EXPECT_EQ(s.cur_misc_val[FR_CMASS], 0.0);
    // These pairs are still out of range, which is allowed until their force is the one passed in.
    for (int f : {FR_GRAV, FR_CENTER, FR_WALL}) {
        EXPECT_EQ(s.cur_grav_val[f], 20000000.0) << f;
        EXPECT_EQ(s.cur_misc_val[f], -20000000.0) << f;
    }
    EXPECT_EQ(s.center_id, 12345);
    EXPECT_EQ(s.fix_mass, 7);

    // Selecting gravity later clamps its pair into gravity's ranges.
    clamp_to_sliders(s, FR_GRAV);
    EXPECT_EQ(s.cur_grav_val[FR_GRAV], 10000000.0);
    EXPECT_EQ(s.cur_misc_val[FR_GRAV], -360.0);

    // Values inside every range are left exactly as they are.
    sim_state d = default_params;
    sim_state before = d;
    for (int f = 0; f < BF_NUM; f++)
        clamp_to_sliders(d, f);
    for (int f = 0; f < BF_NUM; f++) {
        for (int i = 0; i < SL_NUM; i++) {
            double a = *slider_var(d, i, f), b = *slider_var(before, i, f);
            EXPECT_EQ(a, b) << "slider " << i << " force " << f;
            // Equality would hide a zero that changed sign, and several defaults are zero.
            EXPECT_EQ(std::signbit(a), std::signbit(b)) << "slider " << i << " force " << f;
        }
    }
}

// --- mass_radius ------------------------------------------------------------------

class Radius : public ::testing::Test {
protected:
    World w;
};

// The expected radius is 2 ln(4m + 1) cut to a whole number and held within 1 to 64. Mass 1 gives
// 2 ln 5 = 3.2, so 3; mass 0.01 gives 0.08, which is raised to 1.
TEST_F(Radius, KnownValues)
{
    w.spthick = 0;
    struct Case {
        double m;
        int r;
    };
    const Case cases[] = {
        {0, 1},        {0.01, 1},     {0.25, 1},  {0.5, 2},  {1, 3},     {2, 4}, {5, 6},
        {10, 7},       {100, 11},     {1000, 16}, {1e7, 35}, {1e13, 62},  // 2 ln(4e13 + 1) = 62.6
        {1.97e13, 63},                 // 2 ln(7.88e13 + 1) = 63.996
        {2e13, 64},                    // 64.03
        {1e14, 64},                    // 67.2, capped
        {1e300, 64},   {DBL_MAX, 64},  // 4m overflows to infinity
    };
    for (const Case &c : cases)
        EXPECT_EQ(mass_radius(w, c.m), c.r) << "m = " << c.m;
}

// The half is a whole-number division added after the limits. Thickness 1 adds nothing and 3 adds
// 1, while 7 adds 3 to the capped 64 and gives 67.
TEST_F(Radius, LineThicknessAddsHalfOfItself)
{
    struct Case {
        int thick;
        double m;
        int r;
    };
    const Case cases[] = {
        {1, 1, 3},
        {2, 1, 4},
        {3, 1, 4},
        {3, 0, 2},
        {4, 1e7, 37},
        {7, 1e300, 67},
        {3, std::nan(""), 2},
    };
    for (const Case &c : cases) {
        w.spthick = c.thick;
        EXPECT_EQ(mass_radius(w, c.m), c.r) << "thickness " << c.thick << ", m = " << c.m;
    }
}

// Converting a double that is not a number or lies outside the range of int is undefined in C++,
// so the limits have to act while the value is still a double.
TEST_F(Radius, ValuesWithoutAFiniteLogarithmAreClampedBeforeConversion)
{
    w.spthick = 0;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double m;
        int r;
    };
    // For -0.2 the argument is 4(-0.2) + 1 = 0.2 and the result about -3.2, which is raised to 1.
    // Not a number also ends at 1, whatever its sign bit.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {-std::numeric_limits<double>::quiet_NaN(), 1},
        {inf, 64},
        {-inf, 1},
        {-0.25, 1},  // ln 0 = -inf
        {-0.2, 1},   // a negative logarithm
        {-1, 1},     // ln of a negative number: not a number
        {-1e300, 1},
        {-0.0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mass_radius(w, c.m), c.r) << "m = " << c.m;
}

}  // namespace
