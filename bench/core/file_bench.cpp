// Loading a large data file of 100 000 masses and 400 000 springs: once with
// the springs' ends spread at random over the file (the worst case for the
// caches) and once as a mesh whose springs join neighbours, as drawn
// structures do.  Spring ends are translated in constant time per end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/file.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

const int BENCH_MASSES = 100000;
const int BENCH_SPRINGS = 400000;

// A mesh of MESH_COLUMNS x MESH_ROWS masses; each mass is joined to its
// right, lower, and two diagonal neighbours, 400 000 springs in all with the
// border's missing neighbours taken from the next rows.
const int MESH_COLUMNS = 400;
const int MESH_ROWS = 250;

const std::string &bench_dir()
{
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/qm-file-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
        std::atexit([] {
            std::remove((dir + "/random.qmf").c_str());
            std::remove((dir + "/mesh.qmf").c_str());
            std::remove((dir + "/saved.qmf").c_str());
            rmdir(dir.c_str());
        });
    }
    return dir;
}

// The world the files are loaded into and saved from, kept from one
// benchmark to the next as a program keeps its structure between loads.
World &file_world()
{
    static World w;
    return w;
}

// Writes the file once per process and returns its name.
std::string large_file(bool mesh)
{
    std::string path = bench_dir() + (mesh ? "/mesh.qmf" : "/random.qmf");
    if (access(path.c_str(), R_OK) == 0)
        return path;
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        std::abort();
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> px(0.0, 642.0), py(0.0, 550.0), len(1.0, 100.0);
    std::uniform_int_distribution<int> end(1, BENCH_MASSES);
    std::fprintf(f, "#1.0 *** Quivermesh data file\n");
    for (int i = 1; i <= BENCH_MASSES; i++) {
        int c = (i - 1) % MESH_COLUMNS, r = (i - 1) / MESH_COLUMNS;
        double x = mesh ? 1.5 * c + 20.0 : px(rng);
        double y = mesh ? 2.0 * r + 20.0 : py(rng);
        std::fprintf(f, "mass %d %.18g %.18g 0 0 1 0.9\n", i, x, y);
    }
    const int offsets[4] = {1, MESH_COLUMNS, MESH_COLUMNS + 1, MESH_COLUMNS - 1};
    for (int s = 0; s < BENCH_SPRINGS; s++) {
        int a = mesh ? s / 4 + 1 : end(rng);
        int b = mesh ? (a - 1 + offsets[s % 4]) % BENCH_MASSES + 1 : end(rng);
        std::fprintf(f, "spng %d %d %d 1 1 %.18g\n", s + 1, a, b, len(rng));
    }
    std::fclose(f);
    return path;
}

void BM_LoadLargeFile(benchmark::State &state)
{
    std::string path = large_file(state.range(0) != 0);
    World &w = file_world();
    for (auto _ : state) {
        if (load_file(w, path.c_str(), false) != FS_OK)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(w.num_spring);
    }
    state.counters["masses"] = w.num_mass - 1;
    state.counters["springs"] = w.num_spring - 1;
}
BENCHMARK(BM_LoadLargeFile)
    ->ArgName("mesh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_SaveLargeFile(benchmark::State &state)
{
    std::string path = large_file(true);
    World &w = file_world();
    load_file(w, path.c_str(), false);
    std::string out = bench_dir() + "/saved.qmf";
    for (auto _ : state) {
        if (save_file(w, out.c_str()) != FS_OK)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
