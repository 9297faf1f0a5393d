// Undo and redo over the store and the parameter record: what a step brings
// back, the store's invariants after it, the redo list, and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/select.h"
#include "core/store_check.h"
#include "world.h"

namespace {

const sim_state k_defaults = mst;

uint64_t bits(double d)
{
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}

// Every field the store owns, bit for bit, and the parameter record.
struct state_copy {
    std::vector<uint64_t> mass_bits;
    std::vector<int> mass_ints;
    std::vector<uint64_t> spring_bits;
    std::vector<int> spring_ints;
    std::vector<uint64_t> params;
    int force = 0;
    uint64_t time = 0;

    static state_copy take()
    {
        state_copy c;
        for (int i = 0; i < num_mass; i++) {
            const mass &m = masses[i];
            for (double d : {m.x, m.y, m.vx, m.vy, m.ax, m.ay, m.mass_val, m.elastic})
                c.mass_bits.push_back(bits(d));
            c.mass_ints.push_back(m.radius);
            c.mass_ints.push_back(m.status);
        }
        for (int i = 0; i < num_spring; i++) {
            const spring &s = springs[i];
            for (double d : {s.ks, s.kd, s.restlen})
                c.spring_bits.push_back(bits(d));
            c.spring_ints.push_back(s.m1);
            c.spring_ints.push_back(s.m2);
            c.spring_ints.push_back(s.status);
        }
        const sim_state &p = mst;
        for (double d : {p.cur_mass, p.cur_rest, p.cur_ks, p.cur_kd, p.cur_visc, p.cur_stick,
                         p.cur_dt, p.cur_prec, p.cur_gsnap})
            c.params.push_back(bits(d));
        for (int f = 0; f < BF_NUM; f++) {
            c.params.push_back(bits(p.cur_grav_val[f]));
            c.params.push_back(bits(p.cur_misc_val[f]));
            c.params.push_back((uint64_t)(int64_t)p.bf_mode[f]);
        }
        for (int v :
             {(int)p.fix_mass, (int)p.show_spring, p.center_id, (int)p.adaptive_step,
              (int)p.grid_snap, (int)p.w_top, (int)p.w_left, (int)p.w_right, (int)p.w_bottom})
            c.params.push_back((uint64_t)(int64_t)v);
        c.force = cur_force;
        c.time = bits(simulated_time);
        return c;
    }

    bool operator==(const state_copy &o) const
    {
        return mass_bits == o.mass_bits && mass_ints == o.mass_ints &&
               spring_bits == o.spring_bits && spring_ints == o.spring_ints && params == o.params &&
               force == o.force && time == o.time;
    }
    bool operator!=(const state_copy &o) const { return !(*this == o); }
};

int add_mass(double x, double y, double m = 1.0)
{
    return qmtest::add_mass(x, y).weight(m).elastic(0.75).radius_from_weight();
}

int add_spring(int a, int b) { return qmtest::add_spring(a, b).k(2.5, 0.5).rest(30.0); }

// Three masses and two springs, with positions that print inexactly.
void build_small()
{
    int a = add_mass(100.1, 200.3);
    int b = add_mass(0.1 + 0.2, 250.7, 2.0);
    int c = add_mass(300.0 / 7.0, 400.0 / 3.0);
    add_spring(a, b);
    add_spring(b, c);
    masses[c].vx = -0.0;
    masses[a].vy = 1e-300;
}

void build_grid(int n)
{
    int first = num_mass;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            add_mass(40 + 20 * c + 0.001 * r, 40 + 20 * r + 0.002 * c);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int i = first + r * n + c;
            if (c + 1 < n)
                add_spring(i, i + 1);
            if (r + 1 < n)
                add_spring(i, i + n);
        }
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_store();
        char tmpl[] = "/tmp/qm-history-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        history_clear();
        history_set_limits(HISTORY_MAX_STEPS, HISTORY_MAX_BYTES);
        delete_all();
        std::filesystem::remove_all(dir_);
    }

    static void reset_store()
    {
        if (masses)
            delete_all();
        mst = k_defaults;
        cur_force = FR_GRAV;
        simulated_time = 0.0;
        init_objects();
        history_clear();
        history_set_limits(HISTORY_MAX_STEPS, HISTORY_MAX_BYTES);
    }

    // What Save File writes for the store as it is now.
    std::string saved_bytes()
    {
        std::string p = dir_ + "/out.qmf";
        EXPECT_EQ(save_file(p.c_str()), FS_OK);
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The store's invariants (store_check), with no pull in progress: the
    // rubber band is dead.
    static void expect_store_sound()
    {
        EXPECT_EQ(store_check(), "");
        ASSERT_NE(springs, nullptr);
        EXPECT_FALSE(springs[fake_spring].status & S_ALIVE);
    }

    std::string dir_;
};

