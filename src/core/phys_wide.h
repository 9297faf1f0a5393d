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

#include <cstdint>

namespace phys_detail {
namespace wide {

// Dividing by a power of two gives exactly the product with its reciprocal
// (both are the same real number rounded once), and that reciprocal can be
// made from the bits without a division: sign kept, biased exponent e turned
// into 2046 - e.
const uint64_t EXP_BITS = 0x7FF0000000000000ULL;
const uint64_t SIGN_BIT = 0x8000000000000000ULL;
const uint64_t EXP_RECIP_LIMIT = 2046ULL << 52;

// The candidate reciprocal of each lane from its exponent alone; m·r is
// exactly 1 precisely when it is the exact reciprocal.  exact gets one bit
// per lane.
inline __m128d reciprocal(__m128d m, int &exact)
{
    __m128i bits = _mm_castpd_si128(m);
    __m128i r =
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x((long long)SIGN_BIT)),
                     _mm_sub_epi64(_mm_set1_epi64x((long long)EXP_RECIP_LIMIT),
                                   _mm_and_si128(bits, _mm_set1_epi64x((long long)EXP_BITS))));
    __m128d rd = _mm_castsi128_pd(r);
    exact = _mm_movemask_pd(_mm_cmpeq_pd(_mm_mul_pd(m, rd), _mm_set1_pd(1.0)));
    return rd;
}

// len = √(dx² + dy²)
inline __m128d length(__m128d dx, __m128d dy)
{
    return _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
}

// F = (rest − len)·ks
inline __m128d stretch(__m128d rest, __m128d len, __m128d ks)
{
    return _mm_mul_pd(_mm_sub_pd(rest, len), ks);
}

// Lanes where kd is not zero; the damping is worked out only when one is.
inline __m128d damped_lanes(__m128d kd) { return _mm_cmpneq_pd(kd, _mm_setzero_pd()); }

// F − kd·(dvx·dx + dvy·dy) / len in the damped lanes, F in the others.
inline __m128d damp(__m128d F, __m128d dx, __m128d dy, __m128d dvx, __m128d dvy, __m128d kd,
                    __m128d len, __m128d damped)
{
    __m128d dot = _mm_add_pd(_mm_mul_pd(dvx, dx), _mm_mul_pd(dvy, dy));
    __m128d G = _mm_sub_pd(F, _mm_div_pd(_mm_mul_pd(kd, dot), len));
    return _mm_or_pd(_mm_and_pd(damped, G), _mm_andnot_pd(damped, F));
}

// The four terms of two springs: P/ma, Q/ma, P/mb, Q/mb with P = dx·u,
// Q = dy·u.
struct terms {
    __m128d ta, tb, tc, td;
};

// The reciprocals of both ends' masses; true when they are exact in both
// lanes, so that the divisions may be multiplications.
inline bool exact_reciprocals(__m128d ma, __m128d mb, __m128d &ra, __m128d &rb)
{
    int ea, eb;
    ra = reciprocal(ma, ea);
    rb = reciprocal(mb, eb);
    return (ea & eb) == 3;
}

inline void scale_by_reciprocals(__m128d P, __m128d Q, __m128d ra, __m128d rb, terms &t)
{
    t.ta = _mm_mul_pd(P, ra);
    t.tb = _mm_mul_pd(Q, ra);
    t.tc = _mm_mul_pd(P, rb);
    t.td = _mm_mul_pd(Q, rb);
}

inline void divide_by_masses(__m128d P, __m128d Q, __m128d ma, __m128d mb, terms &t)
{
    t.ta = _mm_div_pd(P, ma);
    t.tb = _mm_div_pd(Q, ma);
    t.tc = _mm_div_pd(P, mb);
    t.td = _mm_div_pd(Q, mb);
}

inline double lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// Adds lane 0's terms to the ends (a0, b0), then, when both, lane 1's to
// (a1, b1): table order.
inline void add_terms(const terms &t, int a0, int b0, int a1, int b1, bool both, add_back &out)
{
    out.add(a0, b0, _mm_cvtsd_f64(t.ta), _mm_cvtsd_f64(t.tb), _mm_cvtsd_f64(t.tc),
            _mm_cvtsd_f64(t.td));
    if (both)
        out.add(a1, b1, lane1(t.ta), lane1(t.tb), lane1(t.tc), lane1(t.td));
}

// Two springs whose inputs are in lanes, from their differences to the
// add-back; both false drops lane 1 (a last spring without a partner).
struct pair_in {
    __m128d dx, dy, dvx, dvy, rest, ks, kd, ma, mb;
    int a0, b0, a1, b1;
};

inline void pair_terms(const pair_in &p, bool both, add_back &out)
{
    __m128d len = length(p.dx, p.dy);
    __m128d F = stretch(p.rest, len, p.ks);
    __m128d damped = damped_lanes(p.kd);
    if (_mm_movemask_pd(damped))
        F = damp(F, p.dx, p.dy, p.dvx, p.dvy, p.kd, len, damped);
    __m128d u = _mm_div_pd(F, len);
    __m128d P = _mm_mul_pd(p.dx, u), Q = _mm_mul_pd(p.dy, u);
    __m128d ra, rb;
    terms t;
    if (exact_reciprocals(p.ma, p.mb, ra, rb))
        scale_by_reciprocals(P, Q, ra, rb, t);
    else
        divide_by_masses(P, Q, p.ma, p.mb, t);
    add_terms(t, p.a0, p.b0, p.a1, p.b1, both, out);
}

}  // namespace wide
}  // namespace phys_detail

#endif
#endif
