// The lab's recorder, probes, stopwatch, table and export, driven as a
// front end drives them: through the run control, undo, Load, Reset and
// Restore State; the export against quivermesh-sim's energy file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder.h"
#include "core/actions.h"
#include "core/energy.h"
#include "core/energy_csv.h"
#include "core/file.h"
#include "core/history.h"
#include "core/lab.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/run_control.h"
#include "core/world.h"
#include "scratch_dir.h"
#include "text_file.h"

#ifndef QM_SIM
// Lets the file compile when the build passes no simulator path. The byte-for-byte export test
// checks this before it runs the program.
#define QM_SIM ""
#endif

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

// A mass hanging on a spring from a fixed one, built anew for each test. Tests step it through the
// run control and then read the lab's state back from the same World.
class Lab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a fixed step, time is the step count times cur_dt, so tests can name sample steps
        // and stopwatch readings in advance.
        w.params.adaptive_step = 0;
        w.params.cur_dt = 0.001;  // K = 10
        w.saved_params = w.params;
        // The first mass added gets number 1 and the next 2, since 0 belongs to the rubber band.
        // That is why the export tests below expect columns such as x2 and vy2.
        top = add_mass(w, 300, 500).fixed();
        bob = add_mass(w, 300, 350).weight(2);
        // The spring starts 150 long against a rest length of 100, so it pulls the bob up with 3 *
        // 50 = 150 from the first step.
        add_spring(w, top, bob).k(3, 0.1).rest(100);
    }

    // One whole run, from start to stop. It leaves a single undo step however many steps it takes,
    // while each run_single_step leaves its own; the undo tests count on that difference.
    void run_for(int steps)
    {
        run_set_running(w, true);
        for (int i = 0; i < steps; i++)
            run_step(w);
        run_set_running(w, false);
    }

    // Gives an empty list both when the world has no lab and when the recorder holds nothing, so a
    // test that must tell these apart has to look at lab_samples itself.
    std::vector<long long> sampled_steps() const
    {
        std::vector<long long> steps;
        if (const recorder *r = lab_samples(w))
            for (size_t i = 0; i < r->size(); i++)
                steps.push_back(r->at(i).step);
        return steps;
    }

    World w;
    int top = 0, bob = 0;
};

using step_list = std::vector<long long>;

// The spacing is 0.01 of simulated time: the result is the largest of 1, 2, 5, 10, 20 and so on
// whose product with the step size stays within it, and never less than 1.
TEST(SampleEvery, TheLargestOneTwoFiveStepCountWithinTheSpacing)
{
    EXPECT_EQ(sample_every(0.025), 1);
    EXPECT_EQ(sample_every(0.01), 1);
    EXPECT_EQ(sample_every(0.005), 2);
    // 2 * 0.003 = 0.006 fits in 0.01, while the next candidate, 5, would give 0.015.
    EXPECT_EQ(sample_every(0.003), 2);
    EXPECT_EQ(sample_every(0.002), 5);
    EXPECT_EQ(sample_every(0.001), 10);
    EXPECT_EQ(sample_every(0.0004), 20);
    EXPECT_EQ(sample_every(0.0001), 100);
    EXPECT_EQ(sample_every(1e-6), 10000);
    // Zero, negative and NaN step sizes give no usable quotient, so they fall back to sampling
    // every step.
    EXPECT_EQ(sample_every(0.0), 1);
    EXPECT_EQ(sample_every(-1.0), 1);
    EXPECT_EQ(sample_every(std::nan("")), 1);
}

TEST_F(Lab, AWorldThatOnlyStepsHasNoLab)
{
    // animate_obj advances the physics without the run control, so nothing creates the lab, yet
    // step_count still rises.
    for (int i = 0; i < 50; i++)
        animate_obj(w);
    EXPECT_EQ(w.lab, nullptr);
    EXPECT_EQ(lab_samples(w), nullptr);
    EXPECT_EQ(w.step_count, 50u);
}

