// The spring part of a force evaluation, the hot loop of the whole program.
//
// Springs are streamed in table order, as in the plain loop, but two
// contributing springs at a time share the square root and the divisions
// (two lanes per instruction), two such pairs are worked on side by side so
// that their long-latency chains overlap, and a division by an end's mass
// becomes an exact multiplication when that mass is a power of two.  Each term is
// computed by the same IEEE operations as the one-spring-at-a-time loop, and
// every mass receives its terms in the same order, so the results are
// identical to the bit.  The per-mass work of the evaluation runs just ahead
// of the springs (mass_sweep), so that the masses come into the cache in
// order, once, when the tables no longer fit in it; the sweep asks for
// their lines some way ahead (phys.cpp).  Prefetching the spring table
// itself, which is read in order, gained nothing measurable.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/phys_internal.h"
#include "core/quivermesh.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QM_PHYS_X86 1
#endif

using phys_detail::mass_sweep;

namespace {

// Dividing by a power of two gives exactly the product with its reciprocal
// (both are the same real number rounded once), and that reciprocal can be
// made from the bits without a division: sign kept, biased exponent e turned
// into 2046 - e.
const uint64_t EXP_BITS = 0x7FF0000000000000ULL;
const uint64_t SIGN_BIT = 0x8000000000000000ULL;
const uint64_t EXP_RECIP_LIMIT = 2046ULL << 52;


// One spring's differences and constants, as read for its terms.
struct one_spring {
    double dx, dy, dvx, dvy, ma, mb, rest, ks, kd;
    int m1, m2;
};

inline bool fetch(const spring &s, const mass *ms, one_spring &p, mass_sweep &sweep)
{
    if (!(s.status & S_ALIVE))
        return false;
    sweep.ensure(s.m1 > s.m2 ? s.m1 : s.m2);
    const mass &a = ms[s.m1];
    const mass &o = ms[s.m2];
    p.dx = a.x - o.x;
    p.dy = a.y - o.y;
    if (p.dx == 0.0 && p.dy == 0.0)
        return false;
    p.dvx = a.vx - o.vx;
    p.dvy = a.vy - o.vy;
    p.ma = a.mass_val;
    p.mb = o.mass_val;
    p.rest = s.restlen;
    p.ks = s.ks;
    p.kd = s.kd;
    p.m1 = s.m1;
    p.m2 = s.m2;
    return true;
}

struct add_back {
    mass *ms;
    mass_sweep *sweep;
    int cur = -1;
    double cax = 0.0, cay = 0.0;

    inline void add(int m1, int m2, double tax, double tay, double tbx, double tby)
    {
        if (m1 != cur) {
            if (cur >= 0) {
                ms[cur].ax = cax;
                ms[cur].ay = cay;
            }
            cur = m1;
            cax = ms[m1].ax;
            cay = ms[m1].ay;
        }
        cax += tax;
        cay += tay;
        if (m2 == cur) {
            // Both ends one mass: only a position that is not a number gets
            // past the coincidence test with that.
            cax -= tbx;
            cay -= tby;
        } else {
            ms[m2].ax -= tbx;
            ms[m2].ay -= tby;
        }
    }
    void flush()
    {
        if (cur >= 0) {
            ms[cur].ax = cax;
            ms[cur].ay = cay;
        }
    }
};

// One lane: the plain loop.
void terms_1(const one_spring &p, add_back &out)
{
    double len = std::sqrt(p.dx * p.dx + p.dy * p.dy);
    double F = (p.rest - len) * p.ks;
    if (p.kd != 0.0)
        F = F - p.kd * (p.dvx * p.dx + p.dvy * p.dy) / len;
    double u = F / len;
    double P = p.dx * u, Q = p.dy * u;
    out.add(p.m1, p.m2, P / p.ma, Q / p.ma, P / p.mb, Q / p.mb);
}

void springs_1(add_back &out, int k0, int ns)
{
    one_spring p;
    for (int k = k0; k < ns; k++) {
        if (fetch(springs[k], masses, p, *out.sweep))
            terms_1(p, out);
    }
}

#ifdef QM_PHYS_X86
// Four lanes: AVX2, chosen at run time.  One 256-bit load takes an end
// mass's x, y, vx, vy, so a spring's four differences are one subtraction;
// two springs' differences are then unpacked into (dx, dy) pairs for the
// arithmetic, which runs two springs per instruction (four-lane arithmetic
// gained nothing: the divider and the square root unit take as long per
// value at either width on the processors measured).  Springs go in pairs of
// contributing springs, streamed as in the plain loop.
//
// reciprocal2_avx is reciprocal2 below, compiled for this target so that it
// can be inlined here.
__attribute__((target("avx2"))) inline __m128d reciprocal2_avx(__m128d m, int &exact)
{
    __m128i bits = _mm_castpd_si128(m);
    __m128i r = _mm_or_si128(
        _mm_and_si128(bits, _mm_set1_epi64x((long long)SIGN_BIT)),
        _mm_sub_epi64(_mm_set1_epi64x((long long)EXP_RECIP_LIMIT),
                      _mm_and_si128(bits, _mm_set1_epi64x((long long)EXP_BITS))));
    __m128d rd = _mm_castsi128_pd(r);
    exact = _mm_movemask_pd(_mm_cmpeq_pd(_mm_mul_pd(m, rd), _mm_set1_pd(1.0)));
    return rd;
}

// x, y, vx, vy of a mass as two 16-byte halves: a record is 16-byte aligned
// but may start anywhere in a cache line, and a 32-byte load across a line
// boundary costs twice.
__attribute__((target("avx2"))) inline __m256d state4(const mass &m)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&m.x)), _mm_loadu_pd(&m.vx), 1);
}