// --- one step per action ---------------------------------------------------

struct action_case {
    const char *name;
    std::function<void()> act;
    std::function<void()> prepare = nullptr;  // before the state to come back to
};

void select_masses(std::initializer_list<int> which)
{
    for (int m : which)
        select_object(m, 1, 0);
}

const action_case k_actions[] = {
    {"place a mass", [] { add_mass(50.5, 60.25); }},
    {"draw a spring", [] { add_spring(1, 3); }},
    {"delete the selection",
     [] {
         select_all();
         delete_selected();
     }},
    {"delete the centre mass", [] { delete_selected(); },
     [] {
         select_masses({2});
         set_center();
     }},
    {"drag the selection",
     [] {
         select_masses({1, 3});
         tempfixed_obj(1);
         translate_selobj(17, -9);
         tempfixed_obj(0);
     }},
    {"duplicate",
     [] {
         select_all();
         duplicate_selected();
     }},
    {"set rest length",
     [] {
         select_all();
         set_sel_restlen();
     }},
    {"fix the selection",
     [] {
         select_masses({2});
         masses[2].status |= S_FIXED;
     }},
    {"slider on the selection",
     [] {
         select_all();
         mst.cur_mass = 4.5;
         for (int i = 1; i < num_mass; i++)
             if (masses[i].status & S_SELECTED) {
                 masses[i].mass_val = mst.cur_mass;
                 masses[i].radius = mass_radius(mst.cur_mass);
             }
     }},
    {"parameter slider", [] { mst.cur_visc = 0.3; }},
    {"force switched on",
     [] {
         mst.bf_mode[FR_WALL] = 4 + FR_WALL;
         cur_force = FR_WALL;
     }},
    {"wall switched off", [] { mst.w_bottom = 0; }},
    {"reset",
     [] {
         delete_all();
         mst = k_defaults;
         init_objects();
     }},
    {"load a file",
     [] { ASSERT_EQ(load_file(QM_SOURCE_DIR "/examples/bridge.qmf", false), FS_OK); }},
    {"insert a file",
     [] { ASSERT_EQ(load_file(QM_SOURCE_DIR "/examples/chain.qmf", true), FS_OK); }},
    {"a run",
     [] {
         mst.bf_mode[FR_GRAV] = 4;
         for (int i = 0; i < 40; i++)
             animate_obj();
     }},
    {"an adaptive run that grows the tables",
     [] {
         mst.adaptive_step = 1;
         for (int i = 0; i < 100; i++)
             add_mass(10 + i, 500);
         for (int i = 0; i < 10; i++)
             animate_obj();
     }},
};

TEST_F(History, UndoBringsBackTheStateBeforeEachActionAndRedoTheStateAfter)
{
    for (const action_case &c : k_actions) {
        SCOPED_TRACE(c.name);
        reset_store();
        build_small();
        mst.cur_ks = 2.5;
        if (c.prepare)
            c.prepare();
        state_copy before = state_copy::take();
        std::string file_before = saved_bytes();

        history_record();
        c.act();
        state_copy after = state_copy::take();
        std::string file_after = saved_bytes();
        ASSERT_NE(before, after) << "the action changed nothing";

        unsigned gen = store_generation;
        ASSERT_TRUE(history_undo());
        EXPECT_NE(store_generation, gen);
        EXPECT_TRUE(state_copy::take() == before);
        EXPECT_EQ(saved_bytes(), file_before);
        expect_store_sound();

        gen = store_generation;
        ASSERT_TRUE(history_redo());
        EXPECT_NE(store_generation, gen);
        EXPECT_TRUE(state_copy::take() == after);
        EXPECT_EQ(saved_bytes(), file_after);
        expect_store_sound();

        // Back and forth again: the steps survive being used.
        ASSERT_TRUE(history_undo());
        EXPECT_TRUE(state_copy::take() == before);
    }
}

