// The spring part of a force evaluation, the hot loop of the whole program:
// the plain kernel and the choice of kernel.
//
// Springs are streamed in table order, as in the plain loop.  The vector
// kernels (phys_springs_sse2.cpp, phys_springs_avx2.cpp) let two
// contributing springs at a time share the square root and the divisions,
// and turn a division by an end's mass into an exact multiplication when
// that mass is a power of two.  Each term is computed by the same IEEE
// operations as the one-spring-at-a-time loop, and every mass receives its
// terms in the same order, so the results are identical to the bit.  The
// per-mass work of the evaluation runs just ahead of the springs
// (mass_sweep), so that the masses come into the cache in order, once, when
// the tables no longer fit in it; the sweep asks for their lines some way
// ahead (phys.cpp).  Prefetching the spring table itself, which is read in
// order, gained nothing measurable.
#include <cmath>

#include "core/phys.h"
#include "core/phys_springs.h"

namespace phys_detail {

void springs_scalar(add_back &out, int k0, int ns)
{
    add_back local = out;  // its running sums stay in registers
    one_spring p;
    for (int k = k0; k < ns; k++) {
        if (!fetch(springs[k], masses, p, *local.sweep))
            continue;
        double len = std::sqrt(p.dx * p.dx + p.dy * p.dy);
        double F = (p.rest - len) * p.ks;
        if (p.kd != 0.0)
            F = F - p.kd * (p.dvx * p.dx + p.dvy * p.dy) / len;
        double u = F / len;
        double P = p.dx * u, Q = p.dy * u;
        local.add(p.m1, p.m2, P / p.ma, Q / p.ma, P / p.mb, Q / p.mb);
    }
    out = local;
}

}  // namespace phys_detail

namespace {

using phys_detail::add_back;

bool available(spring_kernel k)
{
    switch (k) {
    case spring_kernel::scalar: return true;
#ifdef QM_PHYS_SSE2
    case spring_kernel::sse2: return true;
#endif
#ifdef QM_PHYS_AVX2
    case spring_kernel::avx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

spring_kernel fastest()
{
    if (available(spring_kernel::avx2))
        return spring_kernel::avx2;
    if (available(spring_kernel::sse2))
        return spring_kernel::sse2;
    return spring_kernel::scalar;
}

spring_kernel in_use = spring_kernel::best;  // best: not chosen yet

void run_kernel(spring_kernel k, add_back &out, int k0, int k1)
{
    switch (k) {
#ifdef QM_PHYS_AVX2
    case spring_kernel::avx2: phys_detail::springs_avx2(out, k0, k1); break;
#endif
#ifdef QM_PHYS_SSE2
    case spring_kernel::sse2: phys_detail::springs_sse2(out, k0, k1); break;
#endif
    default: phys_detail::springs_scalar(out, k0, k1);
    }
}

}  // namespace

spring_kernel phys_spring_kernel()
{
    if (in_use == spring_kernel::best)
        in_use = fastest();
    return in_use;
}

spring_kernel phys_set_spring_kernel(spring_kernel k)
{
    in_use = available(k) ? k : fastest();
    return in_use;
}

const char *spring_kernel_name(spring_kernel k)
{
    switch (k) {
    case spring_kernel::scalar: return "scalar";
    case spring_kernel::sse2: return "sse2";
    case spring_kernel::avx2: return "avx2";
    case spring_kernel::best: break;
    }
    return "best";
}

namespace phys_detail {

// The sweep runs this many masses beyond the one a spring needs, so that it
// is called in batches.
const int SWEEP_AHEAD = 32;

void mass_sweep::advance(int hi)
{
    int to = hi + 1 + SWEEP_AHEAD;
    if (to > limit)
        to = limit;
    run(*this, done, to);
    done = to;
}

int spring_chunk(int ns)
{
    int c = (ns + MAX_CHUNKS - 1) / MAX_CHUNKS;
    return c < MIN_CHUNK ? MIN_CHUNK : c;
}

void spring_accel(mass_sweep &sweep)
{
    add_back out;
    out.ms = masses;
    out.sweep = &sweep;
    const spring_kernel kernel = phys_spring_kernel();
    const int ns = num_spring;
    // Without a hook the table is one range.
    const int chunk = sweep.chunk_done ? spring_chunk(ns) : ns;
    for (int k0 = 0, c = 0; k0 < ns; k0 += chunk, c++) {
        const int k1 = ns - k0 > chunk ? k0 + chunk : ns;
        run_kernel(kernel, out, k0, k1);
        if (sweep.chunk_done) {
            // Every term of the chunk is in the records when the hook runs.
            out.flush();
            out.cur = -1;
            sweep.chunk_done(sweep, c, k0, k1);
        }
    }
    out.flush();
    sweep.finish();
}

}  // namespace phys_detail
