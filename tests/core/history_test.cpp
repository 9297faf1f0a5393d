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

#include "builder.h"
#include "core/file.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/select.h"
#include "core/store_check.h"
#include "core/world.h"

namespace {

// Comparing bits is stricter than comparing doubles: 0.0 == -0.0 holds although their bits differ,
// and a NaN is unequal to itself although its bits match. The memcpy reads the representation
// without breaking the aliasing rules.
uint64_t bits(double d)
{
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}

// Every field the store owns, bit for bit, and the parameter record.
struct state_copy {
    // Eight entries for each mass slot, so the length of the vector also records how many slots
    // the table had.
    std::vector<uint64_t> mass_bits;
    std::vector<int> mass_ints;
    std::vector<uint64_t> spring_bits;
    std::vector<int> spring_ints;
    // Integers and doubles share this vector, so the meaning of an entry lies in its place alone.
    // take() must push them in one fixed order.
    std::vector<uint64_t> params;
    int force = 0;
    uint64_t time = 0;

    static state_copy take(const World &w)
    {
        state_copy c;
        // The loop asks for no status, so slots of deleted masses are copied too. An undo has to
        // bring back the whole table, not just the objects still alive in it.
        for (int i = 0; i < w.num_mass; i++) {
            const_mass_ref m = w.masses[i];
            for (double d : {m.x, m.y, m.vx, m.vy, m.ax, m.ay, m.mass_val, m.elastic})
                c.mass_bits.push_back(bits(d));
            c.mass_ints.push_back(m.radius);
            c.mass_ints.push_back(m.status);
        }
        for (int i = 0; i < w.num_spring; i++) {
            const spring &s = w.springs[i];
            for (double d : {s.ks, s.kd, s.restlen})
                c.spring_bits.push_back(bits(d));
            c.spring_ints.push_back(s.m1);
            c.spring_ints.push_back(s.m2);
            c.spring_ints.push_back(s.status);
        }
        const sim_state &p = w.params;
        for (double d : {p.cur_mass, p.cur_rest, p.cur_ks, p.cur_kd, p.cur_visc, p.cur_stick,
                         p.cur_dt, p.cur_prec, p.cur_gsnap})
            c.params.push_back(bits(d));
        for (int f = 0; f < BF_NUM; f++) {
            c.params.push_back(bits(p.cur_grav_val[f]));
            c.params.push_back(bits(p.cur_misc_val[f]));
            // Going through int64_t extends the sign, so a negative value keeps a pattern of its
            // own: -1 becomes 64 one bits.
            c.params.push_back((uint64_t)(int64_t)p.force_on[f]);
        }
        // The casts give the list a single element type, which a braced list in a range for needs
        // when bool and int members are mixed.
        for (int v :
             {(int)p.fix_mass, (int)p.show_spring, p.center_id, (int)p.adaptive_step,
              (int)p.grid_snap, (int)p.w_top, (int)p.w_left, (int)p.w_right, (int)p.w_bottom})
            c.params.push_back((uint64_t)(int64_t)v);
        c.force = w.chosen_force;
        c.time = bits(w.simulated_time);
        return c;
    }

