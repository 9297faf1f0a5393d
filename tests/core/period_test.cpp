// The period the lab finds from a probe's trajectory, against the closed
// forms: an undamped mass on a spring, a damped one and a simple pendulum
// at small amplitude, each run through the run control as a front end runs
// it; and the detector on motions given outright.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builder.h"
#include "core/lab.h"
#include "core/period.h"
#include "core/quivermesh.h"
#include "core/run_control.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

const double PI = 3.141592653589793;

// Gravity of g straight down, and nothing else: no walls, no viscosity.
void only_gravity(World &w, double g, double dt)
{
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    w.params.force_on[FR_GRAV] = 1;
    w.params.cur_grav_val[FR_GRAV] = g;
    w.params.cur_misc_val[FR_GRAV] = 0.0;
    w.params.w_left = w.params.w_right = w.params.w_top = w.params.w_bottom = 0;
    w.params.cur_visc = 0.0;
    w.params.cur_stick = 0.0;
    w.params.adaptive_step = 0;
    w.params.cur_dt = dt;
}

// Runs w for steps steps through the run control.
void run_for(World &w, long steps)
{
    run_set_running(w, true);
    for (long i = 0; i < steps; i++)
        run_step(w);
    run_set_running(w, false);
}

// A mass m hanging on a spring of ks and kd from a fixed mass, let go at
// rest pull pixels below its equilibrium; the probe's slot.
int hanging_mass(World &w, double m, double ks, double kd, double pull)
{
    const double g = 10.0, rest = 100.0;
    int top = add_mass(w, 300, 500).fixed();
    double hang = rest + m * g / ks;
    int bob = add_mass(w, 300, 500 - hang - pull).weight(m);
    add_spring(w, top, bob).k(ks, kd).rest(rest);
    EXPECT_TRUE(lab_add_probe(w, bob));
    return lab_probe_slot(w, bob);
}

TEST(Period, UndampedSpringIsTwoPiRootMOverK)
{
    World w;
    only_gravity(w, 10.0, 0.001);
    const double m = 2.0, k = 5.0;
    int slot = hanging_mass(w, m, k, 0.0, 40.0);
    const double expected = 2 * PI * std::sqrt(m / k);
    run_for(w, static_cast<long>(14 * expected / 0.001));
    period_result r = lab_period(w, slot);
    ASSERT_EQ(r.count, PERIOD_INTERVALS);
    // The lab promises 1e-6 at this step; the integrator and the detector
    // give about 1e-12.
    EXPECT_NEAR(r.mean / expected, 1.0, 1e-9) << r.mean << " against " << expected;
    EXPECT_LT(r.spread, 1e-6 * expected);
}

TEST(Period, DampedSpringIsTwoPiOverTheDampedFrequency)
{
    World w;
    only_gravity(w, 10.0, 0.001);
    const double m = 1.0, k = 4.0, kd = 0.1;
    int slot = hanging_mass(w, m, k, kd, 60.0);
    const double expected = 2 * PI / std::sqrt(k / m - (kd / (2 * m)) * (kd / (2 * m)));
    // The undamped period is 1.2e-4 shorter: the test tells them apart.
    ASSERT_GT(expected - 2 * PI * std::sqrt(m / k), 1e-4 * expected);
    run_for(w, static_cast<long>(12 * expected / 0.001));
    period_result r = lab_period(w, slot);
    ASSERT_EQ(r.count, PERIOD_INTERVALS);
    EXPECT_NEAR(r.mean / expected, 1.0, 1e-9) << r.mean << " against " << expected;
}

TEST(Period, PendulumAtSmallAmplitudeIsTwoPiRootLOverG)
{
    // A bob on a stiff spring from a fixed pivot, let go at 0.05 radians;
    // its length is the spring's under the bob's weight.
    World w;
    const double g = 10.0, rest = 200.0, ks = 20000.0, m = 1.0, angle = 0.05;
    only_gravity(w, g, 0.001);
    int pivot = add_mass(w, 320, 500).fixed();
    double len = rest + m * g * std::cos(angle) / ks;
    int bob = add_mass(w, 320 + len * std::sin(angle), 500 - len * std::cos(angle)).weight(m);
    add_spring(w, pivot, bob).k(ks, 0.0).rest(rest);
    ASSERT_TRUE(lab_add_probe(w, bob));
    const double L = rest + m * g / ks;
    // The small-angle period with the first correction for the amplitude.
    const double expected = 2 * PI * std::sqrt(L / g) * (1 + angle * angle / 16);
    run_for(w, static_cast<long>(6 * expected / 0.001));
    period_result r = lab_period(w, lab_probe_slot(w, bob));
    ASSERT_GE(r.count, 3);
    EXPECT_NEAR(r.mean / expected, 1.0, 2e-6) << r.mean << " against " << expected;
    // The motion is across: the axis is level.
    EXPECT_GT(std::fabs(w.lab->period[0].axis_x()), 0.999);
}

// --- the detector alone ------------------------------------------------