struct wide_spring {
    __m256d d;     // dx, dy, dvx, dvy
    __m128d kskd;  // ks, kd
    double rest, ma, mb;
    int m1, m2;
};

__attribute__((target("avx2"))) inline bool fetch_wide(const spring &s, const mass *ms,
                                                       wide_spring &p, mass_sweep &sweep)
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

__attribute__((target("avx2"))) inline void wide_terms(const wide_spring &p0,
                                                       const wide_spring &p1, bool both,
                                                       add_back &out)
{
    const __m128d zero = _mm_setzero_pd();
    __m256d lo = _mm256_unpacklo_pd(p0.d, p1.d);  // dx0 dx1 dvx0 dvx1
    __m256d hi = _mm256_unpackhi_pd(p0.d, p1.d);  // dy0 dy1 dvy0 dvy1
    __m128d dx = _mm256_castpd256_pd128(lo), dvx = _mm256_extractf128_pd(lo, 1);
    __m128d dy = _mm256_castpd256_pd128(hi), dvy = _mm256_extractf128_pd(hi, 1);
    __m128d ks = _mm_unpacklo_pd(p0.kskd, p1.kskd), kd = _mm_unpackhi_pd(p0.kskd, p1.kskd);
    __m128d rest = _mm_set_pd(p1.rest, p0.rest);

    __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    __m128d F = _mm_mul_pd(_mm_sub_pd(rest, len), ks);
    __m128d damped = _mm_cmpneq_pd(kd, zero);
    if (_mm_movemask_pd(damped)) {
        __m128d dot = _mm_add_pd(_mm_mul_pd(dvx, dx), _mm_mul_pd(dvy, dy));
        __m128d G = _mm_sub_pd(F, _mm_div_pd(_mm_mul_pd(kd, dot), len));
        F = _mm_blendv_pd(F, G, damped);
    }
    __m128d u = _mm_div_pd(F, len);
    __m128d P = _mm_mul_pd(dx, u), Q = _mm_mul_pd(dy, u);
    __m128d ma = _mm_set_pd(p1.ma, p0.ma), mb = _mm_set_pd(p1.mb, p0.mb);
    int ea, eb;
    __m128d ra = reciprocal2_avx(ma, ea), rb = reciprocal2_avx(mb, eb);
    __m128d ta, tb, tc, td;
    if ((ea & eb) == 3) {
        ta = _mm_mul_pd(P, ra);
        tb = _mm_mul_pd(Q, ra);
        tc = _mm_mul_pd(P, rb);
        td = _mm_mul_pd(Q, rb);
    } else {
        ta = _mm_div_pd(P, ma);
        tb = _mm_div_pd(Q, ma);
        tc = _mm_div_pd(P, mb);
        td = _mm_div_pd(Q, mb);
    }
    out.add(p0.m1, p0.m2, _mm_cvtsd_f64(ta), _mm_cvtsd_f64(tb), _mm_cvtsd_f64(tc),
            _mm_cvtsd_f64(td));
    if (both)
        out.add(p1.m1, p1.m2, _mm_cvtsd_f64(_mm_unpackhi_pd(ta, ta)),
                _mm_cvtsd_f64(_mm_unpackhi_pd(tb, tb)), _mm_cvtsd_f64(_mm_unpackhi_pd(tc, tc)),
                _mm_cvtsd_f64(_mm_unpackhi_pd(td, td)));
}

