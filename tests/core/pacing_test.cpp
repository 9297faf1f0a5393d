// Real-time pacing driven by a clock of the test's own: the loop below does
// what the front end's loop does (ask how long to wait, wait that long in
// whole microseconds, step when nothing is left to wait), with the time a
// step takes chosen by the test.
#include <sys/time.h>

#include <cmath>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include "core/pacing.h"

namespace {

double seconds(const timeval &tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

struct fake_loop {
    pacer p;
    double now = 5000.0;  // wall seconds
    double sim = 0.0;     // simulated time stepped
    int steps = 0;
    int longest_burst = 0;  // most steps in a row without a wait between
    int burst = 0;

    // Runs until the clock passes until, each step of dt taking cost seconds.
    void run_until(double until, double dt, double cost)
    {
        while (now < until)
            pass(dt, cost);
    }

    // One pass of the loop: a wait, or a step.
    void pass(double dt, double cost)
    {
        double wait = pace_wait(p, now);
        if (wait > 0.0) {
            timeval tv;
            pace_timeout(wait, tv);
            now += seconds(tv);
            burst = 0;
            return;
        }
        pace_stepped(p, dt);
        sim += dt;
        steps++;
        now += cost;
        if (++burst > longest_burst)
            longest_burst = burst;
    }
};

// --- the speed keys ------------------------------------------------------

TEST(Speed, PlusDoublesUpTo1024ThenGoesUnpaced)
{
    struct Case {
        double from, to;
    } cases[] = {{10, 20},
                 {0.125, 0.25},
                 {512, 1024},
                 {1024, SPEED_UNPACED},
                 {600, SPEED_UNPACED},
                 {SPEED_UNPACED, SPEED_UNPACED},
                 {0.2, 0.4},
                 {3, 6}};
    for (const Case &c : cases)
        EXPECT_EQ(speed_faster(c.from), c.to) << "from " << c.from;
}

TEST(Speed, MinusHalvesDownToAnEighthAndUnpacedGives1024)
{
    struct Case {
        double from, to;
    } cases[] = {{10, 5},     {0.25, 0.125}, {0.125, 0.125}, {0.2, 0.125}, {SPEED_UNPACED, 1024},
                 {1024, 512}, {3, 1.5}};
    for (const Case &c : cases)
        EXPECT_EQ(speed_slower(c.from), c.to) << "from " << c.from;
}

TEST(Speed, TheWholeLadderBothWays)
{
    // From an eighth, thirteen doublings reach 1024 and the fourteenth
    // leaves the pacing; back down, unpaced gives 1024 and halving stops at
    // an eighth.
    std::vector<double> up, down;
    double s = SPEED_MIN;
    for (int i = 0; i < 15; i++)
        up.push_back(s = speed_faster(s));
    for (int i = 0; i < 15; i++)
        down.push_back(s = speed_slower(s));
    for (int i = 0; i < 13; i++)
        EXPECT_EQ(up[i], std::ldexp(1.0, i - 2)) << "step " << i;
    EXPECT_EQ(up[13], SPEED_UNPACED);
    EXPECT_EQ(up[14], SPEED_UNPACED);
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(down[i], std::ldexp(1.0, 10 - i)) << "step " << i;
    EXPECT_EQ(down[14], SPEED_MIN);
}

// --- the command-line value ------------------------------------------------

TEST(ParseSpeed, AcceptsMaxZeroAndDecimalNumbersInRange)
{
    struct Case {
        const char *text;
        double speed;
    } cases[] = {{"max", SPEED_UNPACED},
                 {"0", SPEED_UNPACED},
                 {"0.0", SPEED_UNPACED},
                 {"000", SPEED_UNPACED},
                 {"0e5", SPEED_UNPACED},
                 {"10", 10},
                 {"0.125", 0.125},
                 {"1024", 1024},
                 {"1e3", 1000},
                 {"2.5", 2.5},
                 {".5", 0.5},
                 {"5.", 5},
                 {"12.5E-1", 1.25},
                 {"1E+1", 10}};
    for (const Case &c : cases) {
        double speed = -7.0;
        EXPECT_TRUE(parse_speed(c.text, speed)) << c.text;
        EXPECT_EQ(speed, c.speed) << c.text;
    }
}

TEST(ParseSpeed, RejectsEverythingElseAndLeavesTheSpeedAlone)
{
    const char *bad[] = {"",    "-1",     "+5",        "0.1",   "0.124", "1025",   "1e4",
                         "abc", "10x",    " 10",       "10 ",   "inf",   "nan",    "0x10",
                         "MAX", "Max",    "1,5",       "e5",    "1e",    "1e+",    ".",
                         "-0",  "1e-400", "0.0000001", "1e400", "max ",  "--speed"};
    for (const char *text : bad) {
        double speed = 42.0;
        EXPECT_FALSE(parse_speed(text, speed)) << "\"" << text << "\"";
        EXPECT_EQ(speed, 42.0) << "\"" << text << "\"";
    }
    double speed = 42.0;
    EXPECT_FALSE(parse_speed(nullptr, speed));
    EXPECT_EQ(speed, 42.0);
}

// --- the wait ------------------------------------------------------------

TEST(Wait, IsTheSimulatedTimeAheadOfTheWallAtTheSpeed)
{
    struct Case {
        double now, start, sim, speed, wait;
    } cases[] = {
        {100.0, 100.0, 0.0, 10, 0.0},       // nothing stepped yet: due now
        {100.0, 100.0, 0.25, 10, 0.025},    // one step of 0.025 ahead at 10
        {100.0, 100.0, 0.025, 0.125, 0.2},  // the slowest speed
        {100.0, 100.0, 0.5, 1024, 0.5 / 1024},
        {100.5, 100.0, 5.0, 10, 0.0},             // exactly due
        {101.0, 100.0, 5.0, 10, 0.0},             // late: no negative waits
        {100.0, 100.0, 1e6, SPEED_UNPACED, 0.0},  // unpaced never waits
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(pace_delay(c.now, c.start, c.sim, c.speed), c.wait)
            << "now " << c.now << " sim " << c.sim << " speed " << c.speed;
    EXPECT_NEAR(pace_delay(100.02, 100.0, 0.25, 10), 0.005, 1e-12);
}

TEST(Wait, TimeOutsRoundUpToWholeMicroseconds)
{
    const double waits[] = {4e-7, 1e-6,      0.0025,    0.025 / 1024, 0.2,
                            1.5,  2.9999999, 2.9999996, 59.75};
    for (double w : waits) {
        timeval tv;
        pace_timeout(w, tv);
        EXPECT_GE(tv.tv_usec, 0) << w;
        EXPECT_LT(tv.tv_usec, 1000000) << w;
        EXPECT_GE(seconds(tv), w) << w;
        EXPECT_LE(seconds(tv) - w, 1.000001e-6) << w;
    }
    struct Case {
        double wait;
        long sec, usec;
    } exact[] = {{0.0, 0, 0},       {-1.0, 0, 0},      {NAN, 0, 0},        {1.5, 1, 500000},
                 {0.25, 0, 250000}, {2.9999999, 3, 0}, {1e30, 1000000, 0}, {INFINITY, 1000000, 0}};
    for (const Case &c : exact) {
        timeval tv;
        pace_timeout(c.wait, tv);
        EXPECT_EQ(tv.tv_sec, c.sec) << c.wait;
        EXPECT_EQ(tv.tv_usec, c.usec) << c.wait;
    }
}

// --- a paced run -----------------------------------------------------------

TEST(PacedRun, SimulatedTimeFollowsTheWallAtTheSpeed)
{
    struct Case {
        double speed, dt, cost;
    } cases[] = {{10, 0.025, 1e-4},
                 {0.125, 0.025, 1e-4},
                 {1024, 0.025, 1e-6},
                 {3, 0.0137, 5e-4},
                 {10, 0.5, 1e-3}};
    for (const Case &c : cases) {
        fake_loop l;
        pace_set_speed(l.p, c.speed);
        const double t0 = l.now;
        l.run_until(t0 + 2.0, c.dt, c.cost);
        // At most one step ahead of the wall, and never behind by more than
        // the step that is due.
        EXPECT_NEAR(l.sim, 2.0 * c.speed, c.dt + 1e-9) << "speed " << c.speed;
        EXPECT_LE(l.longest_burst, 1) << "speed " << c.speed;
    }
}

TEST(PacedRun, UnpacedNeverWaits)
{
    fake_loop l;
    pace_set_speed(l.p, SPEED_UNPACED);
    const double t0 = l.now;
    l.run_until(t0 + 2.0, 0.025, 1e-3);
    EXPECT_EQ(l.steps, 2000);
    EXPECT_NEAR(l.sim, 50.0, 1e-9);
}

TEST(PacedRun, AMachineThatCannotKeepUpRunsFlatOut)
{
    // Each step takes four times as long as the simulated time it advances
    // is worth at this speed.
    fake_loop l;
    pace_set_speed(l.p, 10);
    const double t0 = l.now;
    l.run_until(t0 + 2.0, 0.025, 0.01);
    EXPECT_EQ(l.steps, 200);
    // And after it, when steps are quick again, the time lost is not made
    // up: the run carries on at the speed from where it is.
    const double sim = l.sim;
    l.longest_burst = l.burst = 0;
    l.run_until(l.now + 1.0, 0.025, 1e-4);
    // Only the lag within the slack is made good: a burst of a few steps,
    // not the 600 that the lost 1.5 s would be worth.
    EXPECT_GE(l.sim - sim, 10.0 - 0.025 - 1e-9);
    EXPECT_LE(l.sim - sim, 10.0 + (PACE_SLACK + 0.01) * 10 + 0.025);
    EXPECT_LE(l.longest_burst, (int)((PACE_SLACK + 0.01) * 10 / 0.025) + 2);
}

TEST(PacedRun, AStallIsNotFollowedByABurst)
{
    for (double stall : {0.051, 0.3, 5.0, 3600.0}) {
        fake_loop l;
        pace_set_speed(l.p, 10);
        l.run_until(l.now + 1.0, 0.025, 1e-4);
        l.now += stall;  // a long redraw, or the machine suspended
        l.longest_burst = l.burst = 0;
        const double sim = l.sim;
        l.run_until(l.now + 0.1, 0.025, 1e-4);
        EXPECT_EQ(l.longest_burst, 1) << "stall " << stall;
        EXPECT_NEAR(l.sim - sim, 1.0, 0.025 + 1e-9) << "stall " << stall;
    }
}

TEST(PacedRun, ALateStepWithinTheSlackIsCaughtUp)
{
    // A hiccup shorter than the slack is made good, so short delays (a
    // redraw) do not slow the run down.
    fake_loop l;
    pace_set_speed(l.p, 10);
    const double t0 = l.now;
    l.run_until(t0 + 1.0, 0.025, 1e-4);
    l.now += 0.8 * PACE_SLACK;
    l.run_until(t0 + 2.0, 0.025, 1e-4);
    EXPECT_NEAR(l.sim, 20.0, 0.025 + 1e-9);
    EXPECT_GT(l.longest_burst, 1);
    EXPECT_LE(l.longest_burst, (int)(0.8 * PACE_SLACK * 10 / 0.025) + 2);
}

TEST(PacedRun, AWaitCutShortByInputResumesWhereItWas)
{
    fake_loop l;
    pace_set_speed(l.p, 0.125);
    ASSERT_EQ(pace_wait(l.p, l.now), 0.0);
    pace_stepped(l.p, 0.025);
    EXPECT_DOUBLE_EQ(pace_wait(l.p, l.now), 0.2);
    l.now += 0.05;  // an event ended the wait early
    EXPECT_NEAR(pace_wait(l.p, l.now), 0.15, 1e-12);
    l.now += 0.15;
    EXPECT_NEAR(pace_wait(l.p, l.now), 0.0, 1e-9);
}

TEST(PacedRun, StopStartAndSpeedChangesStartTheReckoningAfresh)
{
    fake_loop l;
    pace_set_speed(l.p, 10);
    l.run_until(l.now + 1.0, 0.025, 1e-4);
    // Stopped for a minute: on the restart the first step is due at once and
    // the next one a step later, not a minute's worth of steps.
    pace_restart(l.p);
    l.now += 60.0;
    l.longest_burst = l.burst = 0;
    const double sim = l.sim;
    l.run_until(l.now + 0.5, 0.025, 1e-4);
    EXPECT_EQ(l.longest_burst, 1);
    EXPECT_NEAR(l.sim - sim, 5.0, 0.025 + 1e-9);

    // From an eighth, ahead by a step worth 0.2 s, to 1024: the next step is
    // due now, the one after it a fraction of a millisecond later.
    pace_set_speed(l.p, 0.125);
    EXPECT_EQ(pace_wait(l.p, l.now), 0.0);
    pace_stepped(l.p, 0.025);
    EXPECT_NEAR(pace_wait(l.p, l.now), 0.2, 1e-9);
    pace_set_speed(l.p, 1024);
    EXPECT_EQ(pace_wait(l.p, l.now), 0.0);
    pace_stepped(l.p, 0.025);
    EXPECT_NEAR(pace_wait(l.p, l.now), 0.025 / 1024, 1e-9);

    // And back down: the steps taken quickly are not paid for with a pause.
    for (int i = 0; i < 100; i++)
        pace_stepped(l.p, 0.025);
    pace_set_speed(l.p, 0.125);
    EXPECT_EQ(pace_wait(l.p, l.now), 0.0);
}

TEST(PacedRun, AClockThatGoesBackDoesNotBlockTheRun)
{
    fake_loop l;
    pace_set_speed(l.p, 10);
    l.run_until(l.now + 1.0, 0.025, 1e-4);
    l.now -= 100.0;
    EXPECT_EQ(pace_wait(l.p, l.now), 0.0);
    pace_stepped(l.p, 0.025);
    EXPECT_NEAR(pace_wait(l.p, l.now), 0.0025, 1e-9);
}

TEST(PacedRun, OnlyRealStepsCount)
{
    pacer p;
    EXPECT_EQ(p.speed, SPEED_DEFAULT);
    // A step before the reckoning began (a single step while stopped).
    pace_stepped(p, 0.025);
    EXPECT_EQ(pace_wait(p, 10.0), 0.0);
    EXPECT_EQ(p.sim, 0.0);
    // Steps that are not a positive finite length.
    for (double dt : {0.0, -0.025, (double)NAN, (double)INFINITY})
        pace_stepped(p, dt);
    EXPECT_EQ(pace_wait(p, 10.0), 0.0);
    pace_stepped(p, 0.05);
    EXPECT_NEAR(pace_wait(p, 10.0), 0.005, 1e-12);
}

// --- the reached speed ---------------------------------------------------

// The speed reached over the last whole window, whatever a step costs: a
// run that keeps up reaches the speed asked for, one whose steps cost more
// than they advance reaches what they allow, however often the reckoning
// starts afresh on the way.
TEST(ReachedSpeed, IsTheSimulatedTimeOverTheLastWindowOfWallTime)
{
    struct Case {
        double speed, dt, cost, reached;
    } cases[] = {
        {10, 0.025, 1e-4, 10},             // keeps up: waits between steps
        {10, 0.025, 0.025 / 6.8, 6.8},     // falls a little behind
        {10, 0.025, 0.025 / 0.7, 0.7},     // a big structure: x0.7
        {10, 0.025, 2.5, 0.01},            // a step longer than the window
        {1024, 0.025, 1e-4, 250},          // the machine's limit
        {0.125, 0.025, 1e-4, 0.125},       // slower than the steps allow
        {SPEED_UNPACED, 0.025, 1e-3, 25},  // unpaced: as fast as it goes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", a step costs " << c.cost);
        fake_loop l;
        pace_set_speed(l.p, c.speed);
        const double t0 = l.now;
        // Unknown until a whole window has passed.
        l.run_until(t0 + 0.9 * REACHED_WINDOW, c.dt, c.cost);
        if (l.now < t0 + REACHED_WINDOW) {
            EXPECT_EQ(l.p.reached, REACHED_UNKNOWN);
        }
        l.run_until(t0 + 10 * REACHED_WINDOW, c.dt, c.cost);
        EXPECT_NEAR(l.p.reached, c.reached, 0.02 * c.reached);
        EXPECT_EQ(speed_behind(c.speed, l.p.reached),
                  c.speed != SPEED_UNPACED && c.reached < 0.9 * c.speed);
    }
}

TEST(ReachedSpeed, FollowsAChangeOfCostWithinTwoWindows)
{
    fake_loop l;
    pace_set_speed(l.p, 10);
    l.run_until(l.now + 5.0, 0.025, 1e-4);
    EXPECT_NEAR(l.p.reached, 10, 0.2);
    // The structure grows: each step now costs twice what it advances.
    l.run_until(l.now + 2 * REACHED_WINDOW + 0.1, 0.025, 0.025 / 5.0);
    EXPECT_NEAR(l.p.reached, 5, 0.1);
}

TEST(ReachedSpeed, IsUnknownAgainAfterAStopStartOrSpeedChange)
{
    fake_loop l;
    pace_set_speed(l.p, 10);
    l.run_until(l.now + 3.0, 0.025, 0.025 / 4.0);
    ASSERT_NEAR(l.p.reached, 4, 0.1);
    pace_restart(l.p);
    EXPECT_EQ(l.p.reached, REACHED_UNKNOWN);
    // Stopped for a minute, with a single step meanwhile: neither counts.
    pace_stepped(l.p, 0.025);
    l.now += 60.0;
    l.run_until(l.now + 0.5, 0.025, 0.025 / 4.0);
    EXPECT_EQ(l.p.reached, REACHED_UNKNOWN);
    l.run_until(l.now + 1.0, 0.025, 0.025 / 4.0);
    EXPECT_NEAR(l.p.reached, 4, 0.1);
    pace_set_speed(l.p, 20);
    EXPECT_EQ(l.p.reached, REACHED_UNKNOWN);
    // A clock that goes back begins a new window, not a negative speed.
    l.run_until(l.now + 0.5, 0.025, 0.025 / 4.0);
    l.now -= 100.0;
    l.run_until(l.now + 0.5, 0.025, 0.025 / 4.0);
    EXPECT_EQ(l.p.reached, REACHED_UNKNOWN);
    l.run_until(l.now + 0.6, 0.025, 0.025 / 4.0);
    EXPECT_NEAR(l.p.reached, 4, 0.1);
}

TEST(ReachedSpeed, BehindMeansMoreThanATenthSlowerThanAsked)
{
    struct Case {
        double asked, reached;
        bool behind;
    } cases[] = {{10, 8.99, true},           {10, 9.0, false},   {10, 0.0, true},
                 {10, 12.0, false},          {0.125, 0.1, true}, {10, REACHED_UNKNOWN, false},
                 {SPEED_UNPACED, 3.0, false}};
    for (const Case &c : cases)
        EXPECT_EQ(speed_behind(c.asked, c.reached), c.behind) << c.asked << " " << c.reached;
}

// The pacing's clock is the system's monotonic clock, which no change of
// the time of day (by hand, by NTP) sets back: every reading lies between
// the monotonic clock's readings just before and just after it.
TEST(Clock, NeverGoesBack)
{
    auto monotonic = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    };
    double last = pace_clock();
    EXPECT_TRUE(std::isfinite(last));
    EXPECT_GE(last, 0.0);
    for (int i = 0; i < 1000; i++) {
        double before = monotonic();
        double now = pace_clock();
        double after = monotonic();
        EXPECT_GE(now, last);
        ASSERT_LE(before, now) << "reading " << i;
        ASSERT_LE(now, after) << "reading " << i;
        last = now;
    }
}

}  // namespace