TEST_F(Lab, ARunIsSampledAtItsStartAndEveryKSteps)
{
    // The twin has the same parameters and objects but is stepped by animate_obj alone. The exact
    // comparisons below would fail if recording or the run control altered the motion in the last
    // bit.
    World twin;
    twin.params = w.params;
    int t_top = add_mass(twin, 300, 500).fixed();
    int t_bob = add_mass(twin, 300, 350).weight(2);
    add_spring(twin, t_top, t_bob).k(3, 0.1).rest(100);

    ASSERT_TRUE(lab_add_probe(w, bob));
    run_for(35);
    // The 35 steps pass 10, 20 and 30 but not 40; the stop at 35 adds no sample of its own.
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20, 30}));
    EXPECT_EQ(lab_sample_every(w), 10);
    EXPECT_EQ(lab_recording_line(w), "Samples every 10 steps (0.01), 4 kept");

    // Each sample is the state at its step, as a world stepped alone has it.
    const recorder &r = *lab_samples(w);
    size_t next = 0;
    // At the top of the loop the twin stands at step s. The comparison therefore has to come
    // before animate_obj, or each sample would be held against the state one step later.
    for (long long s = 0; s <= 35 && next < r.size(); s++) {
        if (r.at(next).step == s) {
            const lab_sample &a = r.at(next++);
            energy e = compute_energy(twin);
            EXPECT_EQ(a.time, twin.simulated_time) << s;
            EXPECT_EQ(a.e.kinetic, e.kinetic) << s;
            EXPECT_EQ(a.e.spring, e.spring) << s;
            EXPECT_EQ(a.e.gravity, e.gravity) << s;
            EXPECT_EQ(a.e.total, e.total) << s;
            EXPECT_EQ(a.probe[0].y, twin.masses[t_bob].y) << s;
            EXPECT_EQ(a.probe[0].vy, twin.masses[t_bob].vy) << s;
            EXPECT_TRUE(lab_sample_has_probe(w, next - 1, 0));
        }
        animate_obj(twin);
    }
    // Without this the loop could end with samples never compared, for example one whose step
    // number the twin did not reach.
    EXPECT_EQ(next, r.size());

    // A run after a stop goes on with the same K, on the same steps.
    run_for(10);
    // The restart at step 35 adds no sample there; the next falls on 40, and the run ends at 45.
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20, 30, 40}));
    // Single steps are sampled too.
    for (int i = 0; i < 5; i++)
        run_single_step(w);
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20, 30, 40, 50}));
}

TEST_F(Lab, TheBufferKeepsTheNewestHundredThousand)
{
    // One step already exceeds the 0.01 spacing, so every step is sampled and the ring fills in
    // the fewest steps.
    w.params.cur_dt = 0.025;  // K = 1
    run_for(static_cast<int>(RECORDER_CAPACITY) + 40);
    const recorder &r = *lab_samples(w);
    ASSERT_EQ(r.size(), RECORDER_CAPACITY);
    // Step 0 and the next 40 went.
    EXPECT_EQ(r.at(0).step, 41);
    EXPECT_EQ(r.newest().step, static_cast<long long>(RECORDER_CAPACITY) + 40);
    // The start sample makes capacity + 41 pushes in all, so 41 were dropped. Sample numbers go on
    // counting the dropped ones, and the oldest one kept has number 41.
    EXPECT_EQ(r.first_number(), 41u);
    for (size_t i = 1; i < r.size(); i++)
        ASSERT_EQ(r.at(i).step, r.at(i - 1).step + 1) << i;

    // An undo into the wrapped ring cuts from its newest end.
    const long long last = static_cast<long long>(RECORDER_CAPACITY) + 40;
    for (int i = 0; i < 3; i++)
        run_single_step(w);
    ASSERT_EQ(r.newest().step, last + 3);
    ASSERT_TRUE(history_undo(w));
    ASSERT_TRUE(history_undo(w));
    // Three more single steps pushed out 41 to 43. The two undos remove the two newest samples,
    // but the dropped ones do not come back, so the ring is two short and still begins at 44.
    EXPECT_EQ(r.size(), RECORDER_CAPACITY - 2);
    EXPECT_EQ(r.newest().step, last + 1);
    EXPECT_EQ(r.at(0).step, 44);
    run_single_step(w);
    // There is room again after the cut, so this push grows the ring and drops nothing.
    EXPECT_EQ(r.size(), RECORDER_CAPACITY - 1);
    EXPECT_EQ(r.newest().step, last + 2);
    EXPECT_EQ(r.at(r.size() - 2).step, last + 1);
    EXPECT_EQ(r.at(0).step, 44);
}