TEST(PeriodDetector, ASineAboutAnOffCentreFindsItsPeriodAtOnceAndExactly)
{
    // x = 7 + 3 sin(2 pi t / 1.7) sampled every 0.01: the crossings are
    // interpolated within the step, the centre found however the run's
    // mean is biased by its start.
    period_detector d;
    const double T = 1.7;
    for (int i = 0; i <= 2000; i++) {
        double t = i * 0.01;
        d.add(7 + 3 * std::sin(2 * PI * t / T + 1.0), 40.0, t);
    }
    period_result r = d.result();
    ASSERT_EQ(r.count, PERIOD_INTERVALS);
    EXPECT_NEAR(r.mean, T, 1e-6 * T);
    EXPECT_NEAR(d.axis_x(), 1.0, 1e-12);
}

TEST(PeriodDetector, ADampedOscillationCrossesAtItsCentre)
{
    // y = 100 + 60 e^(-t/20) sin(2 t): the crossings are the zeros of the
    // sine, where the centre the extremes shrink to is 100; the midpoint of
    // the last two extremes would put them 0.02 later.
    period_detector d;
    const double omega = 2.0, T = PI;
    for (int i = 0; i <= 30000; i++) {
        double t = i * 0.001;
        d.add(5, 100 + 60 * std::exp(-t / 20) * std::sin(omega * t), t);
    }
    ASSERT_GE(d.crossings(), 8);
    double k = std::round(d.last_crossing() / T);
    EXPECT_NEAR(d.last_crossing(), k * T, 1e-7);
    EXPECT_NEAR(d.result().mean, T, 1e-9);
}

TEST(PeriodDetector, TheAxisIsTheOneOfMostMotionAndUpwardIsUp)
{
    // Along a line at 60 degrees: crossings going up the line.
    period_detector d;
    const double T = 2.5;
    double c = std::cos(PI / 3), s = std::sin(PI / 3);
    double first = -1, last_t = 0;
    long long crossings = 0;
    for (int i = 0; i <= 3000; i++) {
        double t = i * 0.005;
        double u = 20 * std::sin(2 * PI * t / T);  // upward through 0 at t = 0, T, 2T...
        d.add(100 + u * c, 200 + u * s, t);
        if (d.crossings() > crossings) {
            crossings = d.crossings();
            if (first < 0)
                first = t;
            last_t = t;
        }
    }
    EXPECT_NEAR(d.axis_x(), c, 1e-9);
    EXPECT_NEAR(d.axis_y(), s, 1e-9);
    EXPECT_NEAR(d.result().mean, T, 1e-6);
    // Each crossing was seen in the step just after a multiple of T.
    EXPECT_NEAR(std::fmod(last_t, T), 0.0, 0.0051);
}

TEST(PeriodDetector, AMassAtRestOrJitteringHasNoPeriod)
{
    period_detector still;
    for (int i = 0; i < 1000; i++)
        still.add(5, 5, i * 0.01);
    EXPECT_EQ(still.result().count, 0);
    EXPECT_EQ(still.crossings(), 0);

    // Rounding-sized wobble is below the motion that counts.
    period_detector wobble;
    for (int i = 0; i < 1000; i++)
        wobble.add(5 + ((i % 2) ? 1e-9 : -1e-9), 5, i * 0.01);
    EXPECT_EQ(wobble.crossings(), 0);
}

TEST(PeriodDetector, NoiseNearTheCentreIsNotACrossing)
{
    // A square-ish wave whose halves have small ripples about zero: only
    // one crossing per period counts.
    period_detector d;
    const double T = 1.0;
    for (int i = 0; i <= 10000; i++) {
        double t = i * 0.001;
        double u = std::sin(2 * PI * t / T);
        double ripple = 0.02 * std::sin(2 * PI * t * 97);
        d.add(u + ripple, 0, t);
    }
    period_result r = d.result();
    ASSERT_GE(r.count, 5);
    EXPECT_NEAR(r.mean, T, 1e-3);
    EXPECT_LE(d.crossings(), 11);
}

TEST(PeriodDetector, ResetForgetsTheCrossings)
{
    period_detector d;
    for (int i = 0; i <= 500; i++)
        d.add(std::sin(i * 0.1), 0, i * 0.1);
    ASSERT_GT(d.result().count, 0);
    d.reset();
    EXPECT_FALSE(d.started());
    EXPECT_EQ(d.result().count, 0);
    EXPECT_EQ(d.crossings(), 0);
}

// --- the text --------------------------------------------------------------

TEST(PeriodText, SixSignificantDigitsAndTheSpreadAtTheSameDecimals)
{
    char buf[96];
    period_result r;
    r.count = 6;
    r.mean = 1.986918;
    r.spread = 0.0000312;
    format_period(buf, sizeof buf, r);
    EXPECT_EQ(std::string(buf), "T = 1.98692 \xc2\xb1 0.00003 (6 periods)");
    format_period(buf, sizeof buf, r, true);
    EXPECT_EQ(std::string(buf), "T = 1.98692 \xb1 0.00003 (6 periods)");
    r.mean = 28.10567;
    r.spread = 0.0012;
    r.count = 1;
    format_period(buf, sizeof buf, r);
    EXPECT_EQ(std::string(buf), "T = 28.1057 \xc2\xb1 0.0012 (1 period)");
    r.mean = 0.0123456;
    r.spread = 0;
    format_period(buf, sizeof buf, r);
    EXPECT_EQ(std::string(buf), "T = 0.0123456 \xc2\xb1 0.0000000 (1 period)");
    format_period(buf, sizeof buf, period_result{});
    EXPECT_EQ(std::string(buf), "T: fewer than two crossings");
}

}  // namespace
