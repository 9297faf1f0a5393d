// The forces and the animation step against answers worked out by hand or
// from the closed-form solutions of the mechanics they model.
#include <cmath>
#include <limits>
#include <string>

#include "phys_helpers.h"

using namespace phys_test;

namespace {

const double PI = 3.141592653589793;

class Forces : public PhysTest {};
class Integration : public PhysTest {};
class Walls : public PhysTest {};
class Removal : public PhysTest {};
class Adaptive : public PhysTest {};

// --- forces -------------------------------------------------------------

TEST_F(Forces, NothingOnGivesZeroAndModeZeroCountsAsOff)
{
    int a = add_mass(w, 100, 100).vel(3, -4).weight(2.0);
    int b = add_mass(w, 300, 200).vel(-1, 1).weight(0.5);
    w.masses[a].ax = w.masses[a].ay = 99.0;  // stale values must be overwritten
    w.masses[b].ax = w.masses[b].ay = 99.0;
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    accumulate_accel(w);
    for (int i : {a, b}) {
        EXPECT_EQ(w.masses[i].ax, 0.0);
        EXPECT_EQ(w.masses[i].ay, 0.0);
    }
}

TEST_F(Forces, GravityPointsByDirectionWhateverTheMass)
{
    struct Case {
        double dir, gx, gy;
    } cases[] = {{0, 0, -10}, {90, 10, 0}, {-90, -10, 0}, {180, 0, 10}};
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, 10.0, c.dir);
        int light = add_mass(cw, 100, 100);
        int heavy = add_mass(cw, 200, 100).weight(7.0);
        accumulate_accel(cw);
        for (int i : {light, heavy}) {
            EXPECT_NEAR(cw.masses[i].ax, c.gx, 1e-12) << "direction " << c.dir;
            EXPECT_NEAR(cw.masses[i].ay, c.gy, 1e-12) << "direction " << c.dir;
        }
    }
    // Straight down is exact: sin 0 and cos 0 need no rounding.
    force_on(w, FR_GRAV, 10.0, 0.0);
    int m = add_mass(w, 100, 100);
    accumulate_accel(w);
    EXPECT_EQ(w.masses[m].ax, 0.0);
    EXPECT_EQ(w.masses[m].ay, -10.0);
}

// Gravity changed between two steps of a run acts from the next step on,
// whichever of its two values changed.
TEST_F(Forces, GravityChangedDuringARunActsFromTheNextStep)
{
    struct Case {
        const char *name;
        double g0, dir0, g1, dir1;
    } cases[] = {
        {"strength only", 10.0, 30.0, 4.0, 30.0},
        {"direction only", 10.0, 30.0, 10.0, -60.0},
        {"both", 10.0, 30.0, 2.5, 90.0},
    };
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, c.g0, c.dir0);
        int m = add_mass(cw, 300, 300);
        animate_obj(cw);
        cw.params.cur_grav_val[FR_GRAV] = c.g1;
        cw.params.cur_misc_val[FR_GRAV] = c.dir1;
        animate_obj(cw);
        const double theta = PI * c.dir1 / 180.0;
        EXPECT_NEAR(cw.masses[m].ax, c.g1 * std::sin(theta), 1e-12) << c.name;
        EXPECT_NEAR(cw.masses[m].ay, -c.g1 * std::cos(theta), 1e-12) << c.name;
    }
}

TEST_F(Forces, ViscosityOpposesVelocityAndFixedMassesAreLeftAlone)
{
    w.params.cur_visc = 0.5;
    int m = add_mass(w, 100, 100).vel(4, -6).weight(3.0);
    int f = add_mass(w, 200, 100).vel(4, -6).fixed();
    w.masses[f].ax = 123.0;
    accumulate_accel(w);
    EXPECT_EQ(w.masses[m].ax, -2.0);
    EXPECT_EQ(w.masses[m].ay, 3.0);
    EXPECT_EQ(w.masses[f].ax, 123.0);
}

TEST_F(Forces, CentrePointFallsBackToTheMiddleWhenTheCentreMassIsGone)
{
    // Force 2 with exponent 0 pulls with magnitude K toward the centre point,
    // so the direction of the pull shows where that point is.
    force_on(w, FR_CENTER, 10.0, 0.0);
    int gone = add_mass(w, 50, 50);
    int probe = add_mass(w, 321, 100);  // straight below the middle (321, 275)
    w.params.center_id = gone;
    delete_mass(w, gone);
    w.params.center_id = gone;  // as a stale index would be
    accumulate_accel(w);
    EXPECT_EQ(w.params.center_id, -1);
    EXPECT_NEAR(w.masses[probe].ax, 0.0, 1e-12);
    EXPECT_NEAR(w.masses[probe].ay, 10.0, 1e-12);

    // An index beyond the table is dropped the same way.
    w.params.center_id = w.num_mass + 5;
    accumulate_accel(w);
    EXPECT_EQ(w.params.center_id, -1);

    // A fixed centre mass that is alive still serves.
    int fixed_centre = add_mass(w, 500, 100).fixed();
    w.params.center_id = fixed_centre;
    accumulate_accel(w);
    EXPECT_EQ(w.params.center_id, fixed_centre);
    EXPECT_NEAR(w.masses[probe].ax, 10.0, 1e-12);
    EXPECT_NEAR(w.masses[probe].ay, 0.0, 1e-12);
}

TEST_F(Forces, OddDrawingWidthGivesAHalfPixelCentre)
{
    w.draw_wid = 643;
    force_on(w, FR_CENTER, 10.0, 0.0);
    int probe = add_mass(w, 321.5, 100);
    accumulate_accel(w);
    EXPECT_EQ(w.masses[probe].ax, 0.0);
    EXPECT_NEAR(w.masses[probe].ay, 10.0, 1e-12);
}

