// Force evaluation and animation step on the shared grid scene, reported as
// nanoseconds per spring per force evaluation.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "../grid_scene.h"
#include "core/phys.h"
#include "core/world.h"
#include "reference_phys.h"
#include "step_bytes.h"

// Steps between returns to the start state, so that every run measures the
// same motion.
static const int RESET_EVERY = 200;

static void set_per_spring(benchmark::State &state, const World &w, double spring_count,
                           double evaluations)
{
    // Where the mass table starts within a cache line decides how many
    // lines a record's hot fields span; it varies with the allocator's
    // history, and so do the figures.
    state.counters["table_offset"] = (double)((uintptr_t)w.masses.st % 64);
    // A rate counter inverted is time per unit; scaling the count by 1e-9
    // turns seconds into nanoseconds.
    state.counters["ns_per_spring_eval"] =
        benchmark::Counter(spring_count * evaluations * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The figures without a thread count in their name are one thread's; the
// thread benchmarks below set their own count and go back to one.
struct one_thread {
    one_thread() { phys_set_threads(1); }
} one_thread_for_all;

static void BM_accumulate_accel(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    for (auto _ : state) {
        accumulate_accel(w);
        benchmark::ClobberMemory();
    }
    set_per_spring(state, w, scene.num_springs(), (double)state.iterations());
}

static void BM_accumulate_accel_baseline(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    for (auto _ : state) {
        reference_accumulate_accel(w);
        benchmark::ClobberMemory();
    }
    set_per_spring(state, w, scene.num_springs(), (double)state.iterations());
}

// The same evaluation with a mass that is not a power of two, where every
// division stays a division.
static void BM_accumulate_accel_mass1_5(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0), 1.5);
    for (auto _ : state) {
        accumulate_accel(w);
        benchmark::ClobberMemory();
    }
    set_per_spring(state, w, scene.num_springs(), (double)state.iterations());
}

// The evaluation with each spring kernel the processor offers (second
// argument: 1 scalar, 2 sse2, 3 avx2, 4 avx2x4).
static void BM_accumulate_accel_kernel(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    const spring_kernel want = (spring_kernel)state.range(1);
    if (phys_set_spring_kernel(want) != want) {
        state.SkipWithError("kernel not available");
        phys_set_spring_kernel(spring_kernel::best);
        return;
    }
    state.SetLabel(spring_kernel_name(want));
    for (auto _ : state) {
        accumulate_accel(w);
        benchmark::ClobberMemory();
    }
    phys_set_spring_kernel(spring_kernel::best);
    set_per_spring(state, w, scene.num_springs(), (double)state.iterations());
}

// Times one step per iteration, the scene put back untimed every
// RESET_EVERY steps so that it never flies apart.
static void time_steps(benchmark::State &state, grid_scene &scene, bool (*step)(World &))
{
    int since_reset = 0;
    for (auto _ : state) {
        if (++since_reset > RESET_EVERY) {
            state.PauseTiming();
            scene.reset();
            since_reset = 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(step(scene.w));
        benchmark::ClobberMemory();
    }
}

static void run_steps(benchmark::State &state, bool adaptive)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    state.counters["threads"] = phys_threads();
    w.params.adaptive_step = adaptive;
    unsigned long evals_before = w.accel_evaluations;
    time_steps(state, scene, animate_obj);
    set_per_spring(state, w, scene.num_springs(), (double)(w.accel_evaluations - evals_before));
    state.counters["evals_per_step"] =
        (double)(w.accel_evaluations - evals_before) / (double)state.iterations();
    // What a fixed step moves by the model; with the triad's bandwidth,
    // its memory bound (scripts/bench).
    if (!adaptive)
        state.counters["bytes_per_step"] = fixed_step_bytes(w.num_mass, w.num_spring).total();
}

static void BM_animate_obj_fixed(benchmark::State &state) { run_steps(state, false); }
static void BM_animate_obj_adaptive(benchmark::State &state) { run_steps(state, true); }

// The fixed step shared among T threads (second argument), whatever the
// structure's size.
static void BM_animate_obj_fixed_threads(benchmark::State &state)
{
    phys_set_threads((int)state.range(1));
    phys_set_items_per_thread(0);
    run_steps(state, false);
    phys_set_items_per_thread(-1);
    phys_set_threads(1);
}

