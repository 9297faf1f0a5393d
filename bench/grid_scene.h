// The benchmark scene shared by every benchmark of the project: an N×N grid
// of free masses of mass 1, 20 px apart with a seeded jitter of ±1 px, joined
// right, down and along both diagonals (rest length each spring's own start
// length, ks 10, kd 1), gravity 10 at direction 0, viscosity 0.1, time step
// 0.025, walls off, the drawing area large enough to hold the grid.
//
//   grid_scene scene(100);   // builds the store and sets mst
//   ...                      // step it
//   scene.reset();           // positions and velocities back to the start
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
#include "grid_links.h"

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

    grid_layout layout;
    int n;
    std::vector<double> x0, y0;  // start positions, indexed by mass slot

    explicit grid_scene(int side, double m = 1.0, uint64_t seed = 1)
        : grid_scene(with_side(side, m), seed)
    {}
    explicit grid_scene(const grid_layout &l, uint64_t seed = 1) : layout(l), n(l.n)
    {
        build(seed);
    }
    ~grid_scene() { delete_all(); }
    grid_scene(const grid_scene &) = delete;
    grid_scene &operator=(const grid_scene &) = delete;

    int num_springs() const
    {
        int live = 0;
        for (int i = 0; i < num_spring; i++)
            live += (springs[i].status & S_ALIVE) != 0;
        return live;
    }
    int index(int row, int col) const { return 1 + row * n + col; }

    // Back to the start state, as the benchmarks do at least every 200 steps.
    void reset() const
    {
        for (int i = 1; i < num_mass; i++) {
            masses[i].x = x0[i];
            masses[i].y = y0[i];
            masses[i].vx = masses[i].vy = 0.0;
            masses[i].ax = masses[i].ay = 0.0;
        }
        mst.cur_dt = 0.025;
    }

private:
    static grid_layout with_side(int side, double m)
    {
        grid_layout l;
        l.n = side;
        l.mass_value = m;
        return l;
    }

    // splitmix64: a fixed, portable sequence for the jitter.
    static double jitter(uint64_t &state)
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return (double)(z >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }

    void link(int a, int b)
    {
        int s = create_spring();
        double dx = masses[a].x - masses[b].x, dy = masses[a].y - masses[b].y;
        springs[s].ks = layout.ks;
        springs[s].kd = layout.kd;
        springs[s].restlen = std::sqrt(dx * dx + dy * dy);
        springs[s].m1 = a;
        springs[s].m2 = b;
        add_massparent(a, s);
        add_massparent(b, s);
    }

    void build(uint64_t seed)
    {
        if (masses)
            delete_all();
        init_objects();
        draw_wid = (int)(2 * MARGIN + (n - 1) * layout.spacing) + 1;
        draw_ht = draw_wid;
        x0.assign(1, 0.0);
        y0.assign(1, 0.0);
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                int i = create_mass();
                mass &m = masses[i];
                m.x = layout.left + c * layout.spacing;
                m.y = layout.bottom + r * layout.spacing;
                if (layout.jitter) {
                    m.x += jitter(seed);
                    m.y += jitter(seed);
                }
                m.mass_val = layout.mass_value;
                m.elastic = 1.0;
                m.radius = mass_radius(layout.mass_value);
                x0.push_back(m.x);
                y0.push_back(m.y);
            }
        grid_links(n, [this](int from, int to) { link(1 + from, 1 + to); });
        for (int f = 0; f < BF_NUM; f++)
            mst.bf_mode[f] = -1;
        mst.bf_mode[FR_GRAV] = 4 + FR_GRAV;
        mst.cur_grav_val[FR_GRAV] = 10.0;
        mst.cur_misc_val[FR_GRAV] = 0.0;
        mst.cur_visc = 0.1;
        mst.cur_stick = 0.0;
        mst.cur_dt = 0.025;
        mst.cur_prec = 1.0;
        mst.adaptive_step = 0;
        mst.center_id = -1;
        mst.w_left = mst.w_right = mst.w_top = mst.w_bottom = 0;
    }
};

#endif
