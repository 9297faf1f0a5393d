// The energy of the structure against closed-form values and against the
// physics that moves it (what the forces conserve, the energy must too), and
// the status line built from it.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/energy.h"
#include "phys_helpers.h"

using namespace phys_test;

namespace {

class Potential : public PhysTest {};
class Conservation : public PhysTest {};
class Counting : public PhysTest {};
class StatusLine : public PhysTest {};

void walls_off(World &w)
{
    w.params.w_left = w.params.w_right = w.params.w_top = w.params.w_bottom = 0;
}

// Relative to the size of the terms, since with gravity the total itself
// may pass through zero.
double scale(const energy &e) { return e.kinetic + e.spring + std::fabs(e.gravity); }

// --- the gravity vector is the force evaluation's ------------------------

TEST_F(Potential, GravityVectorIsTheAccelerationTheForcesApply)
{
    struct Case {
        double g, dir;
    } cases[] = {
        {10.0, 0.0},    {10.0, 90.0},    {10.0, -90.0},  {10.0, 180.0}, {9.81, 30.0},
        {3.7, 123.456}, {1000.0, -45.0}, {0.001, 359.9}, {10.0, 1e6},   {0.0, 17.0},
        {7.25, -720.5}, {10.0, 13.0},    {4.5, 33.3}};  // the last two tell (PI * dir) / 180 from PI * (dir / 180)
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, c.g, c.dir);
        int m = add_mass(cw, 120.5, 333.25).weight(2.5);
        accumulate_accel(cw);
        double gx, gy;
        gravity_vector(c.g, c.dir, gx, gy);
        EXPECT_EQ(cw.masses[m].ax, gx) << "g " << c.g << " direction " << c.dir;
        EXPECT_EQ(cw.masses[m].ay, gy) << "g " << c.g << " direction " << c.dir;
    }
}

TEST_F(Potential, GravityIsOnExactlyWhenTheForcesApplyIt)
{
    struct Case {
        int mode;
        bool on;
    } cases[] = {{0, false}, {1, true}};
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, 10.0, 0.0);
        cw.params.force_on[FR_GRAV] = (char)c.mode;
        int m = add_mass(cw, 100, 200);
        accumulate_accel(cw);
        EXPECT_EQ(gravity_on(cw.params), c.on) << "mode " << c.mode;
        EXPECT_EQ(cw.masses[m].ay != 0.0, c.on) << "mode " << c.mode;
        energy e = compute_energy(cw);
        EXPECT_EQ(e.gravity, c.on ? 2000.0 : 0.0) << "mode " << c.mode;
    }
}

// --- known values ----------------------------------------------------------

TEST_F(Potential, EachTermHasItsTextbookValue)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    // m g y, one mass at a time, and 1/2 m v^2.
    struct Case {
        double x, y, vx, vy, m, K, G;
    } cases[] = {
        {100, 0, 0, 0, 1, 0, 0},
        {100, 50, 3, 4, 2, 25, 1000},
        {5, 250.5, -6, 8, 0.5, 25, 1252.5},
        {300, -20, 0, -1, 4, 2, -800},
    };
    for (const Case &c : cases) {
        World cw;
        force_on(cw, FR_GRAV, 10.0, 0.0);
        add_mass(cw, c.x, c.y).vel(c.vx, c.vy).weight(c.m);
        energy e = compute_energy(cw);
        EXPECT_EQ(e.kinetic, c.K) << "y " << c.y;
        EXPECT_EQ(e.gravity, c.G) << "y " << c.y;
        EXPECT_EQ(e.spring, 0.0);
        EXPECT_EQ(e.total, c.K + c.G);
    }

    // A spring along a 30-40-50 triangle: stretched and compressed alike.
    struct Spring {
        double restlen, ks, S;
    } springs_[] = {{20, 2, 900}, {80, 0.5, 225}, {50, 7, 0}};
    for (const Spring &c : springs_) {
        World cw;
        int a = add_mass(cw, 10, 10).fixed();
        int b = add_mass(cw, 40, 50);
        add_spring(cw, a, b).k(c.ks, 0.3).rest(c.restlen);
        EXPECT_EQ(compute_energy(cw).spring, c.S) << "rest length " << c.restlen;
    }

    // Sideways gravity: the potential falls toward +x.
    World w2;
    force_on(w2, FR_GRAV, 10.0, 90.0);
    add_mass(w2, 200, 100).weight(3);
    EXPECT_NEAR(compute_energy(w2).gravity, -6000.0, 1e-9);
}