// Two pairs at once, their stages interleaved in program order: both square
// roots, then both damping divisions, then both force divisions, so that
// the second pair's long-latency work starts while the first one's waits.
__attribute__((target("avx2"))) inline void wide_terms4(const wide_spring &p0,
                                                        const wide_spring &p1,
                                                        const wide_spring &p2,
                                                        const wide_spring &p3, add_back &out)
{
    const __m128d zero = _mm_setzero_pd();
    __m256d lo0 = _mm256_unpacklo_pd(p0.d, p1.d), hi0 = _mm256_unpackhi_pd(p0.d, p1.d);
    __m256d lo1 = _mm256_unpacklo_pd(p2.d, p3.d), hi1 = _mm256_unpackhi_pd(p2.d, p3.d);
    __m128d dx0 = _mm256_castpd256_pd128(lo0), dy0 = _mm256_castpd256_pd128(hi0);
    __m128d dx1 = _mm256_castpd256_pd128(lo1), dy1 = _mm256_castpd256_pd128(hi1);
    __m128d len0 = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx0, dx0), _mm_mul_pd(dy0, dy0)));
    __m128d len1 = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx1, dx1), _mm_mul_pd(dy1, dy1)));
    __m128d ks0 = _mm_unpacklo_pd(p0.kskd, p1.kskd), kd0 = _mm_unpackhi_pd(p0.kskd, p1.kskd);
    __m128d ks1 = _mm_unpacklo_pd(p2.kskd, p3.kskd), kd1 = _mm_unpackhi_pd(p2.kskd, p3.kskd);
    __m128d F0 = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(p1.rest, p0.rest), len0), ks0);
    __m128d F1 = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(p3.rest, p2.rest), len1), ks1);
    __m128d damped0 = _mm_cmpneq_pd(kd0, zero), damped1 = _mm_cmpneq_pd(kd1, zero);
    if (_mm_movemask_pd(_mm_or_pd(damped0, damped1))) {
        __m128d dvx0 = _mm256_extractf128_pd(lo0, 1), dvy0 = _mm256_extractf128_pd(hi0, 1);
        __m128d dvx1 = _mm256_extractf128_pd(lo1, 1), dvy1 = _mm256_extractf128_pd(hi1, 1);
        __m128d dot0 = _mm_add_pd(_mm_mul_pd(dvx0, dx0), _mm_mul_pd(dvy0, dy0));
        __m128d dot1 = _mm_add_pd(_mm_mul_pd(dvx1, dx1), _mm_mul_pd(dvy1, dy1));
        __m128d G0 = _mm_sub_pd(F0, _mm_div_pd(_mm_mul_pd(kd0, dot0), len0));
        __m128d G1 = _mm_sub_pd(F1, _mm_div_pd(_mm_mul_pd(kd1, dot1), len1));
        F0 = _mm_blendv_pd(F0, G0, damped0);
        F1 = _mm_blendv_pd(F1, G1, damped1);
    }
    __m128d u0 = _mm_div_pd(F0, len0), u1 = _mm_div_pd(F1, len1);
    __m128d P0 = _mm_mul_pd(dx0, u0), Q0 = _mm_mul_pd(dy0, u0);
    __m128d P1 = _mm_mul_pd(dx1, u1), Q1 = _mm_mul_pd(dy1, u1);
    __m128d ma0 = _mm_set_pd(p1.ma, p0.ma), mb0 = _mm_set_pd(p1.mb, p0.mb);
    __m128d ma1 = _mm_set_pd(p3.ma, p2.ma), mb1 = _mm_set_pd(p3.mb, p2.mb);
    int ea0, eb0, ea1, eb1;
    __m128d ra0 = reciprocal2_avx(ma0, ea0), rb0 = reciprocal2_avx(mb0, eb0);
    __m128d ra1 = reciprocal2_avx(ma1, ea1), rb1 = reciprocal2_avx(mb1, eb1);
    __m128d ta0, tb0, tc0, td0, ta1, tb1, tc1, td1;
    if ((ea0 & eb0 & ea1 & eb1) == 3) {
        ta0 = _mm_mul_pd(P0, ra0);
        tb0 = _mm_mul_pd(Q0, ra0);
        tc0 = _mm_mul_pd(P0, rb0);
        td0 = _mm_mul_pd(Q0, rb0);
        ta1 = _mm_mul_pd(P1, ra1);
        tb1 = _mm_mul_pd(Q1, ra1);
        tc1 = _mm_mul_pd(P1, rb1);
        td1 = _mm_mul_pd(Q1, rb1);
    } else {
        ta0 = _mm_div_pd(P0, ma0);
        tb0 = _mm_div_pd(Q0, ma0);
        tc0 = _mm_div_pd(P0, mb0);
        td0 = _mm_div_pd(Q0, mb0);
        ta1 = _mm_div_pd(P1, ma1);
        tb1 = _mm_div_pd(Q1, ma1);
        tc1 = _mm_div_pd(P1, mb1);
        td1 = _mm_div_pd(Q1, mb1);
    }
    out.add(p0.m1, p0.m2, _mm_cvtsd_f64(ta0), _mm_cvtsd_f64(tb0), _mm_cvtsd_f64(tc0),
            _mm_cvtsd_f64(td0));
    out.add(p1.m1, p1.m2, _mm_cvtsd_f64(_mm_unpackhi_pd(ta0, ta0)),
            _mm_cvtsd_f64(_mm_unpackhi_pd(tb0, tb0)), _mm_cvtsd_f64(_mm_unpackhi_pd(tc0, tc0)),
            _mm_cvtsd_f64(_mm_unpackhi_pd(td0, td0)));
    out.add(p2.m1, p2.m2, _mm_cvtsd_f64(ta1), _mm_cvtsd_f64(tb1), _mm_cvtsd_f64(tc1),
            _mm_cvtsd_f64(td1));
    out.add(p3.m1, p3.m2, _mm_cvtsd_f64(_mm_unpackhi_pd(ta1, ta1)),
            _mm_cvtsd_f64(_mm_unpackhi_pd(tb1, tb1)), _mm_cvtsd_f64(_mm_unpackhi_pd(tc1, tc1)),
            _mm_cvtsd_f64(_mm_unpackhi_pd(td1, td1)));
}