TEST_F(Forces, CentreOfMassAttraction)
{
    // Masses 1 at (100, 100) and 3 at (200, 100), velocities (4, 0) and
    // (0, -4): M = 4, centre of mass (175, 100), momentum per mass (1, -3),
    // centre point (321, 275), K = 5, D = 2:
    // cmx = -((175 - 321)·5 + 1·2) / 4 = 182, cmy = -((100 - 275)·5 - 3·2) / 4 = 220.25.
    force_on(w, FR_CMASS, 5.0, 2.0);
    int a = add_mass(w, 100, 100).vel(4, 0);
    int b = add_mass(w, 200, 100).vel(0, -4).weight(3.0);
    int fixed = add_mass(w, 600, 500).weight(50.0).fixed();  // not counted
    (void)fixed;
    accumulate_accel(w);
    for (int i : {a, b}) {
        EXPECT_DOUBLE_EQ(w.masses[i].ax, 182.0);
        EXPECT_DOUBLE_EQ(w.masses[i].ay, 220.25);
    }

    // The centre mass is the centre point, is left out of the sums and gets
    // no share of the term.
    w.params.center_id = b;
    accumulate_accel(w);
    // Only mass a counts: M = 1, cm (100, 100), momentum (4, 0), centre
    // (200, 100): cmx = -((100 - 200)·5 + 4·2) = 492, cmy = 0.
    EXPECT_DOUBLE_EQ(w.masses[a].ax, 492.0);
    EXPECT_DOUBLE_EQ(w.masses[a].ay, 0.0);
    EXPECT_EQ(w.masses[b].ax, 0.0);
    EXPECT_EQ(w.masses[b].ay, 0.0);
}

TEST_F(Forces, CentreOfMassTermVanishesWhenOnlyTheCentreMassIsFree)
{
    force_on(w, FR_CMASS, 5.0, 2.0);
    int c = add_mass(w, 100, 100).vel(1, 1);
    add_mass(w, 300, 300).fixed();
    w.params.center_id = c;
    accumulate_accel(w);
    EXPECT_EQ(w.masses[c].ax, 0.0);
    EXPECT_EQ(w.masses[c].ay, 0.0);
}

TEST_F(Forces, CentreAttractionByDistance)
{
    // radius 3: rmin = 4.  Distances along +x from the centre (321, 275).
    struct Case {
        double exponent, dist, pull;
    } cases[] = {
        {0, 100, 10},   // outside rmin: K / r^0
        {0, 4, 10},     // exactly at rmin
        {0, 2, 2.5},    // (K / rmin^0)·(r / rmin)^2
        {0, 0, 0},      // on the centre point
        {1, 50, 0.2},   // K / r
        {1, 2, 0.625},  // (10 / 4)·(2 / 4)^2
    };
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_CENTER, 10.0, c.exponent);
        int m = add_mass(cw, 321 + c.dist, 275);
        accumulate_accel(cw);
        EXPECT_NEAR(cw.masses[m].ax, -c.pull, 1e-12) << "E " << c.exponent << " r " << c.dist;
        EXPECT_EQ(cw.masses[m].ay, 0.0);
    }
}

TEST_F(Forces, WallRepulsionFromEachWall)
{
    // Default K = 10000, E = 1; radius 3; each case switches on one wall.
    struct Case {
        char sim_state::*flag;
        double x, y, ax, ay;
    } cases[] = {
        {&sim_state::w_left, 13, 275, 1000, 0},     // rim 10 from the left wall
        {&sim_state::w_left, 3, 275, 10000, 0},     // rim on the wall: d raised to 1
        {&sim_state::w_left, 3.5, 275, 10000, 0},   // d = 0.5 raised to 1
        {&sim_state::w_left, 2.9, 275, 0, 0},       // rim past the wall
        {&sim_state::w_right, 629, 275, -1000, 0},  // (642 - 3) - 629 = 10
        {&sim_state::w_right, 640, 275, 0, 0},
        {&sim_state::w_top, 321, 537, 0, -1000},  // (550 - 3) - 537 = 10
        {&sim_state::w_bottom, 321, 23, 0, 500},  // 23 - 3 = 20
        {&sim_state::w_bottom, 321, 1, 0, 0},
    };
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_WALL, 10000.0, 1.0);
        cw.params.w_left = cw.params.w_right = cw.params.w_top = cw.params.w_bottom = 0;
        cw.params.*c.flag = 1;
        int m = add_mass(cw, c.x, c.y);
        accumulate_accel(cw);
        EXPECT_NEAR(cw.masses[m].ax, c.ax, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(cw.masses[m].ay, c.ay, 1e-9) << c.x << "," << c.y;
    }
}

TEST_F(Forces, WallRepulsionSkipsDistancesThatAreNotNumbers)
{
    force_on(w, FR_WALL, 10000.0, 1.0);
    int m = add_mass(w, std::numeric_limits<double>::quiet_NaN(), 13);
    accumulate_accel(w);
    EXPECT_EQ(w.masses[m].ax, 0.0);  // neither side wall adds anything
    EXPECT_NEAR(w.masses[m].ay, 1000.0 - 10000.0 / 534.0, 1e-9);
}

TEST_F(Forces, StretchedSpringPullsEndsInverselyToTheirMasses)
{
    int a = add_mass(w, 100, 100);
    int b = add_mass(w, 120, 100).weight(2.0);
    add_spring(w, a, b).k(1.0, 0.0).rest(10.0);
    accumulate_accel(w);
    EXPECT_DOUBLE_EQ(w.masses[a].ax, 10.0);
    EXPECT_DOUBLE_EQ(w.masses[b].ax, -5.0);
    EXPECT_EQ(w.masses[a].ay, 0.0);
    EXPECT_EQ(w.masses[b].ay, 0.0);

    // Compressed along a diagonal: length 5 (3-4-5), rest 10, ks 2:
    // force 10 pushing apart, components 6 and 8.
    World w2;
    a = add_mass(w2, 100, 100);
    b = add_mass(w2, 103, 104).weight(4.0);
    add_spring(w2, a, b).k(2.0, 0.0).rest(10.0);
    accumulate_accel(w2);
    EXPECT_DOUBLE_EQ(w2.masses[a].ax, -6.0);
    EXPECT_DOUBLE_EQ(w2.masses[a].ay, -8.0);
    EXPECT_DOUBLE_EQ(w2.masses[b].ax, 1.5);
    EXPECT_DOUBLE_EQ(w2.masses[b].ay, 2.0);
}

