// The run as both front ends steer it: the undo step a run leaves, the
// steps of a running run and the single step of a stopped one, the message
// about removed masses, the pacing under a clock of the test's own, the
// speed keys and the status line.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cmath>
#include <limits>
#include <string>

#include "builder.h"
#include "core/energy.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/run_control.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

const double INF = std::numeric_limits<double>::infinity();

class RunControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.params.adaptive_step = 0;
        w.params.cur_dt = 0.025;
        w.saved_params = w.params;
    }

    // A mass that the next step removes: it is no longer finite.
    void doomed_mass(double x) { add_mass(w, x, 300).vel(INF, 0); }

    static std::string text(const char *message) { return message ? message : "(none)"; }

    World w;
};

// --- starting and stopping ---------------------------------------------------

TEST_F(RunControl, TheStartRecordsTheStateItStartsFromAndTheStopNothing)
{
    int m = add_mass(w, 100, 100).vel(30, -40);
    ASSERT_TRUE(run_set_running(w, true));
    EXPECT_TRUE(w.run.running);
    EXPECT_EQ(history_undo_count(w), 1);
    // A second start is no start: no second undo step.
    EXPECT_FALSE(run_set_running(w, true));
    EXPECT_EQ(history_undo_count(w), 1);

    for (int i = 0; i < 4; i++)
        run_step(w);
    EXPECT_NE(w.masses[m].x, 100.0);
    ASSERT_TRUE(run_set_running(w, false));
    EXPECT_FALSE(w.run.running);
    EXPECT_FALSE(run_set_running(w, false));
    EXPECT_EQ(history_undo_count(w), 1);

    // One undo after the run is the state the run started from.
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.masses[m].x, 100.0);
    EXPECT_EQ(w.masses[m].y, 100.0);
    EXPECT_EQ(w.simulated_time, 0.0);
    EXPECT_FALSE(history_can_undo(w));
}

TEST_F(RunControl, EveryRunIsItsOwnUndoStep)
{
    int m = add_mass(w, 100, 100).vel(30, 0);
    double after_first = 0.0;
    for (int r = 0; r < 2; r++) {
        run_set_running(w, true);
        run_step(w);
        run_set_running(w, false);
        if (r == 0)
            after_first = w.masses[m].x;
    }
    EXPECT_EQ(history_undo_count(w), 2);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.masses[m].x, after_first);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.masses[m].x, 100.0);
}

TEST_F(RunControl, AStoppedRunTakesNoStep)
{
    int m = add_mass(w, 100, 100).vel(30, 0);
    run_step_result r = run_step(w);
    EXPECT_FALSE(r.redraw);
    EXPECT_EQ(r.message, nullptr);
    EXPECT_EQ(w.masses[m].x, 100.0);
    EXPECT_EQ(w.simulated_time, 0.0);
}

// --- the single step ---------------------------------------------------------

TEST_F(RunControl, TheSingleStepOfAStoppedRunIsOneUndoableStep)
{
    int m = add_mass(w, 100, 100).vel(30, 0);
    action_result r = run_single_step(w);
    EXPECT_EQ(r.flags, AR_DRAW);
    EXPECT_EQ(r.message, nullptr);
    EXPECT_EQ(w.simulated_time, 0.025);
    EXPECT_NE(w.masses[m].x, 100.0);
    EXPECT_FALSE(w.run.running);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.masses[m].x, 100.0);
}

TEST_F(RunControl, TheSingleStepDoesNothingWhileRunning)
{
    int m = add_mass(w, 100, 100).vel(30, 0);
    run_set_running(w, true);
    action_result r = run_single_step(w);
    EXPECT_EQ(r.flags, AR_NONE);
    EXPECT_EQ(r.message, nullptr);
    EXPECT_EQ(w.masses[m].x, 100.0);
    EXPECT_EQ(w.simulated_time, 0.0);
    EXPECT_EQ(history_undo_count(w), 1);  // the start's alone
}

// --- the removal message -----------------------------------------------------