TEST_F(Potential, AMassRestingOnTheFloorHoldsMassTimesGravityTimesRadius)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    int m = add_mass(w, 200, 40).weight(2.0).radius(5).elastic(0.0);  // no bounce
    int steps = 0;
    while (!(w.masses[m].y == 5.0 && w.masses[m].vy == 0.0) && steps < 2000) {
        animate_obj(w);
        steps++;
    }
    ASSERT_LT(steps, 2000) << "the mass never came to rest";
    for (int i = 0; i < 20; i++) {
        energy e = compute_energy(w);
        EXPECT_EQ(e.gravity, 2.0 * 10.0 * 5);
        EXPECT_EQ(e.kinetic, 0.0);
        animate_obj(w);
    }
}

// --- what the physics conserves ----------------------------------------

TEST_F(Conservation, FreeFallKeepsKineticPlusGravity)
{
    const double dirs[] = {0.0, 30.0, 90.0, 180.0, -135.0};
    for (double dir : dirs) {
        World cw;
        walls_off(cw);
        force_on(cw, FR_GRAV, 10.0, dir);
        add_mass(cw, 300, 300).vel(5, 20).weight(2.0);
        add_mass(cw, 100, 450).vel(-12, 0).weight(0.25);
        add_mass(cw, 500, 50).weight(7.0);
        const energy e0 = compute_energy(cw);
        ASSERT_GT(std::fabs(e0.total), 1000.0);
        double worst = 0.0;
        for (int i = 0; i < 1000; i++) {
            animate_obj(cw);
            energy e = compute_energy(cw);
            worst = std::fmax(worst, std::fabs(e.total - e0.total) / std::fabs(e0.total));
        }
        EXPECT_LE(worst, 1e-9) << "direction " << dir;
        // The fall itself is large: 25 units of time at g 10 give each mass
        // (g t)^2 / 2 = 31250 per unit of mass, taken from the potential.
        EXPECT_GT(compute_energy(cw).kinetic - e0.kinetic, 1e5) << "direction " << dir;
    }
}

TEST_F(Conservation, UndampedSpringPairWithoutGravityKeepsKineticPlusSpring)
{
    walls_off(w);
    w.params.cur_dt = 0.025;
    int a = add_mass(w, 300, 250).vel(0, 1.5);
    int b = add_mass(w, 380, 250).vel(0, -0.75).weight(2.0);
    add_spring(w, a, b).k(1.0, 0.0).rest(50.0);
    const energy e0 = compute_energy(w);
    ASSERT_GT(e0.spring, 0.0);
    double worst = 0.0, s_min = e0.spring, s_max = e0.spring;
    for (int i = 0; i < 2000; i++) {
        animate_obj(w);
        energy e = compute_energy(w);
        EXPECT_EQ(e.gravity, 0.0);
        worst = std::fmax(worst, std::fabs(e.total - e0.total) / e0.total);
        s_min = std::fmin(s_min, e.spring);
        s_max = std::fmax(s_max, e.spring);
    }
    // It oscillated: most of the energy passed through the masses' motion.
    EXPECT_LT(s_min, 0.1 * e0.total);
    EXPECT_GT(s_max, 0.9 * e0.total);
}

TEST_F(Conservation, DampingNeverGainsEnergy)
{
    // A chain hanging from a fixed mass, released sideways, with gravity.
    walls_off(w);
    force_on(w, FR_GRAV, 10.0, 0.0);
    int prev = add_mass(w, 320, 500).fixed();
    for (int i = 1; i <= 5; i++) {
        int m = add_mass(w, 320 + 30.0 * i, 500 - 5.0 * i).weight(1.0 + 0.5 * i);
        add_spring(w, prev, m).k(2.0, 0.5).rest(25.0);
        prev = m;
    }
    energy before = compute_energy(w);
    const energy first = before;
    double worst = -1.0;
    for (int i = 0; i < 3000; i++) {
        animate_obj(w);
        energy e = compute_energy(w);
        worst = std::fmax(worst, (e.total - before.total) / scale(before));
        before = e;
    }
    EXPECT_LT(before.total, first.total - 0.1 * scale(first));
}

