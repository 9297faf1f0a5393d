// The same grid stepped by Chipmunk2D: one body per mass (infinite moment, so
// bodies behave as points), one damped spring per spring, gravity on, no
// collision shapes, the default ten solver iterations, the same step length.
// Viscosity becomes Chipmunk's velocity damping: exp(-0.1) kept per second.
#ifdef QM_HAVE_CHIPMUNK
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <vector>

#include "../grid_scene.h"
#include "core/world.h"

static void BM_chipmunk_step(benchmark::State &state)
{
    World w;
    grid_scene scene(w, (int)state.range(0));
    cpSpace *space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -10));
    cpSpaceSetDamping(space, std::exp(-w.params.cur_visc));
    cpSpaceSetIterations(space, 10);

    std::vector<cpBody *> bodies(w.num_mass, nullptr);
    for (int i = 1; i < w.num_mass; i++) {
        cpBody *b = cpSpaceAddBody(space, cpBodyNew(w.masses[i].mass_val, INFINITY));
        cpBodySetPosition(b, cpv(w.masses[i].x, w.masses[i].y));
        bodies[i] = b;
    }
    std::vector<cpConstraint *> joints;
    for (int i = 0; i < w.num_spring; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        joints.push_back(
            cpSpaceAddConstraint(space, cpDampedSpringNew(bodies[s.m1], bodies[s.m2], cpvzero,
                                                          cpvzero, s.restlen, s.ks, s.kd)));
    }

    const int reset_every = 200;
    int since_reset = 0;
    for (auto _ : state) {
        if (++since_reset > reset_every) {
            state.PauseTiming();
            for (int i = 1; i < w.num_mass; i++) {
                cpBodySetPosition(bodies[i], cpv(scene.x0[i], scene.y0[i]));
                cpBodySetVelocity(bodies[i], cpvzero);
            }
            since_reset = 1;
            state.ResumeTiming();
        }
        cpSpaceStep(space, w.params.cur_dt);
        benchmark::ClobberMemory();
    }
    state.counters["springs"] = (double)joints.size();

    for (cpConstraint *c : joints) {
        cpSpaceRemoveConstraint(space, c);
        cpConstraintFree(c);
    }
    for (int i = 1; i < w.num_mass; i++) {
        cpSpaceRemoveBody(space, bodies[i]);
        cpBodyFree(bodies[i]);
    }
    cpSpaceFree(space);
}

BENCHMARK(BM_chipmunk_step)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);
#endif