TEST_F(RunControl, TheMessageCountsEveryMassRemovedSinceTheRunBegan)
{
    // Masses removed before the run (by another run, or a step before it)
    // are not counted.
    doomed_mass(50);
    animate_obj(w);
    add_mass(w, 100, 100);

    run_set_running(w, true);
    run_step_result quiet = run_step(w);
    EXPECT_EQ(quiet.message, nullptr);

    doomed_mass(200);
    EXPECT_EQ(text(run_step(w).message).rfind("Removed 1 unstable mass: ", 0), 0u);
    // A step that removes nothing says nothing, whatever came before it.
    EXPECT_EQ(run_step(w).message, nullptr);

    doomed_mass(250);
    doomed_mass(260);
    EXPECT_EQ(text(run_step(w).message).rfind("Removed 3 unstable masses: ", 0), 0u);

    // The next run counts afresh.
    run_set_running(w, false);
    run_set_running(w, true);
    doomed_mass(300);
    EXPECT_EQ(text(run_step(w).message).rfind("Removed 1 unstable mass: ", 0), 0u);
}

TEST_F(RunControl, TheSingleStepCountsItsOwnRemovalsOnly)
{
    add_mass(w, 100, 100);
    run_set_running(w, true);
    doomed_mass(200);
    doomed_mass(210);
    run_step(w);
    run_set_running(w, false);

    doomed_mass(220);
    action_result r = run_single_step(w);
    EXPECT_EQ(r.flags, AR_DRAW);
    EXPECT_EQ(text(r.message).rfind("Removed 1 unstable mass: ", 0), 0u);
}

// --- pacing under the test's clock ---------------------------------------------

TEST_F(RunControl, StepsAreDueAtTheSpeedOfTheGivenClock)
{
    add_mass(w, 100, 100).vel(1, 0);
    w.run.set_speed(10.0);
    run_set_running(w, true);
    // Wall readings are large numbers: their differences are near, not
    // equal to, the exact waits.
    const double t0 = 1000.0, gap = 0.025 / 10.0, tick = 1e-9;  // gap: wall seconds per step

    EXPECT_EQ(w.run.wait(t0), 0.0);  // the reckoning starts here
    run_step(w);
    EXPECT_NEAR(w.run.wait(t0), gap, tick);
    EXPECT_NEAR(w.run.wait(t0 + gap / 2), gap / 2, tick);
    EXPECT_EQ(w.run.wait(t0 + gap + tick), 0.0);
    for (int i = 0; i < 3; i++)
        run_step(w);
    EXPECT_NEAR(w.run.wait(t0 + gap), 3 * gap, tick);

    // Stopping and starting again reckons afresh from the present, so the
    // steps already taken are not waited for.
    run_set_running(w, false);
    run_set_running(w, true);
    EXPECT_EQ(w.run.wait(t0 + gap), 0.0);
    run_step(w);
    EXPECT_NEAR(w.run.wait(t0 + gap), gap, tick);
}

TEST_F(RunControl, ASpeedChangeReckonsAfreshAndUnpacedNeverWaits)
{
    add_mass(w, 100, 100).vel(1, 0);
    run_set_running(w, true);
    const double t0 = 50.0;
    EXPECT_EQ(w.run.wait(t0), 0.0);
    run_step(w);
    run_step(w);
    EXPECT_GT(w.run.wait(t0), 0.0);

    w.run.set_speed(20.0);
    EXPECT_EQ(w.run.wait(t0), 0.0);
    run_step(w);
    EXPECT_DOUBLE_EQ(w.run.wait(t0), 0.025 / 20.0);

    w.run.unpaced();
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(w.run.wait(t0), 0.0);
        run_step(w);
    }
}

TEST_F(RunControl, TheSingleStepLeavesTheNextRunUnpaced)
{
    // The pacing of a stopped run is not anchored: a single step does not
    // make the next run wait for it.
    add_mass(w, 100, 100).vel(1, 0);
    for (int i = 0; i < 3; i++)
        run_single_step(w);
    run_set_running(w, true);
    EXPECT_EQ(w.run.wait(7.0), 0.0);
    run_step(w);
    EXPECT_DOUBLE_EQ(w.run.wait(7.0), 0.025 / SPEED_DEFAULT);
}

TEST_F(RunControl, ARunStartsAtTenTimesRealTime)
{
    // What a new user sees: "x10" in the status line, and a step of 0.025
    // simulated seconds every 2.5 ms of wall time.
    add_mass(w, 100, 100).vel(1, 0);
    char line[STATUS_LINE_SIZE];
    ASSERT_GT(run_status_line(w, line, sizeof line), 0);
    EXPECT_NE(std::string(line).find("  x10  "), std::string::npos) << line;
    run_set_running(w, true);
    EXPECT_EQ(w.run.wait(7.0), 0.0);
    run_step(w);
    EXPECT_NEAR(w.run.wait(7.0), 0.0025, 1e-12);
    EXPECT_NEAR(w.run.wait(7.001), 0.0015, 1e-12);
    EXPECT_EQ(w.run.wait(7.0025), 0.0);
}