    // Vectors of different length compare unequal, so a table with an added or missing slot is
    // caught without comparing the counts.
    bool operator==(const state_copy &o) const
    {
        return mass_bits == o.mass_bits && mass_ints == o.mass_ints &&
               spring_bits == o.spring_bits && spring_ints == o.spring_ints && params == o.params &&
               force == o.force && time == o.time;
    }
    bool operator!=(const state_copy &o) const { return !(*this == o); }
};

// The builder converts to the index of the new mass, which is what the callers keep. This overload
// fixes the elasticity and the radius, so that two masses of the same weight differ in position
// alone.
int add_mass(World &w, double x, double y, double m = 1.0)
{
    return qmtest::add_mass(w, x, y).weight(m).elastic(0.75).radius_from_weight();
}

int add_spring(World &w, int a, int b)
{
    return qmtest::add_spring(w, a, b).k(2.5, 0.5).rest(30.0);
}

// Three masses and two springs, with positions that print inexactly.
void build_small(World &w)
{
    int a = add_mass(w, 100.1, 200.3);
    // 0.1 + 0.2 is 0.30000000000000004 in binary, not 0.3. A history that went through rounded
    // text would lose the last digits and fail the comparison of bits.
    int b = add_mass(w, 0.1 + 0.2, 250.7, 2.0);
    int c = add_mass(w, 300.0 / 7.0, 400.0 / 3.0);
    add_spring(w, a, b);
    add_spring(w, b, c);
    // Negative zero equals zero under ==, so only the comparison by bits notices if its sign gets
    // lost. The tiny 1e-300 below would likewise vanish in any fixed-point form.
    w.masses[c].vx = -0.0;
    w.masses[a].vy = 1e-300;
}

// Adds n * n masses row by row, each joined to its right and its next-row neighbour, which makes 2
// * n * (n - 1) springs: 144 masses and 264 springs for n = 12. The small offsets keep the
// coordinates from being all round numbers.
void build_grid(World &w, int n)
{
    // Taken before anything is added, because the index arithmetic below counts from the first
    // mass of the grid. It relies on new masses getting consecutive indices: with n = 12, row 1
    // and column 2 is first + 14.
    int first = w.num_mass;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            add_mass(w, 40 + 20 * c + 0.001 * r, 40 + 20 * r + 0.002 * c);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int i = first + r * n + c;
            // The last column has no right neighbour; without this test i + 1 would be the first
            // mass of the next row.
            if (c + 1 < n)
                add_spring(w, i, i + 1);
            if (r + 1 < n)
                add_spring(w, i, i + n);
        }
}

// The store's invariants (store_check), with no pull in progress: the
// rubber band is dead.
void expect_store_sound(const World &w)
{
    // store_check answers with a text, and an empty one means that it found nothing to report.
    // Comparing with "" prints that text when the check fails.
    EXPECT_EQ(store_check(w), "");
    ASSERT_NE(w.springs, nullptr);
    EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE);
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/qm-history-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // What Save File writes for the store of world as it is now.
    std::string saved_bytes(const World &world)
    {
        // Each call overwrites the same file, so the caller keeps the returned bytes, not the
        // path, to compare two states.
        std::string p = dir_ + "/out.qmf";
        // An ASSERT macro returns without a value and so cannot stand in a function that returns a
        // string; EXPECT notes the failure and goes on.
        EXPECT_EQ(save_file(world, p.c_str()), FS_OK);
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string dir_;
    World w;
};

// --- one step per action ---------------------------------------------------

struct action_case {
    const char *name;
    std::function<void(World &)> act;
    // Work done here belongs to the state that undo must return to. Most cases need none and leave
    // it null, which the test checks before the call.
    std::function<void(World &)> prepare = nullptr;  // before the state to come back to
};

void select_masses(World &w, std::initializer_list<int> which)
{
    for (int m : which)
        select_object(w, m, 1, 0);
}

// The indices in these cases refer to build_small: a new store already counts one slot, so its
// three masses are 1, 2 and 3. A new case must change something that state_copy sees, or the test
// stops at its check that before and after differ.
const action_case k_actions[] = {
    {"place a mass", [](World &w) { add_mass(w, 50.5, 60.25); }},
    {"draw a spring", [](World &w) { add_spring(w, 1, 3); }},
    {"delete the selection",
     [](World &w) {
         select_all(w);
         delete_selected(w);
     }},
    {"delete the centre mass", [](World &w) { delete_selected(w); },
     [](World &w) {
         // The mass stays selected after it is made the centre, so the action has only to delete
         // it. Undo must then bring back both the mass and the center_id in the parameters.
         select_masses(w, {2});
         set_center(w);
     }},
    {"drag the selection",
     [](World &w) {
         // The same calls in the order of a drag: hold the selection still, move it, let it go.
         // The temporary hold is over before the state after is taken.
         select_masses(w, {1, 3});
         tempfixed_obj(w, 1);
         translate_selobj(w, 17, -9);
         tempfixed_obj(w, 0);
     }},
    {"duplicate",
     [](World &w) {
         select_all(w);
         duplicate_selected(w);
     }},
    {"set rest length",
     [](World &w) {
         select_all(w);
         set_sel_restlen(w);
     }},
    {"fix the selection",
     [](World &w) {
         select_masses(w, {2});
         w.masses[2].status |= S_FIXED;
     }},
    {"slider on the selection",
     [](World &w) {
         select_all(w);
         w.params.cur_mass = 4.5;
         // Starts at 1 to leave out the slot that a new store already has. Weight and radius are
         // set together, as the radius is worked out from the weight.
         for (int i = 1; i < w.num_mass; i++)
             if (w.masses[i].status & S_SELECTED) {
                 w.masses[i].mass_val = w.params.cur_mass;
                 w.masses[i].radius = mass_radius(w, w.params.cur_mass);
             }
     }},
    {"parameter slider", [](World &w) { w.params.cur_visc = 0.3; }},
    {"force switched on",
     [](World &w) {
         // Changes the parameter record and chosen_force at once. The latter lies outside params,
         // so a history that kept params alone would fail here.
         w.params.force_on[FR_WALL] = 1;
         w.chosen_force = FR_WALL;
     }},
    {"wall switched off", [](World &w) { w.params.w_bottom = 0; }},
    {"reset",
     [](World &w) {
         // The objects go first and init_objects comes last, so that the tables are set up anew
         // after everything has been dropped.
         delete_all(w);
         w.params = default_params;
         init_objects(w);
     }},
    {"load a file",
     [](World &w) { ASSERT_EQ(load_file(w, QM_SOURCE_DIR "/examples/bridge.qmf", false), FS_OK); }},
    {"insert a file",
     [](World &w) { ASSERT_EQ(load_file(w, QM_SOURCE_DIR "/examples/chain.qmf", true), FS_OK); }},
    {"a run",
     [](World &w) {
         w.params.force_on[FR_GRAV] = 1;
         for (int i = 0; i < 40; i++)
             animate_obj(w);
     }},
    {"an adaptive run that grows the tables",
     [](World &w) {
         // The three masses and the slot already there make four, and a hundred more bring the
         // table to 104 slots. Undo must therefore return to a smaller table than the one it
         // finds.
         w.params.adaptive_step = 1;
         for (int i = 0; i < 100; i++)
             add_mass(w, 10 + i, 500);
         for (int i = 0; i < 10; i++)
             animate_obj(w);
     }},
};

