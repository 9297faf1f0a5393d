// The benchmark scene shared by every benchmark of the project: an N×N grid
// of free masses of mass 1, 20 px apart with a seeded jitter of ±1 px, joined
// right, down and along both diagonals (rest length each spring's own start
// length, ks 10, kd 1), gravity 10 at direction 0, viscosity 0.1, time step
// 0.025, walls off, the drawing area large enough to hold the grid.
//
//   World w;
//   grid_scene scene(w, 100);  // builds w's store and sets its parameters
//   ...                        // step w
//   scene.reset();             // positions and velocities back to the start
//
// A grid_layout changes the spacing, the corner, the jitter and the springs
// (the responsiveness grid, bench/grid_file.cpp).
#ifndef QM_BENCH_GRID_SCENE_H
#define QM_BENCH_GRID_SCENE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "grid_links.h"
#include "splitmix.h"

// Where the masses go and what joins them; the defaults are the benchmark
// scene's.
struct grid_layout {
    int n = 100;
    double spacing = 20.0;
    double left = 40.0, bottom = 40.0;  // the first mass, before the jitter
    bool jitter = true;                 // ±1 px, seeded
    double mass_value = 1.0;
    double ks = 10.0, kd = 1.0;
};

struct grid_scene {
    static constexpr double MARGIN = 40.0;  // around the grid in the drawing area

    World &w;  // the world whose store holds the grid
    grid_layout layout;
    int n;
    std::vector<double> x0, y0;  // start positions, indexed by mass slot

    grid_scene(World &world, int side, double m = 1.0, uint64_t seed = 1)
        : grid_scene(world, with_side(side, m), seed)
    {}
    grid_scene(World &world, const grid_layout &l, uint64_t seed = 1) : w(world), layout(l), n(l.n)
    {
        build(seed);
    }
    ~grid_scene() { delete_all(w); }
    grid_scene(const grid_scene &) = delete;
    grid_scene &operator=(const grid_scene &) = delete;

    int num_springs() const
    {
        int live = 0;
        for (int i = 0; i < w.num_spring; i++)
            live += (w.springs[i].status & S_ALIVE) != 0;
        return live;
    }
    int index(int row, int col) const { return 1 + row * n + col; }

    // Back to the start state, as the benchmarks do at least every 200 steps.
    void reset() const
    {
        for (int i = 1; i < w.num_mass; i++) {
            w.masses[i].x = x0[i];
            w.masses[i].y = y0[i];
            w.masses[i].vx = w.masses[i].vy = 0.0;
            w.masses[i].ax = w.masses[i].ay = 0.0;
        }
        w.params.cur_dt = 0.025;
    }

private:
    static grid_layout with_side(int side, double m)
    {
        grid_layout l;
        l.n = side;
        l.mass_value = m;
        return l;
    }

    // A jitter in [-1, 1) from a fixed, portable sequence.
    static double jitter(uint64_t &state)
    {
        splitmix g{state};
        const double v = g.unit() * 2.0 - 1.0;
        state = g.s;
        return v;
    }

    void link(int a, int b)
    {
        int s = create_spring(w);
        double dx = w.masses[a].x - w.masses[b].x, dy = w.masses[a].y - w.masses[b].y;
        spring &sp = w.springs[s];
        sp.ks = layout.ks;
        sp.kd = layout.kd;
        sp.restlen = std::sqrt(dx * dx + dy * dy);
        sp.m1 = a;
        sp.m2 = b;
        add_massparent(w, a, s);
        add_massparent(w, b, s);
    }

    void build(uint64_t seed)
    {
        if (!w.masses.empty())
            delete_all(w);
        init_objects(w);
        w.draw_wid = (int)(2 * MARGIN + (n - 1) * layout.spacing) + 1;
        w.draw_ht = w.draw_wid;
        x0.assign(1, 0.0);
        y0.assign(1, 0.0);
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                int i = create_mass(w);
                mass_ref m = w.masses[i];
                m.x = layout.left + c * layout.spacing;
                m.y = layout.bottom + r * layout.spacing;
                if (layout.jitter) {
                    m.x += jitter(seed);
                    m.y += jitter(seed);
                }
                m.mass_val = layout.mass_value;
                m.elastic = 1.0;
                m.radius = mass_radius(w, layout.mass_value);
                x0.push_back(m.x);
                y0.push_back(m.y);
            }
        grid_links(n, [this](int from, int to) { link(1 + from, 1 + to); });
        sim_state &p = w.params;
        for (int f = 0; f < BF_NUM; f++)
            p.force_on[f] = 0;
        p.force_on[FR_GRAV] = 1;
        p.cur_grav_val[FR_GRAV] = 10.0;
        p.cur_misc_val[FR_GRAV] = 0.0;
        p.cur_visc = 0.1;
        p.cur_stick = 0.0;
        p.cur_dt = 0.025;
        p.cur_prec = 1.0;
        p.adaptive_step = 0;
        p.center_id = -1;
        p.w_left = p.w_right = p.w_top = p.w_bottom = 0;
    }
};

#endif