// Springs along an axis have one difference exactly zero; every kernel
// gives them their full force.
TEST_F(Forces, AxisAlignedSpringsPullWithEveryKernel)
{
    struct Case {
        const char *name;
        double bx, by;  // b's offset from a; a at (100, 100)
    } cases[] = {{"horizontal", 20, 0},
                 {"vertical", 0, 20},
                 {"horizontal, b first", -20, 0},
                 {"vertical, b below", 0, -20}};
    const spring_kernel kernels[] = {spring_kernel::scalar, spring_kernel::sse2,
                                     spring_kernel::avx2, spring_kernel::avx2x4};
    for (spring_kernel k : kernels) {
        if (phys_set_spring_kernel(k) != k)
            continue;
        for (const Case &c : cases) {
            World cw;
            int a = add_mass(cw, 100, 100);
            int b = add_mass(cw, 100 + c.bx, 100 + c.by).weight(2.0);
            // One to five springs: the vector kernels take springs in
            // groups of two or four, and a short group last.
            for (int n = 1; n <= 5; n++) {
                add_spring(cw, a, b).k(1.0, 0.0).rest(10.0);
                accumulate_accel(cw);
                // Stretched by 10 with ks 1, n times: 10n toward b on a,
                // 5n toward a on b.
                const double ux = c.bx / 20, uy = c.by / 20;
                EXPECT_DOUBLE_EQ(cw.masses[a].ax, 10.0 * n * ux)
                    << c.name << " " << spring_kernel_name(k);
                EXPECT_DOUBLE_EQ(cw.masses[a].ay, 10.0 * n * uy)
                    << c.name << " " << spring_kernel_name(k);
                EXPECT_DOUBLE_EQ(cw.masses[b].ax, -5.0 * n * ux)
                    << c.name << " " << spring_kernel_name(k);
                EXPECT_DOUBLE_EQ(cw.masses[b].ay, -5.0 * n * uy)
                    << c.name << " " << spring_kernel_name(k);
            }
        }
    }
    phys_set_spring_kernel(spring_kernel::best);
}

TEST_F(Forces, SpringDampingActsAlongTheSpringOnly)
{
    // At rest length, so only damping acts: force −kd·(relative velocity
    // along the spring).
    struct Case {
        double vax, vay, ax;
    } cases[] = {
        {2, 0, -3.0},  // approaching along the spring: kd 1.5 · 2
        {0, 7, 0.0},   // perpendicular: not damped
        {-1, 5, 1.5},
    };
    for (const Case &c : cases) {
        World cw;
        int a = add_mass(cw, 110, 100).vel(c.vax, c.vay);
        int b = add_mass(cw, 100, 100).fixed();
        add_spring(cw, a, b).k(3.0, 1.5).rest(10.0);
        accumulate_accel(cw);
        EXPECT_DOUBLE_EQ(cw.masses[a].ax, c.ax);
        EXPECT_EQ(cw.masses[a].ay, 0.0);
    }
}

TEST_F(Forces, CoincidentEndsAndUndampedSpringsIgnoreVelocity)
{
    int a = add_mass(w, 100, 100).vel(5, 5);
    int b = add_mass(w, 100, 100).vel(-5, 2);
    add_spring(w, a, b).k(10.0, 3.0).rest(20.0);
    accumulate_accel(w);
    EXPECT_EQ(w.masses[a].ax, 0.0);
    EXPECT_EQ(w.masses[a].ay, 0.0);
    EXPECT_EQ(w.masses[b].ax, 0.0);

    // kd = 0: the same geometry gives the same acceleration at any velocity.
    World w2;
    a = add_mass(w2, 100, 100);
    b = add_mass(w2, 130, 140);
    add_spring(w2, a, b).k(2.0, 0.0).rest(20.0);
    accumulate_accel(w2);
    double ax0 = w2.masses[a].ax, ay0 = w2.masses[a].ay;
    w2.masses[a].vx = 40;
    w2.masses[b].vy = -13;
    accumulate_accel(w2);
    EXPECT_EQ(w2.masses[a].ax, ax0);
    EXPECT_EQ(w2.masses[a].ay, ay0);
}

TEST_F(Forces, DeadSpringsExertNothing)
{
    int a = add_mass(w, 100, 100);
    int b = add_mass(w, 150, 100);
    int s = add_spring(w, a, b).k(5.0, 0.0).rest(10.0);
    delete_spring(w, s);
    accumulate_accel(w);
    EXPECT_EQ(w.masses[a].ax, 0.0);
    EXPECT_EQ(w.masses[b].ax, 0.0);
}

// --- integration --------------------------------------------------------

TEST_F(Integration, FreeFallAfterOneStep)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    w.params.cur_dt = 0.025;
    int m = add_mass(w, 100, 300).vel(3, 2);
    animate_obj(w);
    const double dt = 0.025;
    EXPECT_NEAR(w.masses[m].x, 100 + 3 * dt, 1e-12);
    EXPECT_NEAR(w.masses[m].y, 300 + 2 * dt - 10 * dt * dt / 2, 1e-12);
    EXPECT_NEAR(w.masses[m].vx, 3.0, 1e-12);
    EXPECT_NEAR(w.masses[m].vy, 2 - 10 * dt, 1e-12);
    EXPECT_EQ(w.last_dt, dt);
}