TEST_F(History, UndoBringsBackTheStateBeforeEachActionAndRedoTheStateAfter)
{
    for (const action_case &c : k_actions) {
        SCOPED_TRACE(c.name);
        // A world for each case keeps the history and the objects of one action out of the next.
        World cw;
        build_small(cw);
        cw.params.cur_ks = 2.5;
        if (c.prepare)
            c.prepare(cw);
        state_copy before = state_copy::take(cw);
        std::string file_before = saved_bytes(cw);

        // The record comes before the action, since a step holds the state to return to. The state
        // after is not recorded here, so undo itself has to keep it for the redo.
        history_record(cw);
        c.act(cw);
        state_copy after = state_copy::take(cw);
        std::string file_after = saved_bytes(cw);
        ASSERT_NE(before, after) << "the action changed nothing";

        unsigned gen = cw.store_generation;
        ASSERT_TRUE(history_undo(cw));
        // A changed generation tells holders of indices that the tables were replaced. The test
        // asks only that it differs, not that it grows by one.
        EXPECT_NE(cw.store_generation, gen);
        EXPECT_TRUE(state_copy::take(cw) == before);
        EXPECT_EQ(saved_bytes(cw), file_before);
        expect_store_sound(cw);

        gen = cw.store_generation;
        ASSERT_TRUE(history_redo(cw));
        EXPECT_NE(cw.store_generation, gen);
        EXPECT_TRUE(state_copy::take(cw) == after);
        EXPECT_EQ(saved_bytes(cw), file_after);
        expect_store_sound(cw);

        // Back and forth again: the steps survive being used.
        ASSERT_TRUE(history_undo(cw));
        EXPECT_TRUE(state_copy::take(cw) == before);
    }
}

TEST_F(History, NothingToUndoOrRedoChangesNothing)
{
    build_small(w);
    state_copy now = state_copy::take(w);
    unsigned gen = w.store_generation;
    EXPECT_FALSE(history_can_undo(w));
    EXPECT_FALSE(history_can_redo(w));
    EXPECT_FALSE(history_undo(w));
    EXPECT_FALSE(history_redo(w));
    EXPECT_EQ(w.store_generation, gen);
    EXPECT_TRUE(state_copy::take(w) == now);

    history_record(w);
    add_mass(w, 1, 1);
    EXPECT_TRUE(history_undo(w));
    EXPECT_FALSE(history_undo(w));
    EXPECT_TRUE(history_redo(w));
    EXPECT_FALSE(history_redo(w));
}