TEST_F(History, NothingToUndoOrRedoChangesNothing)
{
    build_small();
    state_copy now = state_copy::take();
    unsigned gen = store_generation;
    EXPECT_FALSE(history_can_undo());
    EXPECT_FALSE(history_can_redo());
    EXPECT_FALSE(history_undo());
    EXPECT_FALSE(history_redo());
    EXPECT_EQ(store_generation, gen);
    EXPECT_TRUE(state_copy::take() == now);

    history_record();
    add_mass(1, 1);
    EXPECT_TRUE(history_undo());
    EXPECT_FALSE(history_undo());
    EXPECT_TRUE(history_redo());
    EXPECT_FALSE(history_redo());
}

TEST_F(History, StepsUndoInOrderBackToTheFirst)
{
    std::vector<state_copy> states;
    for (int i = 0; i < 6; i++) {
        states.push_back(state_copy::take());
        history_record();
        add_mass(10.0 * i, 5.0 * i);
        mst.cur_mass = 1.0 + i;
    }
    state_copy last = state_copy::take();
    for (int i = 5; i >= 0; i--) {
        ASSERT_TRUE(history_undo());
        EXPECT_TRUE(state_copy::take() == states[i]) << "step " << i;
    }
    for (int i = 1; i < 6; i++) {
        ASSERT_TRUE(history_redo());
        EXPECT_TRUE(state_copy::take() == states[i]) << "step " << i;
    }
    ASSERT_TRUE(history_redo());
    EXPECT_TRUE(state_copy::take() == last);
}

TEST_F(History, ANewRecordDropsTheRedoSteps)
{
    history_record();
    add_mass(1, 2);
    history_record();
    add_mass(3, 4);
    ASSERT_TRUE(history_undo());
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(history_redo_count(), 2);
    history_record();
    add_mass(5, 6);
    EXPECT_FALSE(history_can_redo());
    EXPECT_FALSE(history_redo());
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(num_mass, 1);
}

TEST_F(History, ARecordAfterAnActionThatChangedNothingAddsNoStep)
{
    build_small();
    history_record();  // say a Delete with nothing selected
    history_record();
    EXPECT_EQ(history_undo_count(), 1);
    add_mass(7, 7);
    history_record();
    EXPECT_EQ(history_undo_count(), 2);
}

TEST_F(History, StepsThatChangedNothingAreSkippedByUndoAndRedo)
{
    // A front end records before any action that may change something; one
    // that then changed nothing must not cost the user a key press.
    build_small();
    state_copy first = state_copy::take();
    history_record();
    add_mass(7, 7);
    state_copy second = state_copy::take();
    history_record();  // an arrow click on a slider already at its limit
    ASSERT_EQ(history_undo_count(), 2);
    ASSERT_TRUE(history_undo());
    EXPECT_TRUE(state_copy::take() == first);
    EXPECT_FALSE(history_can_undo());
    ASSERT_TRUE(history_redo());
    EXPECT_TRUE(state_copy::take() == second);
    // Nothing but unchanged steps left: no undo, nothing touched.
    history_clear();
    history_record();
    unsigned gen = store_generation;
    EXPECT_FALSE(history_undo());
    EXPECT_EQ(store_generation, gen);
    EXPECT_TRUE(state_copy::take() == second);
}

TEST_F(History, UndoingARunBringsBackTheSimulatedTimeAndALoadStartsItAtZero)
{
    build_small();
    mst.bf_mode[FR_GRAV] = 4;
    simulated_time = 1.5;
    history_record();
    for (int i = 0; i < 8; i++)
        animate_obj();
    EXPECT_DOUBLE_EQ(simulated_time, 1.5 + 8 * mst.cur_dt);
    double after = simulated_time;
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(simulated_time, 1.5);
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(simulated_time, after);
    ASSERT_EQ(load_file(QM_SOURCE_DIR "/examples/bridge.qmf", true), FS_OK);
    EXPECT_EQ(simulated_time, after) << "an insert keeps the time";
    ASSERT_EQ(load_file(QM_SOURCE_DIR "/examples/bridge.qmf", false), FS_OK);
    EXPECT_EQ(simulated_time, 0.0);
}