__attribute__((target("avx2"))) void springs_4(add_back &out, int k0, int ns)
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
            wide_terms(p0, p0, false, out);
            return;
        }
        while (k < ns && !fetch_wide(sp[k], ms, p2, sweep))
            k++;
        if (k++ >= ns) {
            wide_terms(p0, p1, true, out);
            return;
        }
        while (k < ns && !fetch_wide(sp[k], ms, p3, sweep))
            k++;
        if (k++ >= ns) {
            wide_terms(p0, p1, true, out);
            wide_terms(p2, p2, false, out);
            return;
        }
        wide_terms4(p0, p1, p2, p3, out);
    }
}

// Two lanes, streaming: springs are read one at a time as in the plain
// loop, and every two contributing springs share their square root and
// divisions.  Nothing is stored in between, so the processor overlaps the
// divider with the loads and the add-back of neighbouring pairs.
//
// The candidate reciprocal of each lane from its exponent alone; m·r is
// exactly 1 precisely when it is the exact reciprocal.
inline __m128d reciprocal2(__m128d m, int &exact)
{
    __m128i bits = _mm_castpd_si128(m);
    __m128i r = _mm_or_si128(
        _mm_and_si128(bits, _mm_set1_epi64x((long long)SIGN_BIT)),
        _mm_sub_epi64(_mm_set1_epi64x((long long)EXP_RECIP_LIMIT),
                      _mm_and_si128(bits, _mm_set1_epi64x((long long)EXP_BITS))));
    __m128d rd = _mm_castsi128_pd(r);
    exact = _mm_movemask_pd(_mm_cmpeq_pd(_mm_mul_pd(m, rd), _mm_set1_pd(1.0)));
    return rd;
}