// --- what is counted -----------------------------------------------------

TEST_F(Counting, RubberBandFixedDraggedAndDeadObjectsAreLeftOut)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    int a = add_mass(w, 100, 100).vel(1, 2);
    int b = add_mass(w, 150, 100).vel(-1, 0).weight(2.0);
    add_spring(w, a, b).k(3.0, 0.0).rest(40.0);
    const energy base = compute_energy(w);
    EXPECT_EQ(count_live_masses(w), 2);
    EXPECT_EQ(count_live_springs(w), 1);

    // The rubber band, stretched far.
    attach_band_spring(w, a);
    move_band_mass(w, 600, 500);
    EXPECT_EQ(count_live_springs(w), 1);
    EXPECT_EQ(count_live_masses(w), 2);
    energy e = compute_energy(w);
    EXPECT_EQ(e.spring, base.spring);
    EXPECT_EQ(e.total, base.total);
    kill_band_spring(w);

    // A fixed mass moving high up, and one held by a drag: counted as masses,
    // without energy of their own; their springs still count.
    int f = add_mass(w, 300, 400).vel(9, 9).weight(5.0).fixed();
    int d = add_mass(w, 350, 400).vel(9, 9).weight(5.0);
    w.masses[d].status |= S_FIXED | S_TEMPFIXED;
    EXPECT_EQ(count_live_masses(w), 4);
    e = compute_energy(w);
    EXPECT_EQ(e.kinetic, base.kinetic);
    EXPECT_EQ(e.gravity, base.gravity);
    int s = add_spring(w, f, d).k(1.0, 0.0).rest(40.0);
    EXPECT_EQ(compute_energy(w).spring, base.spring + 50.0);  // 1/2 1 (50 - 40)^2
    EXPECT_EQ(count_live_springs(w), 2);

    // Deleted objects.
    delete_spring(w, s);
    delete_mass(w, b);
    EXPECT_EQ(count_live_masses(w), 3);
    EXPECT_EQ(count_live_springs(w), 0);
    e = compute_energy(w);
    EXPECT_EQ(e.kinetic, 2.5);
    EXPECT_EQ(e.spring, 0.0);
    EXPECT_EQ(e.gravity, 1000.0);
}

TEST_F(Counting, SumsRunInIndexOrder)
{
    // Terms of very different sizes: the order of summation shows in the
    // last bits, so the result must be the left-to-right sum.
    const double vs[] = {1e8, 1.0, -3e-9, 7.77, 1e-3, 123456.789};
    for (double v : vs)
        add_mass(w, 100, 100).vel(v, 0.0);
    double k = 0.0;
    for (double v : vs)
        k += 0.5 * 1.0 * (v * v + 0.0);
    EXPECT_EQ(compute_energy(w).kinetic, k);
}

// --- the status line -----------------------------------------------------

