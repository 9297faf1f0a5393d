// Many copies of one model stepped at once (step_worlds): 64 copies of the
// grid scene, 10 steps each per iteration, on 1, 2, 4 and 8 threads, against
// the same copies stepped one after another on one thread and against each
// copy's step shared among 8 threads in turn.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../grid_scene.h"
#include "core/phys.h"
#include "core/step_worlds.h"
#include "core/world.h"

namespace {

const long long STEPS = 10;
// Steps between returns to the start state, as in phys_bench.cpp.
const long long RESET_EVERY = 200;

// The copies: count grids of side n, each in a world of its own.
struct copies {
    std::vector<std::unique_ptr<World>> worlds;
    std::vector<std::unique_ptr<grid_scene>> scenes;
    std::vector<World *> list;

    copies(int count, int n)
    {
        for (int i = 0; i < count; i++) {
            worlds.push_back(std::make_unique<World>());
            scenes.push_back(std::make_unique<grid_scene>(*worlds.back(), n));
            list.push_back(worlds.back().get());
        }
    }
    void reset() const
    {
        for (const auto &s : scenes)
            s->reset();
    }
};

// Times `step` (all the copies, STEPS steps each) once per iteration, the
// copies put back untimed every RESET_EVERY steps.
template <class Step>
void time_batches(benchmark::State &state, const copies &c, Step step)
{
    long long since_reset = 0;
    for (auto _ : state) {
        if ((since_reset += STEPS) > RESET_EVERY) {
            state.PauseTiming();
            c.reset();
            since_reset = STEPS;
            state.ResumeTiming();
        }
        step();
        benchmark::ClobberMemory();
    }
    state.counters["worlds"] = (double)c.list.size();
    state.counters["steps"] = (double)STEPS;
    state.counters["world_steps_per_s"] =
        benchmark::Counter((double)c.list.size() * (double)STEPS * (double)state.iterations(),
                           benchmark::Counter::kIsRate);
}

// Worlds (first argument) of side N (second) by step_worlds on T threads
// (third).
void BM_step_worlds(benchmark::State &state)
{
    phys_set_threads((int)state.range(2));
    {
        copies c((int)state.range(0), (int)state.range(1));
        state.counters["threads"] = phys_threads();
        time_batches(state, c, [&] { step_worlds(c.list.data(), (int)c.list.size(), STEPS); });
    }
    phys_set_threads(1);
}

// The same worlds one after another on one thread, a plain loop of
// animate_obj: what a rollout costs without the batch step.
void BM_step_worlds_serial(benchmark::State &state)
{
    phys_set_threads(1);
    copies c((int)state.range(0), (int)state.range(1));
    time_batches(state, c, [&] {
        for (World *w : c.list)
            for (long long s = 0; s < STEPS; s++)
                animate_obj(*w);
    });
}

// The same worlds one after another, each step shared among T threads
// (third argument) as animate_obj shares it.
void BM_step_worlds_shared(benchmark::State &state)
{
    phys_set_threads((int)state.range(2));
    {
        copies c((int)state.range(0), (int)state.range(1));
        state.counters["threads"] = phys_threads();
        time_batches(state, c, [&] {
            for (World *w : c.list)
                for (long long s = 0; s < STEPS; s++)
                    animate_obj(*w);
        });
    }
    phys_set_threads(1);
}

}  // namespace

BENCHMARK(BM_step_worlds)
    ->ArgsProduct({{64}, {100}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_step_worlds_serial)->Args({64, 100})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_step_worlds_shared)->Args({64, 100, 8})->Unit(benchmark::kMicrosecond)->UseRealTime();