// Runs `steps` fixed steps and returns the displacement from rest length of
// a mass on a spring to a fixed anchor, sampled after every step.
static std::vector<double> oscillate(World &w, double ks, double kd, double m, double amp,
                                     double dt, int steps)
{
    const double rest = 50.0;
    int anchor = add_mass(w, 200, 275).fixed();
    int bob = add_mass(w, 200 + rest + amp, 275).weight(m);
    add_spring(w, bob, anchor).k(ks, kd).rest(rest);
    w.params.cur_dt = dt;
    std::vector<double> out;
    for (int i = 0; i < steps; i++) {
        animate_obj(w);
        out.push_back(w.masses[bob].x - 200 - rest);
        EXPECT_EQ(w.masses[bob].y, 275.0);
    }
    return out;
}

TEST_F(Integration, UndampedSpringPeriod)
{
    // ks 4, mass 1: omega 2, period pi.
    const double dt = 0.001;
    std::vector<double> d = oscillate(w, 4.0, 0.0, 1.0, 10.0, dt, 8000);
    std::vector<double> crossings;  // downward zero crossings, interpolated
    for (size_t i = 1; i < d.size(); i++)
        if (d[i - 1] > 0 && d[i] <= 0)
            crossings.push_back(i * dt + dt * d[i - 1] / (d[i - 1] - d[i]));
    ASSERT_GE(crossings.size(), 2u);
    for (size_t i = 1; i < crossings.size(); i++)
        EXPECT_NEAR(crossings[i] - crossings[i - 1], PI, 1e-5);
    double peak = 0;
    for (double v : d)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 10.0, 1e-6);  // no energy gained or lost
}

TEST_F(Integration, DampedSpringDecaysLikeTheClosedForm)
{
    // m x'' = -k x - c x', from rest at x = A:
    // x(t) = A e^(-g t) (cos(omega t) + (g / omega) sin(omega t)), g = c / 2m,
    // omega² = k/m - g².
    const double k = 4.0, c = 0.4, m = 1.0, A = 10.0, dt = 0.001;
    std::vector<double> d = oscillate(w, k, c, m, A, dt, 10000);
    const double g = c / (2 * m), omega = std::sqrt(k / m - g * g);
    for (int n = 500; n <= 10000; n += 500) {
        double t = n * dt;
        double expect =
            A * std::exp(-g * t) * (std::cos(omega * t) + (g / omega) * std::sin(omega * t));
        EXPECT_NEAR(d[n - 1], expect, 1e-7) << "t = " << t;
    }
}

TEST_F(Integration, TestModeStoresTheResultApartAndLeavesTheThirdStage)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    int a = add_mass(w, 100, 300).vel(3, 2);
    int b = add_mass(w, 140, 330).vel(-1, 0);
    add_spring(w, a, b).k(2.0, 0.5).rest(30.0);
    const int n = w.num_mass;
    std::vector<mass> start = qmtest::copy_masses(w, n);

    runge_kutta(w, 0.05, false);
    std::vector<mass> plain = qmtest::copy_masses(w, n);

    qmtest::put_masses(w, start);
    runge_kutta(w, 0.05, true);
    for (int i : {a, b}) {
        const_mass_ref p = w.masses[i];
        double t[4];
        ASSERT_TRUE(runge_kutta_test_result(w, i, t));
        EXPECT_EQ(t[0], plain[i].x);
        EXPECT_EQ(t[1], plain[i].y);
        EXPECT_EQ(t[2], plain[i].vx);
        EXPECT_EQ(t[3], plain[i].vy);
        // The records hold the third stage's trial state (the trajectory
        // test holds it to the reference's bits), not the result.
        EXPECT_NE(p.x, plain[i].x);
        EXPECT_NE(p.x, start[i].x);
    }
    double t[4];
    EXPECT_FALSE(runge_kutta_test_result(w, w.num_mass, t));
    EXPECT_FALSE(runge_kutta_test_result(w, -1, t));
}

TEST_F(Integration, NoFreeMassesMeansNothingMoves)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    int a = add_mass(w, 100, 300).vel(3, 2).fixed();
    int b = add_mass(w, 140, 330).vel(-1, 0).fixed();
    add_spring(w, a, b).k(2.0, 0.5).rest(30.0);
    animate_obj(w);
    EXPECT_EQ(w.masses[a].x, 100.0);
    EXPECT_EQ(w.masses[a].vx, 3.0);
    EXPECT_EQ(w.masses[b].y, 330.0);
}

// --- walls --------------------------------------------------------------

TEST_F(Walls, CrossingBounceWithElasticityOneAndZero)
{
    // Radius 5, no forces, dt 0.025: moving 10 px per unit the rim crosses
    // each wall from 0.1 px away.
    struct Case {
        char sim_state::*flag;
        double x, y, vx, vy, elastic;
        double ex, ey, evx, evy;
    } cases[] = {
        {&sim_state::w_bottom, 300, 5.1, 2, -10, 1, 300.05, 5, 2, 10},
        {&sim_state::w_bottom, 300, 5.1, 2, -10, 0, 300.05, 5, 0, 0},
        {&sim_state::w_top, 300, 544.9, 2, 10, 1, 300.05, 545, 2, -10},
        {&sim_state::w_left, 5.1, 300, -10, 2, 1, 5, 300.05, 10, 2},
        {&sim_state::w_right, 636.9, 300, 10, 2, 1, 637, 300.05, -10, 2},
        {&sim_state::w_right, 636.9, 300, 10, 2, 0, 637, 300.05, 0, 0},
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.w_left = cw.params.w_right = cw.params.w_top = cw.params.w_bottom = 0;
        cw.params.*c.flag = 1;
        int m = add_mass(cw, c.x, c.y).vel(c.vx, c.vy).radius(5).elastic(c.elastic);
        animate_obj(cw);
        EXPECT_NEAR(cw.masses[m].x, c.ex, 1e-12);
        EXPECT_NEAR(cw.masses[m].y, c.ey, 1e-12);
        EXPECT_EQ(cw.masses[m].vx, c.evx);
        EXPECT_EQ(cw.masses[m].vy, c.evy);
    }
}