TEST_F(History, StepsUndoInOrderBackToTheFirst)
{
    std::vector<state_copy> states;
    for (int i = 0; i < 6; i++) {
        // states[i] is what step i recorded. Undo therefore meets them from 5 down to 0, and redo
        // from 1 up to 5, with the sixth redo giving the state after the last change, which no
        // record holds.
        states.push_back(state_copy::take(w));
        history_record(w);
        add_mass(w, 10.0 * i, 5.0 * i);
        w.params.cur_mass = 1.0 + i;
    }
    state_copy last = state_copy::take(w);
    for (int i = 5; i >= 0; i--) {
        ASSERT_TRUE(history_undo(w));
        EXPECT_TRUE(state_copy::take(w) == states[i]) << "step " << i;
    }
    for (int i = 1; i < 6; i++) {
        ASSERT_TRUE(history_redo(w));
        EXPECT_TRUE(state_copy::take(w) == states[i]) << "step " << i;
    }
    ASSERT_TRUE(history_redo(w));
    EXPECT_TRUE(state_copy::take(w) == last);
}

TEST_F(History, ANewRecordDropsTheRedoSteps)
{
    history_record(w);
    add_mass(w, 1, 2);
    history_record(w);
    add_mass(w, 3, 4);
    ASSERT_TRUE(history_undo(w));
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(history_redo_count(w), 2);
    history_record(w);
    add_mass(w, 5, 6);
    EXPECT_FALSE(history_can_redo(w));
    EXPECT_FALSE(history_redo(w));
    ASSERT_TRUE(history_undo(w));
    // A new store counts one slot, so 1 means that the mass at (5, 6) is gone and that neither of
    // the dropped steps came back with it.
    EXPECT_EQ(w.num_mass, 1);
}

TEST_F(History, ARecordAfterAnActionThatChangedNothingAddsNoStep)
{
    build_small(w);
    history_record(w);  // say a Delete with nothing selected
    // The state is the same as in the newest step, so no second step is added. After the mass is
    // placed below, the states differ and the count goes to two.
    history_record(w);
    EXPECT_EQ(history_undo_count(w), 1);
    add_mass(w, 7, 7);
    history_record(w);
    EXPECT_EQ(history_undo_count(w), 2);
}

TEST_F(History, StepsThatChangedNothingAreSkippedByUndoAndRedo)
{
    // A front end records before any action that may change something; one
    // that then changed nothing must not cost the user a key press.
    build_small(w);
    state_copy first = state_copy::take(w);
    history_record(w);
    add_mass(w, 7, 7);
    state_copy second = state_copy::take(w);
    history_record(w);  // an arrow click on a slider already at its limit
    ASSERT_EQ(history_undo_count(w), 2);
    // The newest step equals the present state, so undo passes over it and lands on the first in
    // one call. That uses up both steps, and one redo leads back to the second state.
    ASSERT_TRUE(history_undo(w));
    EXPECT_TRUE(state_copy::take(w) == first);
    EXPECT_FALSE(history_can_undo(w));
    ASSERT_TRUE(history_redo(w));
    EXPECT_TRUE(state_copy::take(w) == second);
    // Nothing but unchanged steps left: no undo, nothing touched.
    history_clear(w);
    history_record(w);
    unsigned gen = w.store_generation;
    EXPECT_FALSE(history_undo(w));
    EXPECT_EQ(w.store_generation, gen);
    EXPECT_TRUE(state_copy::take(w) == second);
}

TEST_F(History, UndoingARunBringsBackTheSimulatedTimeAndALoadStartsItAtZero)
{
    build_small(w);
    w.params.force_on[FR_GRAV] = 1;
    w.simulated_time = 1.5;
    history_record(w);
    for (int i = 0; i < 8; i++)
        animate_obj(w);
    // Eight additions of cur_dt may round differently from one multiplication, hence the
    // comparison with a tolerance. With the default step of 0.025 the clock goes from 1.5 to 1.7.
    // The checks after undo and redo are exact, because there the value is restored and not
    // computed.
    EXPECT_DOUBLE_EQ(w.simulated_time, 1.5 + 8 * w.params.cur_dt);
    double after = w.simulated_time;
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.simulated_time, 1.5);
    ASSERT_TRUE(history_redo(w));
    EXPECT_EQ(w.simulated_time, after);
    ASSERT_EQ(load_file(w, QM_SOURCE_DIR "/examples/bridge.qmf", true), FS_OK);
    EXPECT_EQ(w.simulated_time, after) << "an insert keeps the time";
    ASSERT_EQ(load_file(w, QM_SOURCE_DIR "/examples/bridge.qmf", false), FS_OK);
    EXPECT_EQ(w.simulated_time, 0.0);
}