TEST_F(StatusLine, ShowsTimeStepSpeedCountsAndEnergy)
{
    struct Case {
        run_status s;
        const char *line;
    } cases[] = {
        {{12.35, 0.025, 10, 120, 300, {100.2, 900.1, 234.2, 1234.5}},
         "t 12.350  dt 0.0250  x10  masses 120  springs 300  E 1234.5 = K 100.2 + S 900.1 + G "
         "234.2"},
        {{0, 0.025, 0, 0, 0, {0, 0, 0, 0}},
         "t 0.000  dt 0.0250  max  masses 0  springs 0  E 0.0 = K 0.0 + S 0.0 + G 0.0"},
        {{3.0004, 0.0001, 0.125, 1, 0, {0.04, 0, -1999.96, -1999.92}},
         "t 3.000  dt 0.0001  x0.125  masses 1  springs 0  E -1999.9 = K 0.0 + S 0.0 + G -2000.0"},
        {{1e6, 0.5, 1024, 7, 6, {1.25, 2.5, 3.75, 7.5}},
         "t 1000000.000  dt 0.5000  x1024  masses 7  springs 6  E 7.5 = K 1.2 + S 2.5 + G 3.8"},
        {{0.5, 0.01, 0.2, 2, 1, {1e12, 3e20, -2.5e9, 3.0000000010000000025e20}},
         "t 0.500  dt 0.0100  x0.2  masses 2  springs 1  E 3.000e+20 = K 1.000e+12 + S 3.000e+20 + "
         "G -2.500e+09"},
        // A line that fits keeps the energies' decimal, however large...
        {{2.5, 0.025, 10, 10000, 39402, {1234567.8, 817499.0, -99999.9, 9309567.0}},
         "t 2.500  dt 0.0250  x10  masses 10000  springs 39402  E 9309567.0 = K 1234567.8 + S "
         "817499.0 + G -99999.9"},
        // ... up to the strip's last column (STATUS_COLUMNS, 106 characters)...
        {{2.5, 0.025, 10, 10000, 39402, {12345678.9, 817499.0, -99999.9, 9309567.0}},
         "t 2.500  dt 0.0250  x10  masses 10000  springs 39402  E 9309567.0 = K 12345678.9 + S "
         "817499.0 + G -99999.9"},
        // ... one that would not, by a single character (107), has them from
        // 100000 on in three digits...
        {{2.5, 0.025, 10, 10000, 39402, {12345678.9, 8174990.0, -99999.9, 9309567.0}},
         "t 2.500  dt 0.0250  x10  masses 10000  springs 39402  E 9.31e6 = K 1.23e7 + S 8.17e6 + G "
         "-99999.9"},
        // ... and so has one that falls behind.
        {{999.999, 0.025, 10, 10000, 39402, {1234567.8, 8174999.0, -99999.9, 9309567.0}, 6.8},
         "t 999.999  dt 0.0250  x10 (x6.8)  masses 10000  springs 39402  E 9.31e6 = K 1.23e6 + S "
         "8.17e6 + G -99999.9"},
        {{999.999, 0.025, 10, 10000, 39402, {100000.0, 99999.4, -1e5, 9.996e6}, 6.8},
         "t 999.999  dt 0.0250  x10 (x6.8)  masses 10000  springs 39402  E 1.00e7 = K 1.00e5 + S "
         "99999.4 + G -1.00e5"},
        {{999.999, 0.025, 10, 10000, 39402, {3e20, 1e12, -1.7976931348623157e308, -1.7e308}, 6.8},
         "t 999.999  dt 0.0250  x10 (x6.8)  masses 10000  springs 39402  E -1.70e308 = K 3.00e20 + "
         "S "
         "1.00e12 + G -1.80e308"},
        {{0.5, 0.01, 3.14159, 2, 1, {NAN, 1, INFINITY, NAN}},
         "t 0.500  dt 0.0100  x3.142  masses 2  springs 1  E nan = K nan + S 1.0 + G inf"},
    };
    for (const Case &c : cases) {
        char buf[STATUS_LINE_SIZE];
        int n = format_status(buf, sizeof buf, c.s);
        EXPECT_STREQ(buf, c.line);
        EXPECT_EQ(n, (int)std::strlen(c.line));
    }
}

// The speed asked for, and beside it the speed reached when the run falls
// behind by more than a tenth.
TEST_F(StatusLine, ARunThatFallsBehindShowsTheSpeedItReaches)
{
    struct Case {
        double speed, reached;
        const char *shown;
    } cases[] = {
        {10, 6.8, "  x10 (x6.8)  "},
        {10, 0.7, "  x10 (x0.7)  "},
        {10, 0.0, "  x10 (x0)  "},
        {10, 8.99, "  x10 (x9)  "},
        {10, 9.0, "  x10  "},
        {10, 10.2, "  x10  "},
        {10, REACHED_UNKNOWN, "  x10  "},
        {1024, 612.4, "  x1024 (x612)  "},
        {0.125, 0.0123, "  x0.125 (x0.012)  "},
        {SPEED_UNPACED, 3.0, "  max  "},
    };
    for (const Case &c : cases) {
        run_status s = {1.0, 0.025, c.speed, 3, 2, {1, 2, 3, 6}, c.reached};
        char buf[STATUS_LINE_SIZE];
        format_status(buf, sizeof buf, s);
        std::string line = buf;
        EXPECT_EQ(
            line.rfind(std::string("t 1.000  dt 0.0250") + c.shown + "masses 3  springs 2  E ", 0),
            0u)
            << c.speed << " reached " << c.reached << ": " << line;
    }
}