// A mass of radius 5 falling at 10 keeps its speed through one step of
// 0.025 when the floor cannot bounce it.
struct UnbouncedCase {
    const char *name;
    bool floor_on;
    double y, ey;
};

class UnbouncedFall : public PhysTest, public ::testing::WithParamInterface<UnbouncedCase> {};

TEST_P(UnbouncedFall, KeepsItsSpeed)
{
    const UnbouncedCase &c = GetParam();
    w.params.w_bottom = c.floor_on;
    int m = add_mass(w, 300, c.y).vel(0, -10).radius(5);
    animate_obj(w);
    EXPECT_NEAR(w.masses[m].y, c.ey, 1e-12);
    EXPECT_EQ(w.masses[m].vy, -10.0);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, UnbouncedFall,
    ::testing::Values(UnbouncedCase{"WallSwitchedOffLetsTheMassThrough", false, 5.1, 4.85},
                      UnbouncedCase{"MassBelowTheFloorIsNotBounced", true, 4, 3.75}),
    [](const auto &c) { return std::string(c.param.name); });

TEST_F(Walls, StickinessTakesFromTheReboundAndCanStopIt)
{
    // Rebound speed 10 after the bounce; stickiness / mass is subtracted.
    struct Case {
        double stick, m, evy, evx;
    } cases[] = {
        {4, 1, 6, 2},   // 10 - 4
        {4, 2, 8, 2},   // 10 - 4/2
        {15, 1, 0, 0},  // more than the rebound: stops dead
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.cur_stick = c.stick;
        int m = add_mass(cw, 300, 5.1).vel(2, -10).weight(c.m).radius(5);
        animate_obj(cw);
        EXPECT_EQ(cw.masses[m].y, 5.0);
        EXPECT_DOUBLE_EQ(cw.masses[m].vy, c.evy) << "stick " << c.stick;
        EXPECT_EQ(cw.masses[m].vx, c.evx) << "stick " << c.stick;
    }
}

TEST_F(Walls, MassAtRestOnTheFloorSticks)
{
    // Gravity 10 gives |vy| = 0.25 after one step of 0.025; it sticks when
    // that is below dt·stick / mass.
    struct Case {
        double stick, m;
        bool sticks;
    } cases[] = {
        {20, 1, true},                                 // stick / m = 20 > g
        {11, 1, true}, {40, 2, true}, {20, 4, false},  // stick / m = 5 < g
        {0, 1, false},
    };
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, 10.0, 0.0);
        cw.params.cur_stick = c.stick;
        int m = add_mass(cw, 300, 5).weight(c.m).radius(5);
        animate_obj(cw);
        if (c.sticks) {
            EXPECT_EQ(cw.masses[m].x, 300.0);
            EXPECT_EQ(cw.masses[m].y, 5.0);
            EXPECT_EQ(cw.masses[m].vx, 0.0);
            EXPECT_EQ(cw.masses[m].vy, 0.0);
        } else {
            // It falls through the integration, is put back on the floor
            // and bounces with 0.25, less the stickiness.
            EXPECT_EQ(cw.masses[m].y, 5.0);
            double rebound = 0.25 - c.stick / c.m;
            EXPECT_NEAR(cw.masses[m].vy, rebound > 0 ? rebound : 0.0, 1e-12)
                << "stick " << c.stick << " m " << c.m;
        }
    }
}

// A mass at rest against a wall with no stickiness is not held there: it
// moves off along the wall under gravity, step after step.
TEST_F(Walls, RestingWithoutStickinessMovesAlongTheWall)
{
    struct Case {
        const char *name;
        double x, y, dir;  // gravity direction
        double along_x, along_y;
    } cases[] = {
        {"left wall, gravity down", 5, 300, 0, 0, -1},
        {"right wall, gravity down", 637, 300, 0, 0, -1},
        {"floor, gravity right", 300, 5, 90, 1, 0},
        {"ceiling, gravity left", 300, 545, -90, -1, 0},
    };
    const double dt = 0.025;
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, 10.0, c.dir);
        cw.params.cur_stick = 0.0;
        cw.params.cur_dt = dt;
        int m = add_mass(cw, c.x, c.y).radius(5).elastic(0.0);
        for (int s = 1; s <= 3; s++) {
            animate_obj(cw);
            // Free fall along the wall: 10·t²/2 covered, speed 10·t.
            const double t = s * dt;
            EXPECT_NEAR(cw.masses[m].x, c.x + c.along_x * 5 * t * t, 1e-9)
                << c.name << " step " << s;
            EXPECT_NEAR(cw.masses[m].y, c.y + c.along_y * 5 * t * t, 1e-9)
                << c.name << " step " << s;
            EXPECT_NEAR(c.along_x ? cw.masses[m].vx : cw.masses[m].vy,
                        10 * t * (c.along_x + c.along_y), 1e-9)
                << c.name << " step " << s;
        }
    }
}

// Touching a wall while moving along it is not resting, however sticky the
// wall: only a mass with both velocity components zero is held.
TEST_F(Walls, SlidingAlongAWallIsNotHeld)
{
    struct Case {
        const char *name;
        double x, y, vx, vy;
    } cases[] = {
        {"left wall", 5, 300, 0, -4},
        {"right wall", 637, 300, 0, 4},
        {"floor", 300, 5, 4, 0},
        {"ceiling", 300, 545, -4, 0},
    };
    const double dt = 0.025;
    for (const Case &c : cases) {
        World cw;
        cw.params.cur_stick = 1000.0;
        cw.params.cur_dt = dt;
        int m = add_mass(cw, c.x, c.y).vel(c.vx, c.vy).radius(5);
        animate_obj(cw);
        EXPECT_NEAR(cw.masses[m].x, c.x + c.vx * dt, 1e-12) << c.name;
        EXPECT_NEAR(cw.masses[m].y, c.y + c.vy * dt, 1e-12) << c.name;
        EXPECT_EQ(cw.masses[m].vx, c.vx) << c.name;
        EXPECT_EQ(cw.masses[m].vy, c.vy) << c.name;
    }
}

