// The AVX2 spring kernels, chosen at run time; every function carries its
// own target attribute, so the rest of the program stays within the x86-64
// baseline.  One aligned 256-bit load takes an end mass's x, y, vx, vy, so
// a spring's four differences are one subtraction.
//
// springs_avx2 unpacks two springs' differences into (dx, dy) pairs and
// runs the arithmetic two springs per 128-bit instruction, two pairs side
// by side so that the second pair's long-latency work starts while the
// first one's waits.  springs_avx2x4, the one chosen, transposes four
// springs' differences into one register per quantity and runs the same
// arithmetic four springs per 256-bit instruction: a 256-bit division or
// square root takes no longer than a 128-bit one on the processors
// measured, so four lanes do twice the work for the same wait.  The step
// mostly waits on memory (the states it gathers, the terms it stores), so
// the gain is small: about 3 % at 316 x 316 on one thread, none on eight.
// Either way each lane's operations are those of springs_scalar, in its
// order.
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

namespace {

// --- four springs per instruction ---------------------------------------------

// Four springs' inputs, one per lane, lane 0 the earliest.
struct quad_in {
    __m256d dx, dy, dvx, dvy, rest, ks, kd;
    int k[4];
};

QM_AVX2 inline quad_in lanes4(const wide_spring &p0, const wide_spring &p1, const wide_spring &p2,
                              const wide_spring &p3)
{
    quad_in q;
    const __m256d lo01 = _mm256_unpacklo_pd(p0.d, p1.d);  // dx0 dx1 dvx0 dvx1
    const __m256d hi01 = _mm256_unpackhi_pd(p0.d, p1.d);  // dy0 dy1 dvy0 dvy1
    const __m256d lo23 = _mm256_unpacklo_pd(p2.d, p3.d);  // dx2 dx3 dvx2 dvx3
    const __m256d hi23 = _mm256_unpackhi_pd(p2.d, p3.d);  // dy2 dy3 dvy2 dvy3
    q.dx = _mm256_permute2f128_pd(lo01, lo23, 0x20);
    q.dvx = _mm256_permute2f128_pd(lo01, lo23, 0x31);
    q.dy = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    q.dvy = _mm256_permute2f128_pd(hi01, hi23, 0x31);
    const __m256d k02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(p0.kskd), p2.kskd, 1);
    const __m256d k13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(p1.kskd), p3.kskd, 1);
    q.ks = _mm256_unpacklo_pd(k02, k13);  // ks0 ks1 ks2 ks3
    q.kd = _mm256_unpackhi_pd(k02, k13);  // kd0 kd1 kd2 kd3
    q.rest = _mm256_set_pd(p3.rest, p2.rest, p1.rest, p0.rest);
    q.k[0] = p0.k;
    q.k[1] = p1.k;
    q.k[2] = p2.k;
    q.k[3] = p3.k;
    return q;
}

// The first n lanes' terms stored (the others are copies standing in for
// missing springs).
QM_AVX2 inline void store_quad(term2 *out, const quad_in &q, __m256d P, __m256d Q, int n)
{
    const __m256d lo = _mm256_unpacklo_pd(P, Q);  // P0 Q0 P2 Q2
    const __m256d hi = _mm256_unpackhi_pd(P, Q);  // P1 Q1 P3 Q3
    _mm_storeu_pd(&out[q.k[0]].p, _mm256_castpd256_pd128(lo));
    if (n > 1)
        _mm_storeu_pd(&out[q.k[1]].p, _mm256_castpd256_pd128(hi));
    if (n > 2)
        _mm_storeu_pd(&out[q.k[2]].p, _mm256_extractf128_pd(lo, 1));
    if (n > 3)
        _mm_storeu_pd(&out[q.k[3]].p, _mm256_extractf128_pd(hi, 1));
}

// The arithmetic of wide::pair_terms, four lanes wide.
QM_AVX2 inline void quad_terms(term2 *out, const quad_in &q, int n)
{
    const __m256d len =
        _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(q.dx, q.dx), _mm256_mul_pd(q.dy, q.dy)));
    __m256d F = _mm256_mul_pd(_mm256_sub_pd(q.rest, len), q.ks);
    const __m256d damped = _mm256_cmp_pd(q.kd, _mm256_setzero_pd(), _CMP_NEQ_UQ);
    if (_mm256_movemask_pd(damped)) {
        const __m256d dot = _mm256_add_pd(_mm256_mul_pd(q.dvx, q.dx), _mm256_mul_pd(q.dvy, q.dy));
        const __m256d G = _mm256_sub_pd(F, _mm256_div_pd(_mm256_mul_pd(q.kd, dot), len));
        F = _mm256_or_pd(_mm256_and_pd(damped, G), _mm256_andnot_pd(damped, F));
    }
    const __m256d u = _mm256_div_pd(F, len);
    store_quad(out, q, _mm256_mul_pd(q.dx, u), _mm256_mul_pd(q.dy, u), n);
}

}  // namespace

QM_AVX2 void springs_avx2x4(const spring_pass &pass, int k0, int k1)
{
    wide_spring p0, p1, p2, p3;
    term2 *const out = pass.out;
    int k = k0;
    // A short last group's empty lanes repeat its first spring.
    for (;;) {
        while (k < k1 && !fetch_wide(pass, k, p0))
            k++;
        if (k++ >= k1)
            return;
        while (k < k1 && !fetch_wide(pass, k, p1))
            k++;
        if (k++ >= k1) {
            quad_terms(out, lanes4(p0, p0, p0, p0), 1);
            return;
        }
        while (k < k1 && !fetch_wide(pass, k, p2))
            k++;
        if (k++ >= k1) {
            quad_terms(out, lanes4(p0, p1, p0, p0), 2);
            return;
        }
        while (k < k1 && !fetch_wide(pass, k, p3))
            k++;
        if (k++ >= k1) {
            quad_terms(out, lanes4(p0, p1, p2, p0), 3);
            return;
        }
        quad_terms(out, lanes4(p0, p1, p2, p3), 4);
    }
}

}  // namespace phys_detail

#endif
