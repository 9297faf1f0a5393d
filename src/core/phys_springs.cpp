// The spring part of a force evaluation, the hot loop of the whole program:
// the plain kernel and the choice of kernel.
//
// A kernel works out, for each spring of a range, the force along the
// spring times its direction (P, Q) from the masses' states, and stores it
// with the spring; each mass later divides the terms of its own springs by
// its mass and adds them in table order (phys.cpp).  Ranges are
// independent, so threads share the table freely.  The vector kernels
// (phys_springs_sse2.cpp, phys_springs_avx2.cpp) let two or four
// contributing springs at a time share the square root and the divisions;
// each lane is computed by the same IEEE operations as the one-spring loop
// here, so the results are identical to the bit.
#include <atomic>
#include <cmath>

#include "core/phys.h"
#include "core/phys_springs.h"

namespace phys_detail {

void springs_scalar(const spring_pass &pass, int k0, int k1)
{
    one_spring p;
    for (int k = k0; k < k1; k++) {
        if (!fetch(pass, k, p))
            continue;
        double len = std::sqrt(p.dx * p.dx + p.dy * p.dy);
        double F = (p.rest - len) * p.ks;
        if (p.kd != 0.0)
            F = F - p.kd * (p.dvx * p.dx + p.dvy * p.dy) / len;
        double u = F / len;
        pass.out[k].p = p.dx * u;
        pass.out[k].q = p.dy * u;
    }
}

}  // namespace phys_detail

namespace {

bool available(spring_kernel k)
{
    switch (k) {
    case spring_kernel::scalar: return true;
#ifdef QM_PHYS_SSE2
    case spring_kernel::sse2: return true;
#endif
#ifdef QM_PHYS_AVX2
    case spring_kernel::avx2:
    case spring_kernel::avx2x4: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

spring_kernel fastest()
{
    if (available(spring_kernel::avx2x4))
        return spring_kernel::avx2x4;
    if (available(spring_kernel::sse2))
        return spring_kernel::sse2;
    return spring_kernel::scalar;
}

// The process's choice, shared by every world; atomic so that worlds
// stepped on several threads at once may all read it while one sets it.
std::atomic<spring_kernel> in_use{spring_kernel::best};  // best: not chosen yet

}  // namespace

spring_kernel phys_spring_kernel()
{
    spring_kernel k = in_use.load(std::memory_order_relaxed);
    if (k == spring_kernel::best) {
        k = fastest();
        in_use.store(k, std::memory_order_relaxed);
    }
    return k;
}

spring_kernel phys_set_spring_kernel(spring_kernel k)
{
    const spring_kernel chosen = available(k) ? k : fastest();
    in_use.store(chosen, std::memory_order_relaxed);
    return chosen;
}

const char *spring_kernel_name(spring_kernel k)
{
    switch (k) {
    case spring_kernel::scalar: return "scalar";
    case spring_kernel::sse2: return "sse2";
    case spring_kernel::avx2: return "avx2";
    case spring_kernel::avx2x4: return "avx2x4";
    case spring_kernel::best: break;
    }
    return "best";
}

namespace phys_detail {

void spring_terms(const spring_pass &pass, int k0, int k1)
{
    // The choice is made on the calling thread before a step is shared out
    // (phys.cpp calls phys_spring_kernel first), so workers only read it.
    switch (in_use.load(std::memory_order_relaxed)) {
#ifdef QM_PHYS_AVX2
    case spring_kernel::avx2: springs_avx2(pass, k0, k1); break;
    case spring_kernel::avx2x4: springs_avx2x4(pass, k0, k1); break;
#endif
#ifdef QM_PHYS_SSE2
    case spring_kernel::sse2: springs_sse2(pass, k0, k1); break;
#endif
    default: springs_scalar(pass, k0, k1);
    }
}

}  // namespace phys_detail