TEST_F(History, StatesThatDifferOnlyInTheSimulatedTimeAreStepsOfTheirOwn)
{
    // A run over masses that are all fixed moves nothing but the clock;
    // each such run is still a step that undo takes back.
    build_small(w);
    for (int i = 1; i < w.num_mass; i++)
        w.masses[i].status |= S_FIXED;
    w.params.force_on[FR_GRAV] = 1;
    history_record(w);  // the first run's start
    for (int i = 0; i < 4; i++)
        animate_obj(w);
    double after_first = w.simulated_time;
    ASSERT_GT(after_first, 0.0);
    // The store is the same as at the first record and only the clock has moved. If the test for
    // an unchanged state left out the time, this record would be dropped and the count would stay
    // at one.
    history_record(w);  // the second run's start
    EXPECT_EQ(history_undo_count(w), 2);
    for (int i = 0; i < 4; i++)
        animate_obj(w);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.simulated_time, after_first);
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.simulated_time, 0.0);
    ASSERT_TRUE(history_redo(w));
    EXPECT_EQ(w.simulated_time, after_first);
}

TEST_F(History, UndoWhileTheRubberBandIsAttachedDetachesIt)
{
    build_small(w);
    attach_band_spring(w, 2);
    move_band_mass(w, 10, 20);
    history_record(w);
    add_mass(w, 1, 1);
    // The recorded state has the band spring alive, yet it comes back dead: the pull belongs to a
    // pointer gesture and not to the structure.
    ASSERT_TRUE(history_undo(w));
    EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE);
    expect_store_sound(w);
}

TEST_F(History, TheStoreStaysUsableAfterUndoingAcrossATableGrowth)
{
    // Up from the small store to a grown one, and back down.
    build_small(w);
    history_record(w);
    // Adds 144 masses to the four slots in use, well past the 64 asserted below.
    build_grid(w, 12);
    int grown = w.num_mass;
    ASSERT_GT(grown, 64);
    history_record(w);
    delete_all(w);
    init_objects(w);

    ASSERT_TRUE(history_undo(w));  // back to the grid, from an empty store
    EXPECT_EQ(w.num_mass, grown);
    expect_store_sound(w);
    // Adding after an undo shows that the restored tables can still grow. 1 + i % 100 stays
    // between 1 and 100, all of them masses present in the restored store.
    for (int i = 0; i < 200; i++)
        add_spring(w, add_mass(w, i, i), 1 + i % 100);
    expect_store_sound(w);

    // The 200 masses just added were not recorded, so they go along with the grid and undo leads
    // straight to the small store. Its counts are one slot more than the three masses and two
    // springs.
    ASSERT_TRUE(history_undo(w));  // down to three masses
    EXPECT_EQ(w.num_mass, 4);
    EXPECT_EQ(w.num_spring, 3);
    expect_store_sound(w);
    // The same growth from the small tables. The ends now come from 1 + i % 3, as masses 1 to 3
    // are the ones sure to be there from before.
    for (int i = 0; i < 300; i++)
        add_spring(w, add_mass(w, i, 2 * i), 1 + i % 3);
    expect_store_sound(w);
    select_all(w);
    delete_selected(w);
    expect_store_sound(w);
}

TEST_F(History, ParametersAndTheUnderlinedForceComeBack)
{
    history_record(w);
    w.params.force_on[FR_CENTER] = 1;
    w.chosen_force = FR_CENTER;
    w.params.cur_grav_val[FR_CENTER] = -0.0;
    w.params.cur_dt = 0.1;
    ASSERT_TRUE(history_undo(w));
    EXPECT_EQ(w.params.force_on[FR_CENTER], 0);
    EXPECT_EQ(w.chosen_force, FR_GRAV);
    // Compared by bits, because the redo below must bring back -0.0 and an ordinary comparison
    // would accept 0.0 in its place.
    EXPECT_EQ(bits(w.params.cur_grav_val[FR_CENTER]), bits(10.0));
    EXPECT_EQ(w.params.cur_dt, 0.025);
    ASSERT_TRUE(history_redo(w));
    EXPECT_EQ(w.chosen_force, FR_CENTER);
    EXPECT_EQ(bits(w.params.cur_grav_val[FR_CENTER]), bits(-0.0));
}

