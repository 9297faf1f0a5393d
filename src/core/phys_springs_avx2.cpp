// The AVX2 spring kernel, chosen at run time; every function carries its
// own target attribute, so the rest of the program stays within the x86-64
// baseline.  One aligned 256-bit load takes an end mass's x, y, vx, vy, so
// a spring's four differences are one subtraction; two springs'
// differences are then unpacked into (dx, dy) pairs for the arithmetic,
// which runs two springs per instruction.  Two pairs go side by side, so
// that the second pair's long-latency work starts while the first one's
// waits.
//
// Four springs per 256-bit instruction were tried and measured: a 256-bit
// division or square root takes no longer than a 128-bit one on the
// processors measured, so the divider would do twice the work, but the
// step gained nothing beyond the noise, on one thread or on eight: it
// waits on memory (the states it gathers, the terms it stores), not on
// the divider.  The evaluation alone was 7 % faster on a grid that fits
// the caches and 2 % slower on one that does not, the four-lane transpose
// taking back what the divisions save.
#include "core/phys_wide.h"

#ifdef QM_PHYS_AVX2

#define QM_AVX2 __attribute__((target("avx2")))

namespace phys_detail {

namespace {

struct wide_spring {
    __m256d d;     // dx, dy, dvx, dvy
    __m128d kskd;  // ks, kd
    double rest;
    int k;
};

QM_AVX2 inline bool fetch_wide(const spring_pass &pass, int k, wide_spring &p)
{
    const spring &s = pass.sp[k];
    if (!(s.status & S_ALIVE)) {
        pass.live[k] = 0;
        return false;
    }
    __m256d d = _mm256_sub_pd(_mm256_load_pd(&pass.st[s.m1].x), _mm256_load_pd(&pass.st[s.m2].x));
    // Coincident ends exert nothing.
    __m128d pos = _mm256_castpd256_pd128(d);
    if (_mm_movemask_pd(_mm_cmpeq_pd(pos, _mm_setzero_pd())) == 3) {
        pass.live[k] = 0;
        return false;
    }
    p.d = d;
    p.kskd = _mm_loadu_pd(&s.ks);
    p.rest = s.restlen;
    p.k = k;
    pass.live[k] = 1;
    return true;
}

QM_AVX2 inline wide::pair_in lanes(const wide_spring &p0, const wide_spring &p1)
{
    wide::pair_in p;
    __m256d lo = _mm256_unpacklo_pd(p0.d, p1.d);  // dx0 dx1 dvx0 dvx1
    __m256d hi = _mm256_unpackhi_pd(p0.d, p1.d);  // dy0 dy1 dvy0 dvy1
    p.dx = _mm256_castpd256_pd128(lo);
    p.dvx = _mm256_extractf128_pd(lo, 1);
    p.dy = _mm256_castpd256_pd128(hi);
    p.dvy = _mm256_extractf128_pd(hi, 1);
    p.ks = _mm_unpacklo_pd(p0.kskd, p1.kskd);
    p.kd = _mm_unpackhi_pd(p0.kskd, p1.kskd);
    p.rest = _mm_set_pd(p1.rest, p0.rest);
    p.k0 = p0.k;
    p.k1 = p1.k;
    return p;
}

QM_AVX2 inline void one_pair(term2 *out, const wide_spring &p0, const wide_spring &p1, bool both)
{
    const wide::pair_in a = lanes(p0, p1);
    __m128d P, Q;
    wide::pair_terms(a, P, Q);
    wide::store_pair(out, a, P, Q, both);
}

// Both square roots, then both damping divisions, then both force
// divisions: each lane's operations are those of pair_terms, in its order.
QM_AVX2 inline void two_pairs(term2 *out, const wide_spring &p0, const wide_spring &p1,
                              const wide_spring &p2, const wide_spring &p3)
{
    const wide::pair_in a = lanes(p0, p1), b = lanes(p2, p3);
    __m128d len0 = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a.dx, a.dx), _mm_mul_pd(a.dy, a.dy)));
    __m128d len1 = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(b.dx, b.dx), _mm_mul_pd(b.dy, b.dy)));
    __m128d F0 = _mm_mul_pd(_mm_sub_pd(a.rest, len0), a.ks);
    __m128d F1 = _mm_mul_pd(_mm_sub_pd(b.rest, len1), b.ks);
    __m128d damped0 = _mm_cmpneq_pd(a.kd, _mm_setzero_pd());
    __m128d damped1 = _mm_cmpneq_pd(b.kd, _mm_setzero_pd());
    if (_mm_movemask_pd(_mm_or_pd(damped0, damped1))) {
        __m128d dot0 = _mm_add_pd(_mm_mul_pd(a.dvx, a.dx), _mm_mul_pd(a.dvy, a.dy));
        __m128d dot1 = _mm_add_pd(_mm_mul_pd(b.dvx, b.dx), _mm_mul_pd(b.dvy, b.dy));
        __m128d G0 = _mm_sub_pd(F0, _mm_div_pd(_mm_mul_pd(a.kd, dot0), len0));
        __m128d G1 = _mm_sub_pd(F1, _mm_div_pd(_mm_mul_pd(b.kd, dot1), len1));
        F0 = _mm_or_pd(_mm_and_pd(damped0, G0), _mm_andnot_pd(damped0, F0));
        F1 = _mm_or_pd(_mm_and_pd(damped1, G1), _mm_andnot_pd(damped1, F1));
    }
    __m128d u0 = _mm_div_pd(F0, len0), u1 = _mm_div_pd(F1, len1);
    wide::store_pair(out, a, _mm_mul_pd(a.dx, u0), _mm_mul_pd(a.dy, u0), true);
    wide::store_pair(out, b, _mm_mul_pd(b.dx, u1), _mm_mul_pd(b.dy, u1), true);
}

}  // namespace

QM_AVX2 void springs_avx2(const spring_pass &pass, int k0, int k1)
{
    wide_spring p0, p1, p2, p3;
    term2 *const out = pass.out;
    int k = k0;
    for (;;) {
        while (k < k1 && !fetch_wide(pass, k, p0))
            k++;
        if (k++ >= k1)
            return;
        while (k < k1 && !fetch_wide(pass, k, p1))
            k++;
        if (k++ >= k1) {
            one_pair(out, p0, p0, false);
            return;
        }
        while (k < k1 && !fetch_wide(pass, k, p2))
            k++;
        if (k++ >= k1) {
            one_pair(out, p0, p1, true);
            return;
        }
        while (k < k1 && !fetch_wide(pass, k, p3))
            k++;
        if (k++ >= k1) {
            one_pair(out, p0, p1, true);
            one_pair(out, p2, p2, false);
            return;
        }
        two_pairs(out, p0, p1, p2, p3);
    }
}

}  // namespace phys_detail

#endif