// A rim exactly on the wall at the start of a step counts as on the inside:
// moving out, it crosses and bounces.
TEST_F(Walls, StartingExactlyOnTheWallMovingOutBounces)
{
    struct Case {
        const char *name;
        double x, y, vx, vy;
        double ex, ey, evx, evy;
    } cases[] = {
        {"left", 5, 300, -10, 2, 5, 300.05, 10, 2},
        {"right", 637, 300, 10, 2, 637, 300.05, -10, 2},
        {"floor", 300, 5, 2, -10, 300.05, 5, 2, 10},
        {"ceiling", 300, 545, 2, 10, 300.05, 545, 2, -10},
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.cur_stick = 0.0;
        cw.params.cur_dt = 0.025;
        int m = add_mass(cw, c.x, c.y).vel(c.vx, c.vy).radius(5).elastic(1.0);
        animate_obj(cw);
        EXPECT_NEAR(cw.masses[m].x, c.ex, 1e-12) << c.name;
        EXPECT_NEAR(cw.masses[m].y, c.ey, 1e-12) << c.name;
        EXPECT_EQ(cw.masses[m].vx, c.evx) << c.name;
        EXPECT_EQ(cw.masses[m].vy, c.evy) << c.name;
    }
}

TEST_F(Walls, RestingContactUsesTheFirstTouchedWallInOrder)
{
    // In the bottom-left corner the left wall is found first.  Its normal
    // is x, where nothing moves, so the mass sticks, although its fall
    // exceeds the threshold that the floor would apply (0.25 > 0.0025).
    force_on(w, FR_GRAV, 10.0, 0.0);
    w.params.cur_stick = 0.1;
    int m = add_mass(w, 5, 5).radius(5);
    animate_obj(w);
    EXPECT_EQ(w.masses[m].y, 5.0);
    EXPECT_EQ(w.masses[m].vy, 0.0);

    // Without the left wall the floor decides: it bounces with 0.25 - 0.1.
    World w2;
    force_on(w2, FR_GRAV, 10.0, 0.0);
    w2.params.cur_stick = 0.1;
    w2.params.w_left = 0;
    m = add_mass(w2, 5, 5).radius(5);
    animate_obj(w2);
    EXPECT_EQ(w2.masses[m].y, 5.0);
    EXPECT_NEAR(w2.masses[m].vy, 0.15, 1e-12);
}

// A mass at rest against a sticky wall, pushed by gravity both into the
// wall and along it, is held only when its speed along the wall's normal
// after the step stays below dt·stickiness / mass; the speed along the wall
// does not count.  Mass 2, stickiness 10, dt 0.025: the threshold is 0.125,
// and an acceleration of a gives a speed of 0.025·a, so 2 is held and 8 is
// not.  Held, the mass stays exactly where it was; not held, it crosses the
// wall, is put back on it and has moved along it.
TEST_F(Walls, RestingContactWeighsTheSpeedAlongTheNormalOnly)
{
    struct Case {
        const char *name;
        char sim_state::*wall;
        double x, y;
        double nx, ny;  // the direction into the wall
        double normal, along;
        bool held;
    } cases[] = {
        {"left, pressed lightly, pulled hard along", &sim_state::w_left, 5, 300, -1, 0, 2, 8, true},
        {"left, pressed hard, pulled lightly along", &sim_state::w_left, 5, 300, -1, 0, 8, 2,
         false},
        {"right, pressed lightly, pulled hard along", &sim_state::w_right, 637, 300, 1, 0, 2, 8,
         true},
        {"right, pressed hard, pulled lightly along", &sim_state::w_right, 637, 300, 1, 0, 8, 2,
         false},
        {"floor, pressed lightly, pulled hard along", &sim_state::w_bottom, 300, 5, 0, -1, 2, 8,
         true},
        {"floor, pressed hard, pulled lightly along", &sim_state::w_bottom, 300, 5, 0, -1, 8, 2,
         false},
        {"ceiling, pressed lightly, pulled hard along", &sim_state::w_top, 300, 545, 0, 1, 2, 8,
         true},
        {"ceiling, pressed hard, pulled lightly along", &sim_state::w_top, 300, 545, 0, 1, 8, 2,
         false},
    };
    const double dt = 0.025;
    for (const Case &c : cases) {
        World cw;
        cw.params.w_left = cw.params.w_right = cw.params.w_top = cw.params.w_bottom = 0;
        cw.params.*c.wall = 1;
        // The along direction is the normal turned a quarter: (-ny, nx).
        const double ax = c.nx * c.normal - c.ny * c.along;
        const double ay = c.ny * c.normal + c.nx * c.along;
        force_on(cw, FR_GRAV, std::hypot(ax, ay), std::atan2(ax, -ay) * 180.0 / PI);
        cw.params.cur_stick = 10.0;
        cw.params.cur_dt = dt;
        int m = add_mass(cw, c.x, c.y).weight(2.0).radius(5).elastic(0.5);
        animate_obj(cw);
        if (c.held) {
            EXPECT_EQ(cw.masses[m].x, c.x) << c.name;
            EXPECT_EQ(cw.masses[m].y, c.y) << c.name;
            EXPECT_EQ(cw.masses[m].vx, 0.0) << c.name;
            EXPECT_EQ(cw.masses[m].vy, 0.0) << c.name;
        } else {
            // On the wall across the normal, and half a·t² further along.
            const double slid = c.along * dt * dt / 2;
            EXPECT_NEAR(cw.masses[m].x, c.x - c.ny * slid, 1e-9) << c.name;
            EXPECT_NEAR(cw.masses[m].y, c.y + c.nx * slid, 1e-9) << c.name;
        }
    }
}

// --- removal ------------------------------------------------------------

