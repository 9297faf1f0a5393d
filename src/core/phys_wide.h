// The small wide operations the vector spring kernels are made of: two
// springs per 128-bit register, lane 0 the earlier spring.  Each operation
// is the one-spring arithmetic of springs_scalar (phys_springs.cpp) done by
// the same IEEE operations, so every lane's result is the plain loop's to
// the bit.
//
// Written for SSE2, the x86-64 baseline; a kernel built for a wider set
// (per function, with a target attribute) inlines them as they are.
#ifndef QUIVERMESH_PHYS_WIDE_H
#define QUIVERMESH_PHYS_WIDE_H

#include "core/phys_springs.h"

#ifdef QM_PHYS_SSE2
#include <immintrin.h>

namespace phys_detail {
namespace wide {

// Two springs whose inputs are in lanes, and the springs they are.
struct pair_in {
    __m128d dx, dy, dvx, dvy, rest, ks, kd;
    int k0, k1;
};

// P and Q of both lanes: len = √(dx² + dy²); F = (rest − len)·ks, less
// kd·(dvx·dx + dvy·dy) / len where kd is not zero; u = F / len; P = dx·u,
// Q = dy·u.
inline void pair_terms(const pair_in &p, __m128d &P, __m128d &Q)
{
    __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(p.dx, p.dx), _mm_mul_pd(p.dy, p.dy)));
    __m128d F = _mm_mul_pd(_mm_sub_pd(p.rest, len), p.ks);
    __m128d damped = _mm_cmpneq_pd(p.kd, _mm_setzero_pd());
    if (_mm_movemask_pd(damped)) {
        __m128d dot = _mm_add_pd(_mm_mul_pd(p.dvx, p.dx), _mm_mul_pd(p.dvy, p.dy));
        __m128d G = _mm_sub_pd(F, _mm_div_pd(_mm_mul_pd(p.kd, dot), len));
        F = _mm_or_pd(_mm_and_pd(damped, G), _mm_andnot_pd(damped, F));
    }
    __m128d u = _mm_div_pd(F, len);
    P = _mm_mul_pd(p.dx, u);
    Q = _mm_mul_pd(p.dy, u);
}

// Stores lane 0 as spring k0's terms and, when both, lane 1 as k1's.
inline void store_pair(term2 *out, const pair_in &p, __m128d P, __m128d Q, bool both)
{
    _mm_storeu_pd(&out[p.k0].p, _mm_unpacklo_pd(P, Q));
    if (both)
        _mm_storeu_pd(&out[p.k1].p, _mm_unpackhi_pd(P, Q));
}

}  // namespace wide
}  // namespace phys_detail

#endif
#endif
