// The AVX2 spring kernel, chosen at run time; every function carries its
// own target attribute, so the rest of the program stays within the x86-64
// baseline.  One 256-bit load takes an end mass's x, y, vx, vy, so a
// spring's four differences are one subtraction; two springs' differences
// are then unpacked into (dx, dy) pairs for the arithmetic, which runs two
// springs per instruction (four-lane arithmetic gained nothing: the divider
// and the square root unit take as long per value at either width on the
// processors measured).  Springs go in pairs of contributing springs,
// streamed as in the plain loop, two pairs side by side.
#include "core/phys_wide.h"

#ifdef QM_PHYS_AVX2

#define QM_AVX2 __attribute__((target("avx2")))

namespace phys_detail {

namespace {

// x, y, vx, vy of a mass as two 16-byte halves: a record is 16-byte aligned
// but may start anywhere in a cache line, and a 32-byte load across a line
// boundary costs twice.
QM_AVX2 inline __m256d state4(const mass &m)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&m.x)), _mm_loadu_pd(&m.vx), 1);
}

struct wide_spring {
    __m256d d;     // dx, dy, dvx, dvy
    __m128d kskd;  // ks, kd
    double rest, ma, mb;
    int m1, m2;
};

QM_AVX2 inline bool fetch_wide(const spring &s, const mass *ms, wide_spring &p, mass_sweep &sweep)
{
    if (!(s.status & S_ALIVE))
        return false;
    sweep.ensure(s.m1 > s.m2 ? s.m1 : s.m2);
    const mass &a = ms[s.m1];
    const mass &o = ms[s.m2];
    __m256d d = _mm256_sub_pd(state4(a), state4(o));
    // Coincident ends exert nothing.
    __m128d pos = _mm256_castpd256_pd128(d);
    if (_mm_movemask_pd(_mm_cmpeq_pd(pos, _mm_setzero_pd())) == 3)
        return false;
    p.d = d;
    p.kskd = _mm_loadu_pd(&s.ks);
    p.rest = s.restlen;
    p.ma = a.mass_val;
    p.mb = o.mass_val;
    p.m1 = s.m1;
    p.m2 = s.m2;
    return true;
}

// Two springs into lanes: dx, dy, dvx, dvy from the unpacked differences.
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
    p.ma = _mm_set_pd(p1.ma, p0.ma);
    p.mb = _mm_set_pd(p1.mb, p0.mb);
    p.a0 = p0.m1;
    p.b0 = p0.m2;
    p.a1 = p1.m1;
    p.b1 = p1.m2;
    return p;
}

// Two pairs at once, their stages interleaved in program order: both square
// roots, then both damping divisions, then both force divisions, so that
// the second pair's long-latency work starts while the first one's waits.
QM_AVX2 inline void two_pairs(const wide_spring &p0, const wide_spring &p1, const wide_spring &p2,
                              const wide_spring &p3, add_back &out)
{
    using namespace wide;
    const pair_in a = lanes(p0, p1), b = lanes(p2, p3);
    __m128d len0 = length(a.dx, a.dy), len1 = length(b.dx, b.dy);
    __m128d F0 = stretch(a.rest, len0, a.ks), F1 = stretch(b.rest, len1, b.ks);
    __m128d damped0 = damped_lanes(a.kd), damped1 = damped_lanes(b.kd);
    if (_mm_movemask_pd(_mm_or_pd(damped0, damped1))) {
        F0 = damp(F0, a.dx, a.dy, a.dvx, a.dvy, a.kd, len0, damped0);
        F1 = damp(F1, b.dx, b.dy, b.dvx, b.dvy, b.kd, len1, damped1);
    }
    __m128d u0 = _mm_div_pd(F0, len0), u1 = _mm_div_pd(F1, len1);
    __m128d P0 = _mm_mul_pd(a.dx, u0), Q0 = _mm_mul_pd(a.dy, u0);
    __m128d P1 = _mm_mul_pd(b.dx, u1), Q1 = _mm_mul_pd(b.dy, u1);
    __m128d ra0, rb0, ra1, rb1;
    bool exact0 = exact_reciprocals(a.ma, a.mb, ra0, rb0);
    bool exact1 = exact_reciprocals(b.ma, b.mb, ra1, rb1);
    terms t0, t1;
    if (exact0 && exact1) {
        scale_by_reciprocals(P0, Q0, ra0, rb0, t0);
        scale_by_reciprocals(P1, Q1, ra1, rb1, t1);
    } else {
        divide_by_masses(P0, Q0, a.ma, a.mb, t0);
        divide_by_masses(P1, Q1, b.ma, b.mb, t1);
    }
    add_terms(t0, a.a0, a.b0, a.a1, a.b1, true, out);
    add_terms(t1, b.a0, b.b0, b.a1, b.b1, true, out);
}

QM_AVX2 inline void stream(add_back &out, int k0, int ns)
{
    const mass *const ms = masses;
    const spring *const sp = springs;
    mass_sweep &sweep = *out.sweep;
    wide_spring p0, p1, p2, p3;
    int k = k0;
    for (;;) {
        while (k < ns && !fetch_wide(sp[k], ms, p0, sweep))
            k++;
        if (k++ >= ns)
            return;
        while (k < ns && !fetch_wide(sp[k], ms, p1, sweep))
            k++;
        if (k++ >= ns) {
            wide::pair_terms(lanes(p0, p0), false, out);
            return;
        }
        while (k < ns && !fetch_wide(sp[k], ms, p2, sweep))
            k++;
        if (k++ >= ns) {
            wide::pair_terms(lanes(p0, p1), true, out);
            return;
        }
        while (k < ns && !fetch_wide(sp[k], ms, p3, sweep))
            k++;
        if (k++ >= ns) {
            wide::pair_terms(lanes(p0, p1), true, out);
            wide::pair_terms(lanes(p2, p2), false, out);
            return;
        }
        two_pairs(p0, p1, p2, p3, out);
    }
}

}  // namespace

QM_AVX2 void springs_avx2(add_back &out, int k0, int ns)
{
    add_back local = out;  // its running sums stay in registers
    stream(local, k0, ns);
    out = local;
}

}  // namespace phys_detail

#endif