TEST_F(Removal, NonFiniteMassGoesWithItsSprings)
{
    int bad = add_mass(w, 100, 100).vel(std::numeric_limits<double>::infinity(), 0);
    // Its neighbours are fixed: a free one would catch the infinity through
    // the spring and go too.
    int good = add_mass(w, 200, 100).fixed();
    int other = add_mass(w, 200, 200).fixed();
    int bystander = add_mass(w, 400, 400).vel(1, 1);
    int s1 = add_spring(w, bad, good).k(1.0, 0.0).rest(100.0);
    int s2 = add_spring(w, other, bad).k(1.0, 0.0).rest(100.0);
    int s3 = add_spring(w, good, other).k(1.0, 0.0).rest(100.0);
    w.params.center_id = bad;
    animate_obj(w);
    EXPECT_EQ(w.masses[bad].status & S_ALIVE, 0);
    EXPECT_EQ(w.springs[s1].status & S_ALIVE, 0);
    EXPECT_EQ(w.springs[s2].status & S_ALIVE, 0);
    EXPECT_NE(w.springs[s3].status & S_ALIVE, 0);
    EXPECT_EQ(w.params.center_id, -1);
    EXPECT_NE(w.masses[good].status & S_ALIVE, 0);
    EXPECT_EQ(w.masses[good].num_pars, 1);
    EXPECT_EQ(w.masses[good].pars[0], s3);
    EXPECT_NE(w.masses[bystander].status & S_ALIVE, 0);
    EXPECT_EQ(w.num_mass, 5);  // the slot stays
}

// Thrown at 1e303 pixels per second under the centre's pull at full
// magnitude (exponent 0, so the pull does not fade with distance), a mass
// is so far away at the step's last stage that its distance to the centre
// overflows: the acceleration along its motion is no longer a number,
// while its position, reached through the earlier stages, still is.  That
// alone removes it, along either axis.
TEST_F(Removal, AMassWhoseAccelerationAloneIsNoLongerFiniteGoes)
{
    struct Case {
        const char *name;
        double vx, vy;
    } cases[] = {
        {"vertical", 0, 1e303},
        {"horizontal", 1e303, 0},
    };
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_CENTER, 1e7, 0.0);
        int m = add_mass(cw, 300, 200).vel(c.vx, c.vy);
        int bystander = add_mass(cw, 100, 100);
        animate_obj(cw);
        EXPECT_EQ(cw.masses[m].status & S_ALIVE, 0) << c.name;
        EXPECT_NE(cw.masses[bystander].status & S_ALIVE, 0) << c.name;
    }
}

TEST_F(Removal, ZeroMassOnAStretchedSpringIsRemoved)
{
    int weightless = add_mass(w, 100, 100).weight(0.0);
    int anchor = add_mass(w, 200, 100).fixed();
    add_spring(w, weightless, anchor).k(1.0, 0.0).rest(10.0);
    animate_obj(w);
    EXPECT_EQ(w.masses[weightless].status & S_ALIVE, 0);
    EXPECT_NE(w.masses[anchor].status & S_ALIVE, 0);
}

// --- adaptive step ------------------------------------------------------

TEST_F(Adaptive, FloorErrorGrowsTheStepByTheKnownFactor)
{
    w.params.adaptive_step = 1;
    int a = add_mass(w, 100, 100).fixed();
    int b = add_mass(w, 200, 100).fixed();
    add_spring(w, a, b).k(1.0, 1.0).rest(50.0);
    const double factor = 0.9 * std::pow(1e5, 1.0 / 8.0);
    EXPECT_NEAR(factor, 3.795, 5e-4);

    w.params.cur_dt = 0.025;
    animate_obj(w);
    EXPECT_EQ(w.last_dt, 0.025);
    EXPECT_NEAR(w.params.cur_dt / 0.025, factor, 1e-12);

    // The limit applies at the start of a call, not to the proposal.
    w.params.cur_dt = 2.0;
    animate_obj(w);
    EXPECT_EQ(w.last_dt, 0.5);
    EXPECT_NEAR(w.params.cur_dt, 0.5 * factor, 1e-12);
    EXPECT_GT(w.params.cur_dt, 0.5);

    w.params.cur_dt = 0.00001;
    animate_obj(w);
    EXPECT_EQ(w.last_dt, 0.0001);
}

TEST_F(Adaptive, RatioOfExactlyOneIsARejection)
{
    w.params.adaptive_step = 1;
    int a = add_mass(w, 100, 100).fixed();
    int b = add_mass(w, 200, 100).fixed();
    add_spring(w, a, b).k(1.0, 1.0).rest(50.0);

    // err is the floor 1e-05, so cur_prec 1e-05 gives ratio 1: rejected
    // (times 0.9) again and again until the step is at its floor, where it
    // is accepted unchanged.
    w.params.cur_prec = 1e-05;
    w.params.cur_dt = 0.025;
    animate_obj(w);
    EXPECT_EQ(w.params.cur_dt, 0.0001);
    EXPECT_EQ(w.last_dt, 0.0001);

    // A ratio just below 1 is accepted at once, shrinking by about 0.9.
    w.params.cur_prec = std::nextafter(1e-05, 1.0);
    w.params.cur_dt = 0.025;
    animate_obj(w);
    EXPECT_EQ(w.last_dt, 0.025);
    EXPECT_NEAR(w.params.cur_dt, 0.025 * 0.9, 1e-15);
}

TEST_F(Adaptive, WithoutLiveSpringsItIsAPlainStepOf0025)
{
    w.params.adaptive_step = 1;
    w.params.cur_dt = 0.3;
    force_on(w, FR_GRAV, 10.0, 0.0);
    int m = add_mass(w, 100, 300).vel(3, 2);
    int s = add_spring(w, m, add_mass(w, 200, 300).fixed()).k(1.0, 0.0).rest(10.0);
    delete_spring(w, s);
    animate_obj(w);
    EXPECT_EQ(w.params.cur_dt, 0.025);
    EXPECT_EQ(w.last_dt, 0.025);
    EXPECT_NEAR(w.masses[m].y, 300 + 2 * 0.025 - 5 * 0.025 * 0.025, 1e-12);
}