TEST_F(History, StatesThatDifferOnlyInTheSimulatedTimeAreStepsOfTheirOwn)
{
    // A run over masses that are all fixed moves nothing but the clock;
    // each such run is still a step that undo takes back.
    build_small();
    for (int i = 1; i < num_mass; i++)
        masses[i].status |= S_FIXED;
    mst.bf_mode[FR_GRAV] = 4;
    history_record();  // the first run's start
    for (int i = 0; i < 4; i++)
        animate_obj();
    double after_first = simulated_time;
    ASSERT_GT(after_first, 0.0);
    history_record();  // the second run's start
    EXPECT_EQ(history_undo_count(), 2);
    for (int i = 0; i < 4; i++)
        animate_obj();
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(simulated_time, after_first);
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(simulated_time, 0.0);
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(simulated_time, after_first);
}

TEST_F(History, UndoWhileTheRubberBandIsAttachedDetachesIt)
{
    build_small();
    attach_fake_spring(2);
    move_fake_mass(10, 20);
    history_record();
    add_mass(1, 1);
    ASSERT_TRUE(history_undo());
    EXPECT_FALSE(springs[fake_spring].status & S_ALIVE);
    expect_store_sound();
}

TEST_F(History, TheStoreStaysUsableAfterUndoingAcrossATableGrowth)
{
    // Up from the small store to a grown one, and back down.
    build_small();
    history_record();
    build_grid(12);
    int grown = num_mass;
    ASSERT_GT(grown, 64);
    history_record();
    delete_all();
    init_objects();

    ASSERT_TRUE(history_undo());  // back to the grid, from an empty store
    EXPECT_EQ(num_mass, grown);
    expect_store_sound();
    for (int i = 0; i < 200; i++)
        add_spring(add_mass(i, i), 1 + i % 100);
    expect_store_sound();

    ASSERT_TRUE(history_undo());  // down to three masses
    EXPECT_EQ(num_mass, 4);
    EXPECT_EQ(num_spring, 3);
    expect_store_sound();
    for (int i = 0; i < 300; i++)
        add_spring(add_mass(i, 2 * i), 1 + i % 3);
    expect_store_sound();
    select_all();
    delete_selected();
    expect_store_sound();
}

TEST_F(History, ParametersAndTheUnderlinedForceComeBack)
{
    history_record();
    mst.bf_mode[FR_CENTER] = 4 + FR_CENTER;
    cur_force = FR_CENTER;
    mst.cur_grav_val[FR_CENTER] = -0.0;
    mst.cur_dt = 0.1;
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(mst.bf_mode[FR_CENTER], -1);
    EXPECT_EQ(cur_force, FR_GRAV);
    EXPECT_EQ(bits(mst.cur_grav_val[FR_CENTER]), bits(10.0));
    EXPECT_EQ(mst.cur_dt, 0.025);
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(cur_force, FR_CENTER);
    EXPECT_EQ(bits(mst.cur_grav_val[FR_CENTER]), bits(-0.0));
}

TEST_F(History, TheSaveStateSnapshotIsLeftAlone)
{
    build_small();
    save_state();
    sim_state saved_params = sst;
    mass *snapshot = masses_save;
    history_record();
    select_all();
    delete_selected();
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(masses_save, snapshot);
    EXPECT_EQ(num_mass_saved, 4);
    EXPECT_EQ(memcmp(&sst, &saved_params, sizeof sst), 0);
    EXPECT_TRUE(have_saved_state());
}

// --- limits ----------------------------------------------------------------

TEST_F(History, TheHundredAndFirstStepDropsTheFirst)
{
    // The user is promised 100 steps of undo.  Each record is made before
    // its change, as a front end makes it.
    for (int i = 0; i < 101; i++) {
        history_record();
        mst.cur_mass = 2.0 + i;
    }
    EXPECT_EQ(history_undo_count(), 100);
    int undone = 0;
    while (history_undo())
        undone++;
    EXPECT_EQ(undone, 100);
    // The oldest step left is the second recorded: the state after the
    // first change.
    EXPECT_EQ(mst.cur_mass, 2.0);
}

TEST_F(History, TheStepsOfABigStructureFillAQuarterGigabyteAndNoMore)
{
    // Every step moves all 40 000 masses of a 200 x 200 grid, so each costs
    // its own copy of them (about 2.9 MB): well before 100 steps the
    // 256 MB the history may hold is full, and from then on the oldest
    // steps go to make room.
    const size_t limit = (size_t)256 << 20;
    build_grid(200);
    select_all();
    const int records = 100;
    size_t one = 0;
    for (int i = 0; i < records; i++) {
        translate_selobj(1, 0);
        size_t before = history_bytes();
        history_record();
        if (i == 1)
            one = history_bytes() - before;
        ASSERT_LE(history_bytes(), limit) << "after record " << i;
    }
    ASSERT_GT(one, (size_t)40000 * 72);
    int kept = history_undo_count();
    EXPECT_LT(kept, records);
    // As many as fit: one step more would not have.
    EXPECT_GT(history_bytes() + one, limit) << kept << " steps kept";
    // The oldest kept is the last `kept` records' first, and it comes back.
    const double x0 = masses[1].x - records;
    while (history_undo()) {
    }
    EXPECT_EQ(masses[1].x, x0 + (records - kept + 1));
    expect_store_sound();
}