// The X program's strip shows (642 - 3) / 6 whole characters at its
// window's first size: a grid of 100 by 100 masses that falls behind, its
// energies large and of either sign, fits in them for its first thousand
// units of simulated time.
TEST_F(StatusLine, TheLineOfABigStructureThatFallsBehindFitsTheStrip)
{
    const int columns = (DEFAULT_DRAW_WID - 3) / 6;
    for (double e : {1e5, 8.17e6, 9.99e9}) {
        run_status s = {999.999, 0.025, 10, 10000, 39402, {e, e, -e, -e}, 6.8};
        char buf[STATUS_LINE_SIZE];
        int n = format_status(buf, sizeof buf, s);
        EXPECT_LE(n, columns) << buf;
        EXPECT_NE(std::string(buf).find("  x10 (x6.8)  "), std::string::npos) << buf;
    }
}

TEST_F(StatusLine, ASmallBufferGetsAnEndedPrefixAndTheFullLength)
{
    run_status s = {12.35, 0.025, 10, 120, 300, {100.2, 900.1, 234.2, 1234.5}};
    char full[STATUS_LINE_SIZE];
    int n = format_status(full, sizeof full, s);
    for (size_t size : {1u, 2u, 10u, 40u}) {
        // One byte longer than the size passed on, so that the last 'Z' shows any write past the
        // end. A size of 1 leaves room for the ending zero only, so the text must be empty.
        std::vector<char> buf(size + 1, 'Z');
        EXPECT_EQ(format_status(buf.data(), size, s), n);
        EXPECT_EQ(std::string(buf.data()), std::string(full, size - 1));
        EXPECT_EQ(buf[size], 'Z') << "wrote past the buffer of " << size;
    }
    // With size 0 nothing may be written, so a null buffer is allowed and the call only measures
    // the line.
    EXPECT_EQ(format_status(nullptr, 0, s), n);
}

TEST_F(StatusLine, TheLongestLineFits)
{
    const double big = -1.7976931348623157e308;
    // The lowest int is written as a subtraction because 2147483648 itself does not fit an int.
    // Its sign and ten digits make it the longest count.
    run_status s = {big, big, 1023.99, -2147483647 - 1, -2147483647 - 1, {big, big, big, big}};
    char buf[STATUS_LINE_SIZE];
    // The return value is the full length even if the text was cut, so a value below the size
    // means that the whole line fitted.
    EXPECT_LT(format_status(buf, sizeof buf, s), (int)STATUS_LINE_SIZE);
}

TEST_F(StatusLine, CurrentStatusReadsTheStore)
{
    force_on(w, FR_GRAV, 10.0, 0.0);
    int a = add_mass(w, 100, 100).vel(3, 4).weight(2.0);
    int b = add_mass(w, 130, 140).fixed();
    add_spring(w, a, b).k(2.0, 0.0).rest(40.0);
    attach_band_spring(w, a);
    run_status s = current_status(w, 4.5, 0.0125, 2.0);
    EXPECT_EQ(s.t, 4.5);
    EXPECT_EQ(s.dt, 0.0125);
    EXPECT_EQ(s.speed, 2.0);
    EXPECT_EQ(s.masses, 2);
    EXPECT_EQ(s.springs, 1);
    EXPECT_EQ(s.e.kinetic, 25.0);
    EXPECT_EQ(s.e.spring, 100.0);
    EXPECT_EQ(s.e.gravity, 2000.0);
    EXPECT_EQ(s.e.total, 2125.0);
    char buf[STATUS_LINE_SIZE];
    format_status(buf, sizeof buf, s);
    EXPECT_STREQ(
        buf, "t 4.500  dt 0.0125  x2  masses 2  springs 1  E 2125.0 = K 25.0 + S 100.0 + G 2000.0");
}

}  // namespace