TEST(Recorder, CutAndClear)
{
    recorder r;
    for (long long s = 0; s < 10; s++) {
        lab_sample a{};
        a.step = s * 3;
        r.push(a);
    }
    // The steps are 0, 3, 6 up to 27, so 13 lies between two samples. 0 to 12 stay, five in all,
    // and the next number falls back to 5.
    r.cut_after(13);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r.newest().step, 12);
    EXPECT_EQ(r.next_number(), 5u);
    r.clear();
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.next_number(), 0u);
}

TEST_F(Lab, UndoCutsTheSamplesBackToTheStepItBringsBack)
{
    run_for(35);
    for (int i = 0; i < 6; i++)
        run_single_step(w);  // to step 41: a sample at 40
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20, 30, 40}));
    // The cut removes only samples later than the restored step, so the one at 40 survives here
    // and goes with the next undo, to 39.
    ASSERT_TRUE(history_undo(w));  // the state before the last single step
    EXPECT_EQ(w.step_count, 40u);
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20, 30, 40}));
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.step_count, 39u);
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20, 30}));
    // Back to the run's start.
    while (w.step_count > 0)
        ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(sampled_steps(), (step_list{0}));
    // The next run samples from there as the first did.
    run_for(20);
    EXPECT_EQ(sampled_steps(), (step_list{0, 10, 20}));
    // A redo brings a later state back and cuts nothing.
    ASSERT_TRUE(history_undo(w));
    ASSERT_TRUE(history_redo(w));
    EXPECT_EQ(w.step_count, 20u);
    // The undo cut 10 and 20 away. The redo restores the state at step 20 but not those samples.
    EXPECT_EQ(sampled_steps(), (step_list{0}));
}

TEST_F(Lab, LoadResetAndRestoreStateClearTheSamples)
{
    qmtest::scratch_dir dir;
    ASSERT_EQ(save_file(w, dir.file("a.qmf").c_str()), FS_OK);
    act_save_state(w);
    ASSERT_TRUE(lab_add_probe(w, bob));

    run_for(25);
    ASSERT_EQ(sampled_steps(), (step_list{0, 10, 20}));
    act_restore_state(w);
    EXPECT_EQ(sampled_steps(), step_list{});
    EXPECT_EQ(w.step_count, 0u);
    EXPECT_EQ(w.simulated_time, 0.0);
    EXPECT_EQ(lab_probe(w, 0), bob);  // Restore State keeps the probes

    run_for(25);
    ASSERT_EQ(sampled_steps(), (step_list{0, 10, 20}));
    ASSERT_EQ(load_file(w, dir.file("a.qmf").c_str(), false), FS_OK);
    EXPECT_EQ(sampled_steps(), step_list{});
    EXPECT_EQ(w.step_count, 0u);
    EXPECT_EQ(lab_probe(w, 0), -1);  // a load clears them

    // The probe slots were emptied by the load, so the bob is marked again, by its number in the
    // loaded file.
    ASSERT_TRUE(lab_add_probe(w, 2));
    run_for(25);
    ASSERT_EQ(sampled_steps(), (step_list{0, 10, 20}));
    act_reset(w);
    EXPECT_EQ(sampled_steps(), step_list{});
    EXPECT_EQ(w.step_count, 0u);
    EXPECT_EQ(lab_probe(w, 0), -1);
}

