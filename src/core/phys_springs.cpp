// The spring part of a force evaluation, the hot loop of the whole program.
//
// Springs are taken in blocks: a gather pass copies each contributing
// spring's differences and constants into small arrays, a kernel computes
// the four acceleration terms of every spring of the block at once (this is
// where the square root and the divisions go, several lanes per
// instruction), and an add-back pass adds the terms to the masses one spring
// at a time in table order.  Each term is computed by the same IEEE
// operations in the same order as the one-spring-at-a-time loop, and every
// mass receives its terms in the same order, so the results are identical to
// the bit.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "phys_internal.h"
#include "quivermesh.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QM_PHYS_X86 1
#endif

namespace {

// How many springs ahead the gather asks for the end masses' cache lines.
const int PREFETCH_AHEAD = 0;

// Dividing by a power of two gives exactly the product with its reciprocal
// (both are the same real number rounded once), and that reciprocal can be
// made from the bits without a division.  Only powers of two whose
// reciprocal is a normal number qualify.
const uint64_t MANT_BITS = 0x000FFFFFFFFFFFFFULL;
const uint64_t EXP_BITS = 0x7FF0000000000000ULL;
const uint64_t SIGN_BIT = 0x8000000000000000ULL;
const uint64_t EXP_RECIP_LIMIT = 2046ULL << 52;  // biased exponent e -> 2046 - e

inline bool exact_reciprocal(double m, double &r)
{
    uint64_t b;
    std::memcpy(&b, &m, sizeof b);
    uint64_t e = b & EXP_BITS;
    if ((b & MANT_BITS) != 0 || e == 0 || e >= EXP_RECIP_LIMIT)
        return false;
    uint64_t rb = (b & SIGN_BIT) | (EXP_RECIP_LIMIT - e);
    std::memcpy(&r, &rb, sizeof r);
    return true;
}

// One spring's differences and constants, as read for its terms.
struct one_spring {
    double dx, dy, dvx, dvy, ma, mb, rest, ks, kd;
    int m1, m2;
};

inline bool fetch(const spring &s, const mass *ms, one_spring &p)
{
    if (!(s.status & S_ALIVE))
        return false;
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

void springs_1(add_back &out)
{
    one_spring p;
    for (int k = 0; k < num_spring; k++)
        if (fetch(springs[k], masses, p))
            terms_1(p, out);
}

#ifdef QM_PHYS_X86
// Four lanes: AVX2, chosen at run time.  Here the gather is vectorised too:
// each end mass's x, y, vx, vy are one load and four springs' differences
// are transposed into lanes.  Dead springs and the lanes past the table's end
// read slot 0 (always there) and are masked out.  A block runs the three
// phases one after the other, so that the square roots and divisions of
// many springs are in flight together instead of waiting on each other.
const int GROUPS4 = 8;

// Two adjacent doubles from p in the low half and two from q in the high.
__attribute__((target("avx2"))) inline __m256d pair(const double *p, const double *q)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(q), 1);
}

