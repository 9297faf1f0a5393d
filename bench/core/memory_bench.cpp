// The machine's memory bandwidth, as the bound of a step that does little
// arithmetic per byte: a STREAM-style triad a = b + s·c over arrays far
// larger than the last-level cache, on 1 and on T threads of the physics'
// own pool, each thread taking contiguous pieces as the step's passes do.
// Bytes are counted as STREAM counts them (two arrays read, one written,
// 24 bytes per element), as the step's model counts its arrays
// (step_bytes.h).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "core/phys.h"
#include "core/phys_pool.h"

namespace {

// 128 MB per array, 384 MB in all: four times the last-level cache of
// any machine this runs on, so no pass finds its data there.
const int TRIAD_ELEMENTS = 16 * 1024 * 1024;

struct triad {
    std::vector<double> a, b, c;
    double s = 3.0;
};

void triad_fn(void *ctx, int from, int to, int)
{
    triad &t = *static_cast<triad *>(ctx);
    double *const a = t.a.data();
    const double *const b = t.b.data(), *const c = t.c.data();
    const double s = t.s;
    for (int i = from; i < to; i++)
        a[i] = b[i] + s * c[i];
}

void fill_fn(void *ctx, int from, int to, int)
{
    triad &t = *static_cast<triad *>(ctx);
    for (int i = from; i < to; i++) {
        t.a[i] = 0.0;
        t.b[i] = 1.0 + (i & 7);
        t.c[i] = 0.5 * (i & 3);
    }
}

void BM_memory_triad(benchmark::State &state)
{
    const int threads = (int)state.range(0);
    phys_set_threads(threads);
    if (phys_threads() != threads) {
        state.SkipWithError("thread count not available");
        phys_set_threads(1);
        return;
    }
    const int n = TRIAD_ELEMENTS;
    // Pieces as the step's passes cut them: a few per thread.
    const int grain = n / (threads * 4) + 1;
    triad t;
    t.a.resize(n);
    t.b.resize(n);
    t.c.resize(n);
    // Each thread first touches the pieces it will work on.
    phys_detail::pool_run(threads, fill_fn, &t, n, grain);
    phys_detail::pool_hold(true);
    for (auto _ : state) {
        phys_detail::pool_run(threads, triad_fn, &t, n, grain);
        benchmark::ClobberMemory();
    }
    phys_detail::pool_hold(false);
    const double bytes = 3.0 * sizeof(double) * n;
    state.counters["threads"] = threads;
    state.counters["bytes"] = bytes;
    state.counters["GB_per_s"] =
        benchmark::Counter(bytes * 1e-9 * (double)state.iterations(), benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(t.a[n / 2]);
    phys_set_threads(1);
}

}  // namespace

BENCHMARK(BM_memory_triad)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