// --- the speed keys ----------------------------------------------------------

TEST_F(RunControl, TheSpeedKeysAndTheirLimits)
{
    enum key { FASTER, SLOWER, UNPACED };
    struct Case {
        double from;
        key k;
        double to;
    } cases[] = {
        {SPEED_DEFAULT, FASTER, 20.0},      {512.0, FASTER, SPEED_MAX},
        {SPEED_MAX, FASTER, SPEED_UNPACED}, {SPEED_UNPACED, FASTER, SPEED_UNPACED},
        {SPEED_DEFAULT, SLOWER, 5.0},       {SPEED_MIN, SLOWER, SPEED_MIN},
        {SPEED_UNPACED, SLOWER, SPEED_MAX}, {3.0, UNPACED, SPEED_UNPACED},
    };
    run_set_running(w, true);
    for (const Case &c : cases) {
        w.run.set_speed(c.from);
        w.run.wait(1.0);
        run_step(w);
        switch (c.k) {
        case FASTER: w.run.faster(); break;
        case SLOWER: w.run.slower(); break;
        case UNPACED: w.run.unpaced(); break;
        }
        EXPECT_EQ(w.run.speed(), c.to) << c.from << " key " << c.k;
        // Every change of speed starts the reckoning afresh.
        EXPECT_FALSE(w.run.pace.anchored) << c.from << " key " << c.k;
        EXPECT_EQ(w.run.wait(1.0), 0.0) << c.from << " key " << c.k;
    }
}

// --- the status line ---------------------------------------------------------

TEST_F(RunControl, TheStatusLineShowsThePresentStateAndTheRunsSpeed)
{
    int a = add_mass(w, 100, 100);
    int b = add_mass(w, 200, 100);
    add_spring(w, a, b).rest(100.0);
    run_set_running(w, true);
    run_step(w);
    run_step(w);

    struct Case {
        double speed;
        const char *shown;
    } cases[] = {{SPEED_DEFAULT, "  x10  "}, {0.125, "  x0.125  "}, {SPEED_UNPACED, "  max  "}};
    for (const Case &c : cases) {
        w.run.set_speed(c.speed);
        char line[STATUS_LINE_SIZE];
        int n = run_status_line(w, line, sizeof line);
        ASSERT_GT(n, 0);
        ASSERT_LT((size_t)n, sizeof line);
        std::string s = line;
        EXPECT_EQ(
            s.rfind("t 0.050  dt 0.0250" + std::string(c.shown) + "masses 2  springs 1  E ", 0), 0u)
            << s;
    }
}

// Under a clock of the test's own: a run whose steps cost more wall time
// than they advance shows the speed it reaches beside the one asked for,
// one that keeps up only the speed asked for, and a stopped run neither.
TEST_F(RunControl, TheStatusLineShowsTheReachedSpeedOfARunThatFallsBehind)
{
    add_mass(w, 100, 300);
    struct Case {
        double cost;  // wall seconds a step of 0.025 takes
        const char *shown;
    } cases[] = {
        {1e-4, "  x10  "}, {0.025 / 6.8, "  x10 (x6.8)  "}, {0.025 / 0.7, "  x10 (x0.7)  "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        w.run.set_speed(SPEED_DEFAULT);
        ASSERT_TRUE(run_set_running(w, true));
        double now = 1000.0;
        const double end = now + 3.0;
        while (now < end) {
            double wait = w.run.wait(now);
            if (wait > 0) {
                // As the front ends wait: whole microseconds, rounded up.
                timeval tv;
                pace_timeout(wait, tv);
                now += tv.tv_sec + tv.tv_usec / 1e6;
                continue;
            }
            run_step(w);
            now += c.cost;
        }
        char line[STATUS_LINE_SIZE];
        run_status_line(w, line, sizeof line);
        EXPECT_NE(std::string(line).find(c.shown), std::string::npos) << line;
        ASSERT_TRUE(run_set_running(w, false));
        run_status_line(w, line, sizeof line);
        EXPECT_NE(std::string(line).find("  x10  "), std::string::npos) << "stopped: " << line;
    }
}

}  // namespace
