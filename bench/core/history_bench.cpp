// The undo history on the 316x316 grid (99 856 masses, 398 060 springs):
// recording a step after a small change, after a run (every mass moved),
// the first step of a structure (nothing to share), and an undo and redo
// of a small change.  Each of these answers a key or a click, so each must
// stay far below the 100 ms a panel click may take.
#include <benchmark/benchmark.h>

#include <memory>

#include "../grid_scene.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"

namespace {

const int SIDE = 316;

// Built once and kept, but built again when another benchmark's scene has
// replaced the store in between (they run interleaved).
grid_scene &scene()
{
    static std::unique_ptr<grid_scene> s;
    if (!s || masses == nullptr || num_mass < SIDE * SIDE) {
        s.reset();
        s = std::make_unique<grid_scene>(SIDE);
    }
    return *s;
}

void report(benchmark::State &state)
{
    state.counters["masses"] = num_mass - 1;
    state.counters["springs"] = scene().num_springs();
    state.counters["history_MB"] = (double)history_bytes() / (1 << 20);
}

// One mass placed, then the step recorded before the next action.
void BM_HistoryRecordSmallChange(benchmark::State &state)
{
    scene();
    history_clear();
    history_record();
    int m = num_mass - 1;
    for (auto _ : state) {
        masses[m].x += 1.0;
        history_record();
    }
    report(state);
    history_clear();
}
BENCHMARK(BM_HistoryRecordSmallChange)->Unit(benchmark::kMillisecond);

// A step after one animation step: every mass block differs.
void BM_HistoryRecordAfterRun(benchmark::State &state)
{
    scene().reset();
    history_clear();
    history_record();
    for (auto _ : state) {
        state.PauseTiming();
        animate_obj();
        state.ResumeTiming();
        history_record();
    }
    report(state);
    history_clear();
    scene().reset();
}
BENCHMARK(BM_HistoryRecordAfterRun)->Unit(benchmark::kMillisecond);

// The first step: the whole structure is copied.
void BM_HistoryRecordFirst(benchmark::State &state)
{
    scene();
    for (auto _ : state) {
        state.PauseTiming();
        history_clear();
        state.ResumeTiming();
        history_record();
    }
    report(state);
    history_clear();
}
BENCHMARK(BM_HistoryRecordFirst)->Unit(benchmark::kMillisecond);

// Undo of a placed mass, then its redo: each pair is two restores.
void BM_HistoryUndoRedoSmallChange(benchmark::State &state)
{
    scene();
    history_clear();
    history_record();
    int m = create_mass();
    masses[m].x = masses[m].y = 100.0;
    masses[m].mass_val = 1.0;
    masses[m].status = S_ALIVE;
    for (auto _ : state) {
        history_undo();
        history_redo();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    report(state);
    history_undo();
    history_clear();
}
BENCHMARK(BM_HistoryUndoRedoSmallChange)->Unit(benchmark::kMillisecond);

// Undo of a run and its redo: every mass block is written back.
void BM_HistoryUndoRedoRun(benchmark::State &state)
{
    scene().reset();
    history_clear();
    history_record();
    for (int i = 0; i < 20; i++)
        animate_obj();
    for (auto _ : state) {
        history_undo();
        history_redo();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    report(state);
    history_clear();
    scene().reset();
}
BENCHMARK(BM_HistoryUndoRedoRun)->Unit(benchmark::kMillisecond);

}  // namespace
