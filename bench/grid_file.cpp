// quivermesh-grid: writes the benchmark grid as a data file, with the
// program's own writer, for scripts/measure-responsiveness.
//
//   quivermesh-grid SIDE SPACING FILE
//   quivermesh-grid --scene SIDE FILE
//
// The grid of running_grid.h, SIDE masses a side, SPACING pixels apart:
// it sags and bounces on the floor instead of collapsing into a heap, so
// every frame draws the whole structure.
//
// With --scene, the benchmark scene itself (bench/grid_scene.h), to the bit
// (the file's digits read back as the scene's numbers), for a benchmark of
// another program (bench/python/rollout_bench.py); the drawing area it
// needs, "WIDTH HEIGHT", is printed on standard output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "running_grid.h"

namespace {

[[noreturn]] void bad(const char *what, const char *text)
{
    std::fprintf(stderr, "quivermesh-grid: %s '%s' is out of range\n", what, text);
    std::exit(2);
}

double number(const char *what, const char *text, double max)
{
    char *end;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text || *end || errno || !(v > 0.0 && v <= max))
        bad(what, text);
    return v;
}

}  // namespace

// Writes w to path; the exit status.
int write(const World &w, const char *path)
{
    file_status st = save_file(w, path);
    if (st != FS_OK) {
        std::fprintf(
            stderr, "quivermesh-grid: cannot write %s: %s\n", path,
            st == FS_OPEN_FAILED || st == FS_WRITE_FAILED ? std::strerror(errno) : "bad name");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--scene") == 0) {
        double side = number("side", argv[2], 2000);
        if (side != (int)side)
            bad("side", argv[2]);
        World w;
        grid_scene scene(w, (int)side);
        if (write(w, argv[3]) != 0)
            return 1;
        std::printf("%d %d\n", w.draw_wid, w.draw_ht);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: quivermesh-grid SIDE SPACING FILE\n"
                     "       quivermesh-grid --scene SIDE FILE\n");
        return 2;
    }
    grid_layout l = running_grid_layout(1, 1.0);
    double side = number("side", argv[1], 2000);
    if (side != (int)side)
        bad("side", argv[1]);
    l.n = (int)side;
    l.spacing = number("spacing", argv[2], 1000);
    World w;
    grid_scene scene(w, l);
    set_running_grid_params(w, l);

    return write(w, argv[3]);
}