TEST_F(Lab, AnUndoPastAResetDoesNotMixTheTwoRuns)
{
    run_for(30);
    act_reset(w);
    // The step size is set again after the Reset so that K is 10 in the second run too.
    w.params.cur_dt = 0.001;
    add_mass(w, 100, 300);
    run_for(30);
    ASSERT_EQ(sampled_steps(), (step_list{0, 10, 20, 30}));
    // Undo the second run, then the Reset: the state comes from the first
    // run, at step 30, which the samples of the second are not of.
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(sampled_steps(), (step_list{0}));
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.step_count, 30u);
    // Cutting by step number alone would keep the second run's sample at 0, since 0 is before 30.
    // The list must be emptied because that sample belongs to another run.
    EXPECT_EQ(sampled_steps(), step_list{});
    // Its run goes on from step 30 with a first sample there.
    run_for(10);
    EXPECT_EQ(sampled_steps(), (step_list{30, 40}));
}

TEST_F(Lab, TheStopwatchCountsOnlyTheRunsSteps)
{
    EXPECT_EQ(lab_stopwatch_line(w), "Stopwatch 0.000 stopped");
    lab_stopwatch_toggle(w);
    EXPECT_TRUE(lab_stopwatch(w).started);
    run_for(500);
    // The time is a sum of 500 steps of 0.001, hence a tolerance and not an exact match.
    EXPECT_NEAR(lab_stopwatch(w).elapsed, 0.5, 1e-12);
    // Stopped run, started stopwatch: nothing passes.
    for (int i = 0; i < 100; i++)
        animate_obj(w);
    EXPECT_NEAR(lab_stopwatch(w).elapsed, 0.5, 1e-12);
    // A single step goes through the run control, so it counts for the stopwatch although the run
    // is stopped.
    run_single_step(w);
    EXPECT_NEAR(lab_stopwatch(w).elapsed, 0.501, 1e-12);
    EXPECT_EQ(lab_stopwatch_line(w), "Stopwatch 0.501 running");
    lab_stopwatch_toggle(w);
    run_for(100);
    EXPECT_NEAR(lab_stopwatch(w).elapsed, 0.501, 1e-12);
    lab_stopwatch_reset(w);
    EXPECT_EQ(lab_stopwatch(w).elapsed, 0.0);
    EXPECT_FALSE(lab_stopwatch(w).started);
}

TEST_F(Lab, TheProbeKeyMarksAndUnmarksTheSelection)
{
    action_result r = lab_toggle_probes(w);
    EXPECT_EQ(r.flags, AR_REFUSED);
    EXPECT_STREQ(r.message, "Select the masses to mark as probes");

    // Four more masses and the bob make five candidates for four slots, so exactly one has to be
    // turned away.
    int extra[4];
    for (int &m : extra)
        m = add_mass(w, 50, 50);
    w.masses[bob].status |= S_SELECTED;
    r = lab_toggle_probes(w);
    EXPECT_EQ(r.flags, AR_DRAW);
    EXPECT_EQ(lab_probe(w, 0), bob);

    // bob is a probe, the others not: they join, as far as slots go.
    for (int m : extra)
        w.masses[m].status |= S_SELECTED;
    r = lab_toggle_probes(w);
    // Both flags are set because the call did part of its work: three masses were marked, which
    // needs a redraw, and one was refused.
    EXPECT_EQ(r.flags, AR_DRAW | AR_REFUSED);
    EXPECT_STREQ(r.message, "At most 4 probes: 1 mass not marked");
    EXPECT_EQ(lab_probe(w, 3), extra[2]);

    // Only probes selected: they stop being probes.
    w.masses[extra[3]].status &= ~S_SELECTED;
    // The selection is now the bob and the three marked masses. With no unmarked mass among them,
    // the same key unmarks them all.
    r = lab_toggle_probes(w);
    EXPECT_EQ(r.flags, AR_DRAW);
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        EXPECT_EQ(lab_probe(w, i), -1);
    EXPECT_FALSE(lab_add_probe(w, 0));    // the rubber band
    EXPECT_FALSE(lab_add_probe(w, 999));  // no such mass
}