TEST_F(Adaptive, KeepsTheSingleFullStepOfTheAcceptedLength)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    int a = add_mass(w, 100, 300).vel(3, 2);
    int b = add_mass(w, 140, 330).vel(-1, 0).weight(2.0);
    add_spring(w, a, b).k(20.0, 0.5).rest(30.0);
    const int n = w.num_mass;
    std::vector<mass> start = qmtest::copy_masses(w, n);

    w.params.adaptive_step = 1;
    w.params.cur_dt = 0.4;
    w.params.cur_prec = 0.001;  // forces some rejections first
    animate_obj(w);
    const double taken = w.last_dt;
    EXPECT_LT(taken, 0.4);
    std::vector<mass> adaptive = qmtest::copy_masses(w, n);

    qmtest::put_masses(w, start);
    runge_kutta(w, taken, false);
    for (int i : {a, b}) {
        EXPECT_EQ(adaptive[i].x, w.masses[i].x);
        EXPECT_EQ(adaptive[i].y, w.masses[i].y);
        EXPECT_EQ(adaptive[i].vx, w.masses[i].vx);
        EXPECT_EQ(adaptive[i].vy, w.masses[i].vy);
    }
}

// With no free mass the error is its floor 1e-05, so the ratio is known:
// each rejection multiplies the step by 0.9·ratio^(-1/4), and the count of
// force evaluations (twelve per attempt) tells how many attempts it took
// to fall to the floor of 0.0001, where the step is taken as it is.
TEST_F(Adaptive, ARejectionShrinksTheStepByTheFourthRootOfTheRatio)
{
    struct Case {
        double prec;
        int attempts;
    } cases[] = {
        // ratio 1e4, factor 0.09: 0.025, 0.00225, 0.0002025, then below the
        // floor; the fourth attempt, at the floor, is kept.
        {1e-9, 4},
        // ratio 4, factor 0.9/√2 ≈ 0.6364: thirteen rejections take 0.025
        // below 0.0001 (twelve leave 0.00011).
        {2.5e-6, 14},
        // ratio 1.25, factor ≈ 0.8511: 35 rejections (34 leave 0.000104).
        {8e-6, 36},
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.adaptive_step = 1;
        int a = add_mass(cw, 100, 100).fixed();
        int b = add_mass(cw, 200, 100).fixed();
        add_spring(cw, a, b).k(1.0, 1.0).rest(50.0);
        cw.params.cur_prec = c.prec;
        cw.params.cur_dt = 0.025;
        const unsigned long before = cw.accel_evaluations;
        animate_obj(cw);
        EXPECT_EQ(cw.accel_evaluations - before, 12ul * c.attempts) << "precision " << c.prec;
        EXPECT_EQ(cw.last_dt, 0.0001) << "precision " << c.prec;
        EXPECT_EQ(cw.params.cur_dt, 0.0001) << "precision " << c.prec;
    }
}

// A proposal that is not a finite number becomes the nearest usable step:
// not a number (a negative precision) the shortest, infinite (an infinite
// precision) the longest.
TEST_F(Adaptive, AProposalThatIsNotFiniteFallsBackToALimit)
{
    struct Case {
        double prec, dt;
    } cases[] = {
        {-1.0, 0.0001},
        {-0.0, 0.0001},
        {std::numeric_limits<double>::infinity(), 0.5},
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.adaptive_step = 1;
        int a = add_mass(cw, 100, 100).fixed();
        int b = add_mass(cw, 200, 100).fixed();
        add_spring(cw, a, b).k(1.0, 1.0).rest(50.0);
        cw.params.cur_prec = c.prec;
        cw.params.cur_dt = 0.025;
        animate_obj(cw);
        EXPECT_EQ(cw.last_dt, 0.025) << "precision " << c.prec;
        EXPECT_EQ(cw.params.cur_dt, c.dt) << "precision " << c.prec;
    }
}

// A step length that is not a number (a hand-edited file, a past fault)
// starts the adaptive step again at its shortest instead of taking every
// mass with it.
TEST_F(Adaptive, AStepLengthThatIsNotANumberStartsAgainAtTheShortest)
{
    w.params.adaptive_step = 1;
    w.params.cur_dt = std::numeric_limits<double>::quiet_NaN();
    int a = add_mass(w, 100, 300).vel(3, 2);
    int b = add_mass(w, 140, 330).vel(-1, 0);
    add_spring(w, a, b).k(2.0, 0.5).rest(30.0);
    animate_obj(w);
    EXPECT_EQ(w.last_dt, 0.0001);
    EXPECT_TRUE(std::isfinite(w.params.cur_dt));
    EXPECT_NE(w.masses[a].status & S_ALIVE, 0);
    EXPECT_NE(w.masses[b].status & S_ALIVE, 0);
    EXPECT_NEAR(w.masses[a].x, 100 + 3 * 0.0001, 1e-6);
}

TEST_F(Adaptive, PrecisionThatIsNotPositiveLeavesAUsableStep)
{
    // A data file can hold a negative precision; the proposal that follows
    // from it is not a number, which would wipe out every mass next call.
    w.params.adaptive_step = 1;
    w.params.cur_prec = -1.0;
    int a = add_mass(w, 100, 300).vel(3, 2);
    int b = add_mass(w, 140, 330).vel(-1, 0);
    add_spring(w, a, b).k(2.0, 0.5).rest(30.0);
    for (int i = 0; i < 3; i++) {
        animate_obj(w);
        EXPECT_TRUE(std::isfinite(w.params.cur_dt));
    }
    EXPECT_NE(w.masses[a].status & S_ALIVE, 0);
    EXPECT_NE(w.masses[b].status & S_ALIVE, 0);
}

}  // namespace