TEST_F(History, TheStepLimitIsSettable)
{
    history_set_limits(3, HISTORY_MAX_BYTES);
    for (int i = 0; i < 10; i++) {
        mst.cur_rest = 0.01 * i;
        history_record();
    }
    EXPECT_EQ(history_undo_count(), 3);
    while (history_undo()) {
    }
    EXPECT_EQ(mst.cur_rest, 0.01 * 7);
}

TEST_F(History, OverTheByteLimitTheOldestStepsGoAndTheNewestStays)
{
    build_grid(40);
    // Each step moves every mass, so no two share their mass blocks.
    history_record();
    size_t one = history_bytes();
    ASSERT_GT(one, (size_t)1600 * 72);
    history_set_limits(HISTORY_MAX_STEPS, one * 5 / 2);
    std::vector<state_copy> states;
    for (int i = 0; i < 6; i++) {
        select_all();
        translate_selobj(1, 0);
        states.push_back(state_copy::take());
        history_record();
        EXPECT_LE(history_bytes(), one * 5 / 2);
    }
    int kept = history_undo_count();
    EXPECT_GE(kept, 1);
    ASSERT_LT(kept, 7);
    while (history_undo()) {
    }
    // The oldest kept is the last `kept` records' first.
    EXPECT_TRUE(state_copy::take() == states[6 - kept]);
    expect_store_sound();
}

TEST_F(History, TheNewestStepIsKeptWhateverItsSize)
{
    build_grid(20);
    history_set_limits(HISTORY_MAX_STEPS, 1);
    state_copy before = state_copy::take();
    history_record();
    EXPECT_EQ(history_undo_count(), 1);
    select_all();
    delete_selected();
    history_record();
    EXPECT_EQ(history_undo_count(), 1);
    add_mass(3, 3);
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(num_mass, 401);
    EXPECT_FALSE(history_undo());
    EXPECT_NE(state_copy::take(), before);
}

TEST_F(History, ASmallChangeToABigStructureCostsLittleMemory)
{
    build_grid(100);
    history_record();
    size_t first = history_bytes();
    add_mass(5, 5);
    history_record();
    size_t second = history_bytes() - first;
    EXPECT_LT(second * 10, first) << "first step " << first << " bytes, second " << second;
    // A run moves the masses but no spring: the spring blocks stay shared.
    mst.bf_mode[FR_GRAV] = 4;
    animate_obj();
    size_t before_run = history_bytes();
    history_record();
    size_t run = history_bytes() - before_run;
    EXPECT_LT(run, first * 3 / 4);
}

TEST_F(History, ClearingDropsEveryStepAndItsMemory)
{
    build_grid(10);
    history_record();
    add_mass(1, 1);
    history_record();
    history_undo();
    EXPECT_GT(history_bytes(), 0u);
    history_clear();
    EXPECT_EQ(history_bytes(), 0u);
    EXPECT_FALSE(history_can_undo());
    EXPECT_FALSE(history_can_redo());
}

TEST_F(History, TheChangeCounterGrowsWithEveryRecordUndoAndRedo)
{
    unsigned long c = history_changes();
    history_record();
    EXPECT_EQ(history_changes(), c + 1);
    add_mass(1, 1);
    history_undo();
    EXPECT_EQ(history_changes(), c + 2);
    history_redo();
    EXPECT_EQ(history_changes(), c + 3);
    history_undo();
    history_undo();  // nothing left: no change
    EXPECT_EQ(history_changes(), c + 4);
}

// --- restore state -----------------------------------------------------------

TEST_F(History, HaveSavedStateTellsWhetherRestoreStateHasASnapshot)
{
    free(masses_save);
    free(springs_save);
    masses_save = nullptr;
    springs_save = nullptr;
    EXPECT_FALSE(have_saved_state());
    save_state();
    EXPECT_TRUE(have_saved_state());
}

}  // namespace