// The fixed step on T threads (second argument) with one spring kernel
// (third: 2 sse2, 3 avx2, 4 avx2x4), so that the kernels are compared
// within one run, on one thread and on eight.
static void BM_animate_obj_fixed_kernel(benchmark::State &state)
{
    const spring_kernel want = (spring_kernel)state.range(2);
    if (phys_set_spring_kernel(want) != want) {
        state.SkipWithError("kernel not available");
        phys_set_spring_kernel(spring_kernel::best);
        return;
    }
    state.SetLabel(spring_kernel_name(want));
    phys_set_threads((int)state.range(1));
    phys_set_items_per_thread(0);
    run_steps(state, false);
    phys_set_items_per_thread(-1);
    phys_set_threads(1);
    phys_set_spring_kernel(spring_kernel::best);
}

// The fixed step as the programs run it: the default thread count, of which
// a step takes as many as the structure's size pays for.
static void BM_animate_obj_fixed_default_threads(benchmark::State &state)
{
    phys_set_threads(0);
    run_steps(state, false);
    phys_set_threads(1);
}

// The straightforward step on the same scene: four evaluations and a pass
// per stage.
static void BM_animate_obj_fixed_baseline(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    time_steps(state, scene, reference_animate_obj);
    set_per_spring(state, w, scene.num_springs(), 4.0 * (double)state.iterations());
}

BENCHMARK(BM_accumulate_accel_baseline)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_accumulate_accel_mass1_5)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_accumulate_accel)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_accumulate_accel_kernel)
    ->ArgsProduct({{32, 100, 316},
                   {(int)spring_kernel::scalar, (int)spring_kernel::sse2, (int)spring_kernel::avx2,
                    (int)spring_kernel::avx2x4}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_animate_obj_fixed)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_animate_obj_fixed_baseline)
    ->Arg(32)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_animate_obj_adaptive)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_animate_obj_fixed_threads)
    ->ArgsProduct({{32, 100, 316}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// A million masses, for the memory bound at a size far past the caches.
BENCHMARK(BM_animate_obj_fixed_threads)
    ->ArgsProduct({{1000}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_animate_obj_fixed_kernel)
    ->ArgsProduct({{316},
                   {1, 8},
                   {(int)spring_kernel::sse2, (int)spring_kernel::avx2,
                    (int)spring_kernel::avx2x4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_animate_obj_fixed_default_threads)
    ->Arg(32)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The fixed step with the four walls' repulsion on, K 1 and the exponent
// (second argument) in tenths: 1.7 takes the general pow, 0.5 its square
// root, 1.0 none.
static void BM_animate_obj_walls(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    sim_state &p = w.params;
    p.force_on[FR_WALL] = 1;
    p.cur_grav_val[FR_WALL] = 1.0;
    p.cur_misc_val[FR_WALL] = (double)state.range(1) / 10.0;
    p.w_left = p.w_right = p.w_top = p.w_bottom = 1;
    unsigned long evals_before = w.accel_evaluations;
    time_steps(state, scene, animate_obj);
    set_per_spring(state, w, scene.num_springs(), (double)(w.accel_evaluations - evals_before));
}
BENCHMARK(BM_animate_obj_walls)
    ->ArgsProduct({{32, 100}, {17, 5, 10}})
    ->Unit(benchmark::kMicrosecond);

// The per-mass part of an evaluation alone: the same grid with its springs
// switched off.
static void BM_accumulate_accel_masses_only(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    for (int i = 0; i < w.num_spring; i++)
        w.springs[i].status = 0;
    for (auto _ : state) {
        accumulate_accel(w);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_accumulate_accel_masses_only)
    ->Arg(32)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMicrosecond);

static void BM_accumulate_accel_baseline_masses_only(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    for (int i = 0; i < w.num_spring; i++)
        w.springs[i].status = 0;
    for (auto _ : state) {
        reference_accumulate_accel(w);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_accumulate_accel_baseline_masses_only)
    ->Arg(32)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMicrosecond);
