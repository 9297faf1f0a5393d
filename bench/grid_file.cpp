// quivermesh-grid: writes the benchmark grid as a data file, with the
// program's own writer, for scripts/measure-responsiveness.
//
//   quivermesh-grid SIDE SPACING FILE
//   quivermesh-grid --scene SIDE FILE
//
// The grid of the benchmark scene without its jitter, its first mass at
// (50, 20), every mass of mass 1.  The springs are stiffer (ks 100, kd 1)
// and gravity weaker (0.5, straight down) than in the benchmark, and the
// walls are on, so that the grid sags and bounces on the floor instead of
// collapsing into a heap: every frame then draws the whole structure.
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
#include "grid_scene.h"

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
    grid_layout l;
    double side = number("side", argv[1], 2000);
    if (side != (int)side)
        bad("side", argv[1]);
    l.n = (int)side;
    l.spacing = number("spacing", argv[2], 1000);
    l.left = 50.0;
    l.bottom = 20.0;
    l.jitter = false;
    l.ks = 100.0;
    l.kd = 1.0;
    World w;
    grid_scene scene(w, l);

    // The panel's settings the file carries, as a user would leave them.
    sim_state &p = w.params;
    p.cur_mass = 1.0;
    p.cur_rest = 1.0;
    p.cur_ks = l.ks;
    p.cur_kd = l.kd;
    p.fix_mass = 0;
    p.show_spring = 1;
    const double force_values[BF_NUM][2] = {{0.5, 0.0}, {5.0, 2.0}, {10.0, 0.0}, {10000.0, 1.0}};
    for (int f = 0; f < BF_NUM; f++) {
        p.force_on[f] = f == FR_GRAV ? 1 : 0;
        p.cur_grav_val[f] = force_values[f][0];
        p.cur_misc_val[f] = force_values[f][1];
    }
    p.cur_gsnap = 20.0;
    p.grid_snap = 0;
    p.w_left = p.w_right = p.w_top = p.w_bottom = 1;

    return write(w, argv[3]);
}