inline void pair_terms(const one_spring &p0, const one_spring &p1, bool both, add_back &out)
{
    const __m128d zero = _mm_setzero_pd();
    __m128d dx = _mm_set_pd(p1.dx, p0.dx), dy = _mm_set_pd(p1.dy, p0.dy);
    __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    __m128d F = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(p1.rest, p0.rest), len), _mm_set_pd(p1.ks, p0.ks));
    __m128d kd = _mm_set_pd(p1.kd, p0.kd);
    __m128d damped = _mm_cmpneq_pd(kd, zero);
    if (_mm_movemask_pd(damped)) {
        __m128d dot = _mm_add_pd(_mm_mul_pd(_mm_set_pd(p1.dvx, p0.dvx), dx),
                                 _mm_mul_pd(_mm_set_pd(p1.dvy, p0.dvy), dy));
        __m128d G = _mm_sub_pd(F, _mm_div_pd(_mm_mul_pd(kd, dot), len));
        F = _mm_or_pd(_mm_and_pd(damped, G), _mm_andnot_pd(damped, F));
    }
    __m128d u = _mm_div_pd(F, len);
    __m128d P = _mm_mul_pd(dx, u), Q = _mm_mul_pd(dy, u);
    __m128d ma = _mm_set_pd(p1.ma, p0.ma), mb = _mm_set_pd(p1.mb, p0.mb);
    int ea, eb;
    __m128d ra = reciprocal2(ma, ea), rb = reciprocal2(mb, eb);
    __m128d ta, tb, tc, td;
    if ((ea & eb) == 3) {
        ta = _mm_mul_pd(P, ra);
        tb = _mm_mul_pd(Q, ra);
        tc = _mm_mul_pd(P, rb);
        td = _mm_mul_pd(Q, rb);
    } else {
        ta = _mm_div_pd(P, ma);
        tb = _mm_div_pd(Q, ma);
        tc = _mm_div_pd(P, mb);
        td = _mm_div_pd(Q, mb);
    }
    out.add(p0.m1, p0.m2, _mm_cvtsd_f64(ta), _mm_cvtsd_f64(tb), _mm_cvtsd_f64(tc),
            _mm_cvtsd_f64(td));
    if (both)
        out.add(p1.m1, p1.m2, _mm_cvtsd_f64(_mm_unpackhi_pd(ta, ta)),
                _mm_cvtsd_f64(_mm_unpackhi_pd(tb, tb)), _mm_cvtsd_f64(_mm_unpackhi_pd(tc, tc)),
                _mm_cvtsd_f64(_mm_unpackhi_pd(td, td)));
}

void springs_2(add_back &out, int k0, int ns)
{
    const mass *const ms = masses;
    const spring *const sp = springs;
    one_spring p0, p1;
    int k = k0;
    for (;;) {
        while (k < ns && !fetch(sp[k], ms, p0, *out.sweep))
            k++;
        if (k++ >= ns)
            break;
        while (k < ns && !fetch(sp[k], ms, p1, *out.sweep))
            k++;
        if (k++ >= ns) {
            // A last spring without a partner: its copy's lane is dropped.
            pair_terms(p0, p0, false, out);
            break;
        }
        pair_terms(p0, p1, true, out);
    }
}
#endif

bool available(int lanes)
{
    if (lanes == 1)
        return true;
#ifdef QM_PHYS_X86
    if (lanes == 2)
        return true;
    if (lanes == 4)
        return __builtin_cpu_supports("avx2");
#endif
    return false;
}

int widest()
{
    return available(4) ? 4 : available(2) ? 2 : 1;
}

int lanes_in_use = 0;  // 0: not chosen yet

void choose(int lanes)
{
    lanes_in_use = lanes;
}

}  // namespace

namespace phys_detail {

int spring_lanes()
{
    if (!lanes_in_use)
        choose(widest());
    return lanes_in_use;
}

void set_spring_lanes(int lanes)
{
    choose(lanes > 0 && available(lanes) ? lanes : widest());
}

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
    // The add-back keeps the first end's accelerations in registers while
    // consecutive springs share it (a grid lists a mass's springs together);
    // the sums are the same, taken in the same order.
    add_back out;
    out.ms = masses;
    out.sweep = &sweep;
    const int lanes = spring_lanes();
    const int ns = num_spring;
    // Without a hook the table is one range.
    const int chunk = sweep.chunk_done ? spring_chunk(ns) : ns;
    for (int k0 = 0, c = 0; k0 < ns; k0 += chunk, c++) {
        const int k1 = ns - k0 > chunk ? k0 + chunk : ns;
        switch (lanes) {
#ifdef QM_PHYS_X86
        case 4:
            springs_4(out, k0, k1);
            break;
        case 2:
            springs_2(out, k0, k1);
            break;
#endif
        default:
            springs_1(out, k0, k1);
        }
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