TEST_F(Lab, ThePeriodTableKeepsItsRowsAcrossChangesAndLoads)
{
    w.params.cur_dt = 0.01;
    ASSERT_TRUE(lab_add_probe(w, bob));
    action_result r = lab_table_add(w, 0);
    EXPECT_EQ(r.flags, AR_REFUSED);
    EXPECT_EQ(lab_table_size(w), 0u);
    EXPECT_EQ(lab_period_line(w, 0), "T: fewer than two crossings");

    run_for(3000);
    period_result p = lab_period(w, 0);
    ASSERT_GT(p.count, 0);
    EXPECT_EQ(lab_table_add(w, 0).flags, AR_DRAW);

    // A heavier bob: its period starts again, and the row goes on.
    w.masses[bob].mass_val = 8;
    // Changing the mass does not drop the old period at once. The change is noticed on the next
    // step, which is why one step is run before the count is expected to be 0.
    EXPECT_EQ(lab_period(w, 0).count, p.count);
    run_for(1);
    EXPECT_EQ(lab_period(w, 0).count, 0);
    run_for(6000);
    period_result heavier = lab_period(w, 0);
    ASSERT_GT(heavier.count, 0);
    // The period of a mass on a spring goes with the square root of mass over spring constant.
    // From 2 to 8 the mass is four times as large, so the period doubles.
    EXPECT_NEAR(heavier.mean / p.mean, 2.0, 0.01);
    EXPECT_EQ(lab_table_add(w, 0).flags, AR_DRAW);

    act_reset(w);
    ASSERT_EQ(lab_table_size(w), 2u);
    const period_row &a = lab_table_row(w, 0);
    EXPECT_EQ(a.mass, 2.0);
    EXPECT_EQ(a.ks, std::vector<double>{3.0});
    // The row holds its own copy of the results, so it still reads the same after the Reset has
    // removed the masses and probes.
    EXPECT_EQ(a.period, p.mean);
    EXPECT_EQ(lab_table_row(w, 1).mass, 8.0);
    std::string csv = lab_table_csv(w);
    EXPECT_EQ(csv.rfind("mass,spring_constants,period,period_squared,spread,periods\n", 0), 0u);
    size_t at = csv.find("\n2,3,");
    ASSERT_NE(at, std::string::npos) << csv;
    char *end = nullptr;
    // The offset 5 skips the newline and "2,3,", which leaves the period column. Exact equality
    // after parsing requires the table to write enough digits to restore the double.
    EXPECT_EQ(std::strtod(csv.c_str() + at + 5, &end), p.mean);
    ASSERT_EQ(*end, ',');
    EXPECT_EQ(std::strtod(end + 1, &end), p.mean * p.mean);
    EXPECT_NE(csv.find("\n8,3,"), std::string::npos) << csv;
    lab_table_clear(w);
    EXPECT_EQ(lab_table_size(w), 0u);
}

// --- the export ------------------------------------------------------------

TEST(EnergyCsv, HeaderAndRowsInTheCLocalesFullDigits)
{
    std::string out;
    int ids[] = {2, 17};
    energy_csv_header(out, ids, 2);
    EXPECT_EQ(out,
              "step,time,kinetic,spring,gravity,total,x2,y2,vx2,vy2,speed2,x17,y17,vx17,vy17,"
              "speed17\n");
    out.clear();
    probe_values p{1.5, -2, 3, 4};
    // A null entry stands for a probe with no values in this row. Its five fields are left empty
    // but keep their commas, so later columns stay aligned. The speed of the first probe is 5,
    // from velocities 3 and 4.
    const probe_values *row[] = {&p, nullptr};
    energy_csv_row(out, 12, 0.1, energy{1, 2, -3, 0}, row, 2);
    EXPECT_EQ(out, "12,0.10000000000000001,1,2,-3,0,1.5,-2,3,4,5,,,,,\n");
}

