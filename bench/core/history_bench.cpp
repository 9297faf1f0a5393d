// The undo history on the 316x316 grid (99 856 masses, 398 060 springs):
// recording a step after a small change, after a run (every mass moved),
// the first step of a structure (nothing to share), and an undo and redo
// of a small change.  Each of these answers a key or a click, so each must
// stay far below the 100 ms a panel click may take.
#include <benchmark/benchmark.h>

#include "../grid_scene.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

const int SIDE = 316;

// The grid in a world of these benchmarks' own, built once and kept: the
// other benchmarks build theirs in worlds of their own.
grid_scene &scene()
{
    static World w;
    static grid_scene s(w, SIDE);
    return s;
}

void report(benchmark::State &state)
{
    const World &w = scene().w;
    state.counters["masses"] = w.num_mass - 1;
    state.counters["springs"] = scene().num_springs();
    state.counters["history_MB"] = (double)history_bytes(w) / (1 << 20);
}

// One mass placed, then the step recorded before the next action.
void BM_HistoryRecordSmallChange(benchmark::State &state)
{
    World &w = scene().w;
    history_clear(w);
    history_record(w);
    int m = w.num_mass - 1;
    for (auto _ : state) {
        w.masses[m].x += 1.0;
        history_record(w);
    }
    report(state);
    history_clear(w);
}
BENCHMARK(BM_HistoryRecordSmallChange)->Unit(benchmark::kMillisecond);

// A step after one animation step: every mass block differs.
void BM_HistoryRecordAfterRun(benchmark::State &state)
{
    scene().reset();
    World &w = scene().w;
    history_clear(w);
    history_record(w);
    for (auto _ : state) {
        state.PauseTiming();
        animate_obj(w);
        state.ResumeTiming();
        history_record(w);
    }
    report(state);
    history_clear(w);
    scene().reset();
}
BENCHMARK(BM_HistoryRecordAfterRun)->Unit(benchmark::kMillisecond);

// The first step: the whole structure is copied.
void BM_HistoryRecordFirst(benchmark::State &state)
{
    World &w = scene().w;
    for (auto _ : state) {
        state.PauseTiming();
        history_clear(w);
        state.ResumeTiming();
        history_record(w);
    }
    report(state);
    history_clear(w);
}
BENCHMARK(BM_HistoryRecordFirst)->Unit(benchmark::kMillisecond);

// Undo of a placed mass, then its redo: each pair is two restores.
void BM_HistoryUndoRedoSmallChange(benchmark::State &state)
{
    World &w = scene().w;
    history_clear(w);
    history_record(w);
    int m = create_mass(w);
    w.masses[m].x = w.masses[m].y = 100.0;
    w.masses[m].mass_val = 1.0;
    w.masses[m].status = S_ALIVE;
    for (auto _ : state) {
        history_undo(w);
        history_redo(w);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    report(state);
    history_undo(w);
    history_clear(w);
}
BENCHMARK(BM_HistoryUndoRedoSmallChange)->Unit(benchmark::kMillisecond);

// Undo of a run and its redo: every mass block is written back.
void BM_HistoryUndoRedoRun(benchmark::State &state)
{
    scene().reset();
    World &w = scene().w;
    history_clear(w);
    history_record(w);
    for (int i = 0; i < 20; i++)
        animate_obj(w);
    for (auto _ : state) {
        history_undo(w);
        history_redo(w);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    report(state);
    history_clear(w);
    scene().reset();
}
BENCHMARK(BM_HistoryUndoRedoRun)->Unit(benchmark::kMillisecond);

}  // namespace
