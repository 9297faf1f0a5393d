// The grid that scripts/measure-responsiveness loads into the program and
// the X benchmark runs: the benchmark scene's grid without its jitter, its
// first mass at (50, 20), every mass of mass 1, stiffer springs (ks 100,
// kd 1) and weaker gravity (0.5, straight down) than the benchmark scene,
// and the walls on, so that it sags and bounces on the floor instead of
// collapsing into a heap: every frame then draws the whole structure.
//
//   World w;
//   grid_scene scene(w, running_grid_layout(316, 3));
//   set_running_grid_params(w);
#ifndef QM_BENCH_RUNNING_GRID_H
#define QM_BENCH_RUNNING_GRID_H

#include "core/quivermesh.h"
#include "core/world.h"
#include "grid_scene.h"

inline grid_layout running_grid_layout(int side, double spacing)
{
    grid_layout l;
    l.n = side;
    l.spacing = spacing;
    l.left = 50.0;
    l.bottom = 20.0;
    l.jitter = false;
    l.ks = 100.0;
    l.kd = 1.0;
    return l;
}

// The forces, the walls and the panel's settings, as a user would leave
// them; the grid's own (time step, viscosity) are grid_scene's.
inline void set_running_grid_params(World &w, const grid_layout &l)
{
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
}

// The drawing area scripts/measure-responsiveness gives the program for
// this grid: 50 pixels left of it and right, 20 below it and above.
inline int running_grid_area_wid(const grid_layout &l)
{
    return (int)((l.n - 1) * l.spacing) + 100;
}
inline int running_grid_area_ht(const grid_layout &l) { return (int)((l.n - 1) * l.spacing) + 40; }

#endif