__attribute__((target("avx2"))) void springs_4(add_back &out)
{
    mass *const ms = masses;
    const spring *const sp = springs;
    const int ns = num_spring;
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i expo = _mm256_set1_epi64x((long long)EXP_BITS);
    const __m256i sign = _mm256_set1_epi64x((long long)SIGN_BIT);
    const __m256i limit = _mm256_set1_epi64x((long long)EXP_RECIP_LIMIT);

    __m256d vdx[GROUPS4], vdy[GROUPS4], vdvx[GROUPS4], vdvy[GROUPS4];
    __m256d vks[GROUPS4], vkd[GROUPS4], vrest[GROUPS4], vma[GROUPS4], vmb[GROUPS4];
    alignas(32) double tax[GROUPS4 * 4], tay[GROUPS4 * 4], tbx[GROUPS4 * 4], tby[GROUPS4 * 4];
    unsigned keep[GROUPS4];
    int i1[GROUPS4 * 4], i2[GROUPS4 * 4];

    for (int start = 0; start < ns; start += GROUPS4 * 4) {
        int groups = 0;
        for (int base = start; base < ns && base < start + GROUPS4 * 4; base += 4, groups++) {
            const int g = groups;
            const int cnt = ns - base < 4 ? ns - base : 4;
            int *j1 = i1 + 4 * g, *j2 = i2 + 4 * g;
            const spring *rec[4];
            unsigned live = 0;
            for (int l = 0; l < 4; l++) {
                rec[l] = &sp[base];
                j1[l] = j2[l] = 0;
                if (l < cnt) {
                    const spring &s = sp[base + l];
                    rec[l] = &s;
                    if (s.status & S_ALIVE) {
                        j1[l] = s.m1;
                        j2[l] = s.m2;
                        live |= 1u << l;
                    }
                }
            }
            if (PREFETCH_AHEAD && base + PREFETCH_AHEAD + 4 <= ns) {
                for (int l = 0; l < 4; l++) {
                    const spring &f = sp[base + PREFETCH_AHEAD + l];
                    if (f.status & S_ALIVE) {
                        __builtin_prefetch(&ms[f.m1].x, 1);
                        __builtin_prefetch(&ms[f.m1].mass_val, 0);
                        __builtin_prefetch(&ms[f.m2].x, 1);
                        __builtin_prefetch(&ms[f.m2].mass_val, 0);
                    }
                }
            }

            // Two springs per 128-bit half, paired (0, 2) and (1, 3), so
            // that one in-lane unpack per quantity puts springs 0..3 in
            // order; this avoids cross-lane shuffles, which are slow on
            // some processors.
            __m256d k02 = pair(&rec[0]->ks, &rec[2]->ks), k13 = pair(&rec[1]->ks, &rec[3]->ks);
            __m256d r02 = pair(&rec[0]->restlen, &rec[2]->restlen);
            __m256d r13 = pair(&rec[1]->restlen, &rec[3]->restlen);
            vks[g] = _mm256_unpacklo_pd(k02, k13);
            vkd[g] = _mm256_unpackhi_pd(k02, k13);
            vrest[g] = _mm256_unpacklo_pd(r02, r13);

            const mass &a0 = ms[j1[0]], &a1 = ms[j1[1]], &a2 = ms[j1[2]], &a3 = ms[j1[3]];
            const mass &b0 = ms[j2[0]], &b1 = ms[j2[1]], &b2 = ms[j2[2]], &b3 = ms[j2[3]];
            __m256d p02 = _mm256_sub_pd(pair(&a0.x, &a2.x), pair(&b0.x, &b2.x));
            __m256d p13 = _mm256_sub_pd(pair(&a1.x, &a3.x), pair(&b1.x, &b3.x));
            __m256d v02 = _mm256_sub_pd(pair(&a0.vx, &a2.vx), pair(&b0.vx, &b2.vx));
            __m256d v13 = _mm256_sub_pd(pair(&a1.vx, &a3.vx), pair(&b1.vx, &b3.vx));
            __m256d dx = _mm256_unpacklo_pd(p02, p13);
            __m256d dy = _mm256_unpackhi_pd(p02, p13);
            vdx[g] = dx;
            vdy[g] = dy;
            vdvx[g] = _mm256_unpacklo_pd(v02, v13);
            vdvy[g] = _mm256_unpackhi_pd(v02, v13);
            vma[g] = _mm256_unpacklo_pd(pair(&a0.mass_val, &a2.mass_val), pair(&a1.mass_val, &a3.mass_val));
            vmb[g] = _mm256_unpacklo_pd(pair(&b0.mass_val, &b2.mass_val), pair(&b1.mass_val, &b3.mass_val));
            // Coincident ends exert nothing.
            keep[g] = live & ~(unsigned)_mm256_movemask_pd(_mm256_and_pd(
                                 _mm256_cmp_pd(dx, zero, _CMP_EQ_OQ), _mm256_cmp_pd(dy, zero, _CMP_EQ_OQ)));
        }

        for (int g = 0; g < groups; g++) {
            if (!keep[g])
                continue;
            __m256d dx = vdx[g], dy = vdy[g];
            __m256d len = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
            __m256d F = _mm256_mul_pd(_mm256_sub_pd(vrest[g], len), vks[g]);
            __m256d kd = vkd[g];
            __m256d damped = _mm256_cmp_pd(kd, zero, _CMP_NEQ_UQ);
            if (_mm256_movemask_pd(damped)) {
                __m256d dot = _mm256_add_pd(_mm256_mul_pd(vdvx[g], dx), _mm256_mul_pd(vdvy[g], dy));
                __m256d G = _mm256_sub_pd(F, _mm256_div_pd(_mm256_mul_pd(kd, dot), len));
                F = _mm256_blendv_pd(F, G, damped);
            }
            __m256d u = _mm256_div_pd(F, len);
            __m256d p = _mm256_mul_pd(dx, u), q = _mm256_mul_pd(dy, u);

            __m256d ma = vma[g], mb = vmb[g];
            // The candidate reciprocal from the exponent alone; it is the
            // exact reciprocal precisely when m·r is exactly 1 (m a power of
            // two with a representable reciprocal).
            __m256d ra = _mm256_castsi256_pd(
                _mm256_or_si256(_mm256_and_si256(_mm256_castpd_si256(ma), sign),
                                _mm256_sub_epi64(limit, _mm256_and_si256(_mm256_castpd_si256(ma), expo))));
            __m256d rb = _mm256_castsi256_pd(
                _mm256_or_si256(_mm256_and_si256(_mm256_castpd_si256(mb), sign),
                                _mm256_sub_epi64(limit, _mm256_and_si256(_mm256_castpd_si256(mb), expo))));
            unsigned exact = (unsigned)_mm256_movemask_pd(
                _mm256_and_pd(_mm256_cmp_pd(_mm256_mul_pd(ma, ra), one, _CMP_EQ_OQ),
                              _mm256_cmp_pd(_mm256_mul_pd(mb, rb), one, _CMP_EQ_OQ)));
            double *ta = tax + 4 * g, *tb = tay + 4 * g, *tc = tbx + 4 * g, *td = tby + 4 * g;
            // Lanes that will be dropped do not decide the path.
            if ((exact & keep[g]) == keep[g]) {
                _mm256_store_pd(ta, _mm256_mul_pd(p, ra));
                _mm256_store_pd(tb, _mm256_mul_pd(q, ra));
                _mm256_store_pd(tc, _mm256_mul_pd(p, rb));
                _mm256_store_pd(td, _mm256_mul_pd(q, rb));
            } else {
                _mm256_store_pd(ta, _mm256_div_pd(p, ma));
                _mm256_store_pd(tb, _mm256_div_pd(q, ma));
                _mm256_store_pd(tc, _mm256_div_pd(p, mb));
                _mm256_store_pd(td, _mm256_div_pd(q, mb));
            }
        }

        for (int g = 0; g < groups; g++) {
            const unsigned kg = keep[g];
            for (int l = 0; l < 4; l++) {
                if (!(kg >> l & 1))
                    continue;
                const int k = 4 * g + l;
                out.add(i1[k], i2[k], tax[k], tay[k], tbx[k], tby[k]);
            }
        }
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

void springs_2(add_back &out)
{
    const mass *const ms = masses;
    const spring *const sp = springs;
    const int ns = num_spring;
    one_spring p0, p1;
    int k = 0;
    for (;;) {
        while (k < ns && !fetch(sp[k], ms, p0))
            k++;
        if (k++ >= ns)
            break;
        while (k < ns && !fetch(sp[k], ms, p1))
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

bool lanes_available(int lanes)
{
    return available(lanes);
}

void set_spring_lanes(int lanes)
{
    choose(lanes > 0 && available(lanes) ? lanes : widest());
}

void spring_accel()
{
    // The add-back keeps the first end's accelerations in registers while
    // consecutive springs share it (a grid lists a mass's springs together);
    // the sums are the same, taken in the same order.
    add_back out;
    out.ms = masses;
    switch (spring_lanes()) {
#ifdef QM_PHYS_X86
    case 4:
        springs_4(out);
        break;
    case 2:
        springs_2(out);
        break;
#endif
    default:
        springs_1(out);
    }
    out.flush();
}

}  // namespace phys_detail