TEST_F(History, TheSaveStateSnapshotIsLeftAlone)
{
    build_small(w);
    save_state(w);
    sim_state saved_params = w.saved_params;
    const mass_state *snapshot = w.snapshot.masses.st;
    history_record(w);
    select_all(w);
    delete_selected(w);
    ASSERT_TRUE(history_undo(w));
    // The pointer itself is compared: undo must neither free the snapshot nor replace it with an
    // equal copy. Restore State and undo keep their states apart.
    EXPECT_EQ(w.snapshot.masses.st, snapshot);
    EXPECT_EQ(w.snapshot.num_mass, 4);
    EXPECT_EQ(memcmp(&w.saved_params, &saved_params, sizeof w.saved_params), 0);
    EXPECT_TRUE(have_saved_state(w));
}

// --- limits ----------------------------------------------------------------

TEST_F(History, TheHundredAndFirstStepDropsTheFirst)
{
    // The user is promised 100 steps of undo.  Each record is made before
    // its change, as a front end makes it.
    for (int i = 0; i < 101; i++) {
        // Record i holds the value set in round i - 1. The last change leaves 102.0, and a hundred
        // undos lead from there through 101.0 down to 2.0, while the starting value went with the
        // dropped step.
        history_record(w);
        w.params.cur_mass = 2.0 + i;
    }
    EXPECT_EQ(history_undo_count(w), 100);
    int undone = 0;
    while (history_undo(w))
        undone++;
    EXPECT_EQ(undone, 100);
    // The oldest step left is the second recorded: the state after the
    // first change.
    EXPECT_EQ(w.params.cur_mass, 2.0);
}

TEST_F(History, TheStepsOfABigStructureFillAQuarterGigabyteAndNoMore)
{
    // Every step moves all 40 000 masses of a 200 x 200 grid, so each costs
    // its own copy of them (about 2.9 MB): well before 100 steps the
    // 256 MB the history may hold is full, and from then on the oldest
    // steps go to make room.
    const size_t limit = (size_t)256 << 20;
    build_grid(w, 200);
    select_all(w);
    const int records = 100;
    size_t one = 0;
    for (int i = 0; i < records; i++) {
        translate_selobj(w, 1, 0);
        size_t before = history_bytes(w);
        history_record(w);
        // Measured at the second record, because the first also pays for the springs. Later steps
        // share those and add little but their copy of the masses.
        if (i == 1)
            one = history_bytes(w) - before;
        ASSERT_LE(history_bytes(w), limit) << "after record " << i;
    }
    // 72 bytes are the eight doubles and two ints of one mass, so a step that costs less could not
    // hold its own copy of all 40 000.
    ASSERT_GT(one, (size_t)40000 * 72);
    int kept = history_undo_count(w);
    EXPECT_LT(kept, records);
    // As many as fit: one step more would not have.
    EXPECT_GT(history_bytes(w) + one, limit) << kept << " steps kept";
    // The oldest kept is the last `kept` records' first, and it comes back.
    const double x0 = w.masses[1].x - records;
    while (history_undo(w)) {
    }
    // Suppose 92 steps are kept: the oldest is then the ninth record, made after nine moves, and
    // 100 - 92 + 1 = 9. Mass 1 starts at exactly 40, so adding whole units to it brings no
    // rounding.
    EXPECT_EQ(w.masses[1].x, x0 + (records - kept + 1));
    expect_store_sound(w);
}

TEST_F(History, TheStepLimitIsSettable)
{
    history_set_limits(w, 3, HISTORY_MAX_BYTES);
    for (int i = 0; i < 10; i++) {
        w.params.cur_rest = 0.01 * i;
        history_record(w);
    }
    // The records for i = 7, 8 and 9 remain. The newest equals the present state and is passed
    // over, so the undos stop at 0.01 * 7.
    EXPECT_EQ(history_undo_count(w), 3);
    while (history_undo(w)) {
    }
    EXPECT_EQ(w.params.cur_rest, 0.01 * 7);
}

