// Many worlds at once: two worlds stepped on two threads of their own at the
// same time, and the batch step (step_worlds) of several worlds, each give
// every world the bits it reaches stepped alone.  Both share the physics'
// pool, whose one job at a time the callers take turns at, and the batch
// hands whole worlds to the pool's threads; the thread-sanitizer build runs
// these too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/state_hash.h"
#include "core/step_worlds.h"
#include "core/world.h"

namespace {

std::string example(const char *name) { return std::string(QM_SOURCE_DIR) + "/examples/" + name; }

void load(World &w, const std::string &path)
{
    ASSERT_EQ(load_file(w, path.c_str(), false), FS_OK) << path;
}

uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Everything a step changes, as bits: every mass's state, acceleration and
// status, the run's totals and the step length.
std::vector<uint64_t> outcome(const World &w)
{
    std::vector<uint64_t> out;
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        for (double v : {m.x, m.y, m.vx, m.vy, m.ax, m.ay})
            out.push_back(bits(v));
        out.push_back((uint64_t)(unsigned)m.status);
    }
    out.push_back((uint64_t)w.num_mass);
    out.push_back(bits(w.simulated_time));
    out.push_back(bits(w.last_dt));
    out.push_back(bits(w.params.cur_dt));
    out.push_back(w.accel_evaluations);
    out.push_back(w.removed_masses);
    return out;
}

// The state hash after each of `steps` steps of w.
std::vector<uint64_t> hashes_along(World &w, int steps)
{
    std::vector<uint64_t> out;
    for (int s = 0; s < steps; s++) {
        animate_obj(w);
        out.push_back(state_hash(w));
    }
    return out;
}

// Every test sets the threads it wants; the fixture puts them back.
class ThreadsRestored : public ::testing::Test {
protected:
    void TearDown() override
    {
        phys_set_threads(0);
        phys_set_items_per_thread(-1);
    }
};

class ConcurrentWorlds : public ThreadsRestored {};
class StepWorlds : public ThreadsRestored {};

// --- two worlds on two threads ----------------------------------------------

// Two worlds loaded from one file, each stepped on a thread of its own at
// the same time, follow the trajectory of one stepped alone, step by step;
// with each step kept on its caller, and with both sharing theirs among the
// pool's threads (every step shared, whatever its size).
TEST_F(ConcurrentWorlds, TwoWorldsFromOneFileSteppedAtOnceMatchOneSteppedAlone)
{
    const int STEPS = 200;
    for (const char *file : {"cloth.qmf", "jelly.qmf"})
        for (int threads : {1, 4}) {
            phys_set_threads(threads);
            phys_set_items_per_thread(0);
            World alone;
            load(alone, example(file));
            const std::vector<uint64_t> expected = hashes_along(alone, STEPS);

            World a, b;
            load(a, example(file));
            load(b, example(file));
            std::vector<uint64_t> got_a, got_b;
            std::atomic<int> ready{0};
            auto run = [&](World &w, std::vector<uint64_t> &got) {
                // Both begin together, so that their steps overlap.
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                got = hashes_along(w, STEPS);
            };
            std::thread ta(run, std::ref(a), std::ref(got_a));
            std::thread tb(run, std::ref(b), std::ref(got_b));
            ta.join();
            tb.join();

            EXPECT_EQ(got_a, expected) << file << ", " << threads << " threads, first world";
            EXPECT_EQ(got_b, expected) << file << ", " << threads << " threads, second world";
            EXPECT_EQ(outcome(a), outcome(alone)) << file << ", " << threads << " threads";
            EXPECT_EQ(outcome(b), outcome(alone)) << file << ", " << threads << " threads";
        }
}

// --- the batch step ---------------------------------------------------------

const int WORLDS = 8;
const long long BATCH_STEPS = 150;

// World i of a batch: the cloth with a gravity, a viscosity and a step
// length of its own, so that worlds swapped or stepped twice would show.
void make_world(World &w, int i, bool adaptive)
{
    load(w, example("cloth.qmf"));
    w.params.cur_grav_val[FR_GRAV] = 6.0 + 1.5 * i;
    w.params.cur_misc_val[FR_GRAV] = -20.0 + 7.0 * i;
    w.params.cur_visc = 0.05 + 0.03 * i;
    w.params.cur_dt = 0.01 + 0.002 * i;
    w.params.adaptive_step = adaptive;
    w.params.cur_prec = 0.2 + 0.1 * i;
}

// The outcome of each world i < count stepped alone on one thread.
std::vector<std::vector<uint64_t>> single_runs(int count, bool adaptive)
{
    phys_set_threads(1);
    std::vector<std::vector<uint64_t>> out;
    for (int i = 0; i < count; i++) {
        World w;
        make_world(w, i, adaptive);
        for (long long s = 0; s < BATCH_STEPS; s++)
            animate_obj(w);
        out.push_back(outcome(w));
    }
    return out;
}

// The outcome of each world after one batch step of all of them on
// `threads` threads, every world's own step shared whenever it may be.
std::vector<std::vector<uint64_t>> batch_run(int count, bool adaptive, int threads)
{
    std::vector<std::unique_ptr<World>> worlds;
    std::vector<World *> list;
    for (int i = 0; i < count; i++) {
        worlds.push_back(std::make_unique<World>());
        make_world(*worlds.back(), i, adaptive);
        list.push_back(worlds.back().get());
    }
    phys_set_threads(threads);
    phys_set_items_per_thread(0);
    step_worlds(list.data(), count, BATCH_STEPS);
    std::vector<std::vector<uint64_t>> out;
    for (const auto &w : worlds)
        out.push_back(outcome(*w));
    return out;
}

// More worlds than threads (3), as many (8), fewer (16: each world's step
// then shared in turn), and one thread; the fixed step and the adaptive.
TEST_F(StepWorlds, EightWorldsMatchEightSingleRunsAtEveryThreadCount)
{
    for (bool adaptive : {false, true}) {
        const auto expected = single_runs(WORLDS, adaptive);
        // The worlds differ, so that the comparison can tell them apart.
        for (int i = 1; i < WORLDS; i++)
            ASSERT_NE(expected[i], expected[0]) << "world " << i;
        for (int threads : {3, 8, 16, 1}) {
            const auto got = batch_run(WORLDS, adaptive, threads);
            ASSERT_EQ(got.size(), expected.size());
            for (int i = 0; i < WORLDS; i++)
                EXPECT_EQ(got[i], expected[i]) << "world " << i << ", " << threads << " threads"
                                               << (adaptive ? ", adaptive step" : ", fixed step");
        }
    }
}

// A batch of one world, and of worlds whose number is not a multiple of the
// threads', are stepped as alone too.
TEST_F(StepWorlds, OddBatchesMatchSingleRuns)
{
    const auto expected = single_runs(5, false);
    for (int count : {1, 5})
        for (int threads : {2, 4}) {
            const auto got = batch_run(count, false, threads);
            for (int i = 0; i < count; i++)
                EXPECT_EQ(got[i], expected[i])
                    << "world " << i << " of " << count << ", " << threads << " threads";
        }
}

// No steps, or no worlds, change nothing.
TEST_F(StepWorlds, NoStepsOrNoWorldsChangeNothing)
{
    phys_set_threads(4);
    World w;
    make_world(w, 0, false);
    const std::vector<uint64_t> before = outcome(w);
    World *list[] = {&w};
    step_worlds(list, 1, 0);
    step_worlds(list, 0, 10);
    EXPECT_EQ(outcome(w), before);
}

}  // namespace