TEST_F(Lab, TheExportHasTheSamplesAndThePresentState)
{
    // Nothing run: the present state alone.
    std::string csv = lab_export_csv(w);
    std::string header = "step,time,kinetic,spring,gravity,total\n";
    ASSERT_EQ(csv.rfind(header, 0), 0u);
    std::string rest = csv.substr(header.size());
    EXPECT_EQ(rest.rfind("0,0,", 0), 0u) << rest;
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1);

    run_for(25);
    // Marked only after the run, so the recorded samples have no values for it. The header still
    // gains its columns, the rows up to 20 end in empty fields, and the row for step 25 is filled.
    ASSERT_TRUE(lab_add_probe(w, bob));  // from the present on
    csv = lab_export_csv(w);
    std::vector<std::string> lines;
    for (size_t a = 0, b; (b = csv.find('\n', a)) != std::string::npos; a = b + 1)
        lines.push_back(csv.substr(a, b - a));
    ASSERT_EQ(lines.size(), 5u);  // header, 0, 10, 20, 25
    EXPECT_EQ(lines[0], "step,time,kinetic,spring,gravity,total,x2,y2,vx2,vy2,speed2");
    EXPECT_EQ(lines[3].substr(0, 3), "20,");
    EXPECT_EQ(lines[3].substr(lines[3].size() - 5), ",,,,,");
    EXPECT_EQ(lines[4].substr(0, 3), "25,");
    EXPECT_NE(lines[4].substr(lines[4].size() - 5), ",,,,,");
}

// The export of a run through the run control has the bytes of
// quivermesh-sim's energy file for the same file, steps and K.
TEST(LabExport, EqualsQuivermeshSimEnergyByteForByte)
{
    if (std::string(QM_SIM).empty())
        GTEST_SKIP() << "quivermesh-sim is not built";
    std::string file = std::string(QM_SOURCE_DIR) + "/examples/spring.qmf";
    qmtest::scratch_dir dir;
    // The counts cover no step at all, fewer than K, an end exactly on a sample, and an end five
    // steps past one.
    for (int steps : {0, 1, 30, 2345}) {
        World w;
        ASSERT_EQ(load_file(w, file.c_str(), false), FS_OK);
        // The bob is mass 2 of the file, the fixed mass 1.
        ASSERT_TRUE(lab_add_probe(w, 2));
        // The order of marking sets the order of the columns, so it must match the --probe options
        // in the command below.
        ASSERT_TRUE(lab_add_probe(w, 1));
        run_set_running(w, true);
        for (int i = 0; i < steps; i++) {
            run_step(w);
            if (i == steps / 2) {  // a pause does not show
                run_set_running(w, false);
                run_set_running(w, true);
            }
        }
        run_set_running(w, false);
        // K is taken from the lab and handed to the simulator, so both write rows for the same
        // steps.
        long long k = lab_sample_every(w);
        EXPECT_EQ(k, 10);
        std::string cmd = std::string("'") + QM_SIM + "' --steps " + std::to_string(steps) +
                          " --every " + std::to_string(k) + " --probe 2 --probe 1 --energy '" +
                          dir.file("e.csv") + "' '" + file + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_EQ(lab_export_csv(w), dir.read("e.csv")) << steps << " steps";
    }
}

}  // namespace

namespace {

TEST(LabKey, GraphsProbesAndTheStopwatchOnKeysNoCommandTakes)
{
    EXPECT_EQ(lab_key('g'), LC_GRAPHS);
    EXPECT_EQ(lab_key('p'), LC_PROBES);
    EXPECT_EQ(lab_key('t'), LC_STOPWATCH);
    EXPECT_EQ(lab_key('T'), LC_STOPWATCH_RESET);
    int lab_keys = 0;
    // Goes through the codes from KEY_DELETE to 255 and requires that command_key claims none the
    // lab takes. The final count fails if a lab key is added without being listed above.
    for (int code = KEY_DELETE; code < 256; code++) {
        if (lab_key(code) == LC_NONE)
            continue;
        lab_keys++;
        EXPECT_EQ(command_key(code), KC_NONE) << code;
    }
    EXPECT_EQ(lab_keys, 4);
}

}  // namespace
