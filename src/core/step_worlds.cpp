// The batch step: whole worlds handed to the pool's threads, one piece per
// world, so that a world's steps stay on one thread and its arrays in that
// thread's caches.  A step begun inside a piece is not shared
// (phys_detail::pool_in_job), so the pool never waits on itself.
#include "core/step_worlds.h"

#include "core/phys.h"
#include "core/phys_pool.h"

namespace {

struct batch {
    World *const *worlds;
    long long steps;
};

void step_one(World &w, long long steps)
{
    for (long long s = 0; s < steps; s++)
        animate_obj(w);
}

void worlds_fn(void *ctx, int from, int to, int)
{
    const batch &b = *static_cast<const batch *>(ctx);
    for (int i = from; i < to; i++)
        step_one(*b.worlds[i], b.steps);
}

}  // namespace

void step_worlds(World *const *worlds, int count, long long steps)
{
    if (count <= 0 || steps <= 0)
        return;
    int threads = phys_threads();
    if (threads > phys_detail::pool_size())
        threads = phys_detail::pool_size();
    if (threads > 1 && count >= threads && !phys_detail::pool_in_job()) {
        batch b{worlds, steps};
        phys_detail::pool_run(threads, worlds_fn, &b, count, 1);
        return;
    }
    for (int i = 0; i < count; i++)
        step_one(*worlds[i], steps);
}