TEST_F(History, OverTheByteLimitTheOldestStepsGoAndTheNewestStays)
{
    build_grid(w, 40);
    // Each step moves every mass, so no two share their mass blocks.
    history_record(w);
    size_t one = history_bytes(w);
    ASSERT_GT(one, (size_t)1600 * 72);
    // Two and a half times the first step, which includes the springs. The limit is lowered while
    // that step is already held, and it must go once the later ones need its room.
    history_set_limits(w, HISTORY_MAX_STEPS, one * 5 / 2);
    std::vector<state_copy> states;
    for (int i = 0; i < 6; i++) {
        select_all(w);
        translate_selobj(w, 1, 0);
        states.push_back(state_copy::take(w));
        history_record(w);
        EXPECT_LE(history_bytes(w), one * 5 / 2);
    }
    int kept = history_undo_count(w);
    EXPECT_GE(kept, 1);
    // Fatal on purpose, since the index below would be negative with seven steps kept. Seven
    // records were made but states lacks the first, so with three kept the oldest is states[3].
    ASSERT_LT(kept, 7);
    while (history_undo(w)) {
    }
    // The oldest kept is the last `kept` records' first.
    EXPECT_TRUE(state_copy::take(w) == states[6 - kept]);
    expect_store_sound(w);
}

TEST_F(History, TheNewestStepIsKeptWhateverItsSize)
{
    build_grid(w, 20);
    // One byte is less than any step of this grid needs, so the limit alone would leave no step at
    // all.
    history_set_limits(w, HISTORY_MAX_STEPS, 1);
    state_copy before = state_copy::take(w);
    history_record(w);
    EXPECT_EQ(history_undo_count(w), 1);
    select_all(w);
    delete_selected(w);
    history_record(w);
    EXPECT_EQ(history_undo_count(w), 1);
    add_mass(w, 3, 3);
    ASSERT_TRUE(history_undo(w));
    // 400 masses and the slot already there: deleted masses keep their slots, so the count does
    // not fall. The step that came back is the one recorded after the delete, as the earlier one
    // had to make room for it.
    EXPECT_EQ(w.num_mass, 401);
    EXPECT_FALSE(history_undo(w));
    EXPECT_NE(state_copy::take(w), before);
}

TEST_F(History, ASmallChangeToABigStructureCostsLittleMemory)
{
    build_grid(w, 100);
    history_record(w);
    size_t first = history_bytes(w);
    add_mass(w, 5, 5);
    history_record(w);
    size_t second = history_bytes(w) - first;
    // One mass more leaves nearly all of the 10 000 masses and all the springs as they were. The
    // second step shares those blocks with the first and pays for the changed ones, under a tenth
    // of the first.
    EXPECT_LT(second * 10, first) << "first step " << first << " bytes, second " << second;
    // A run moves the masses but no spring: the spring blocks stay shared.
    w.params.force_on[FR_GRAV] = 1;
    animate_obj(w);
    size_t before_run = history_bytes(w);
    history_record(w);
    size_t run = history_bytes(w) - before_run;
    // Every mass block is new after the run, so this step cannot be nearly free like the last. Had
    // the springs been copied as well, it would cost about as much as the first step and exceed
    // three quarters.
    EXPECT_LT(run, first * 3 / 4);
}

TEST_F(History, ClearingDropsEveryStepAndItsMemory)
{
    build_grid(w, 10);
    history_record(w);
    add_mass(w, 1, 1);
    history_record(w);
    // Leaves a step on the redo side, so that clearing has both lists to empty.
    history_undo(w);
    EXPECT_GT(history_bytes(w), 0u);
    history_clear(w);
    EXPECT_EQ(history_bytes(w), 0u);
    EXPECT_FALSE(history_can_undo(w));
    EXPECT_FALSE(history_can_redo(w));
}

TEST_F(History, TheChangeCounterGrowsWithEveryRecordUndoAndRedo)
{
    // Checked against the starting value, so the test does not depend on where the counter begins.
    // Undo and redo both count upwards, and a caller can compare two readings to learn that
    // something happened in between.
    unsigned long c = history_changes(w);
    history_record(w);
    EXPECT_EQ(history_changes(w), c + 1);
    add_mass(w, 1, 1);
    history_undo(w);
    EXPECT_EQ(history_changes(w), c + 2);
    history_redo(w);
    EXPECT_EQ(history_changes(w), c + 3);
    history_undo(w);
    history_undo(w);  // nothing left: no change
    EXPECT_EQ(history_changes(w), c + 4);
}

// --- restore state -----------------------------------------------------------

TEST_F(History, HaveSavedStateTellsWhetherRestoreStateHasASnapshot)
{
    EXPECT_FALSE(have_saved_state(w));  // a new world has none
    save_state(w);
    EXPECT_TRUE(have_saved_state(w));
}

}  // namespace
