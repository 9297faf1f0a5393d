// The core's own exp, log, pow, sin and cos (see detmath.h).
//
// Only IEEE double additions, multiplications, divisions and square roots,
// all rounded to nearest, with no contraction into fused multiply-adds (the
// build has -ffp-contract=off), and integer operations: every target that
// has IEEE doubles computes the same bits.  Where a double is not precise
// enough the work is done in double-double arithmetic: a value hi + lo with
// |lo| <= ulp(hi) / 2, built from the error-free transformations TwoSum
// (Knuth) and TwoProduct (Dekker, with Veltkamp's splitting).
//
// The constants and tables (2^(j/64), logarithms of the reciprocals used to
// reduce log's argument, the bits of 2/pi) are in detmath_tables.h, written
// by tools/detmath_tables.py with mpmath.
#include "core/detmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/detmath_tables.h"

#if defined(__FAST_MATH__)
#error "detmath.cpp needs IEEE arithmetic: do not build it with -ffast-math"
#endif
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace {

using namespace detmath_tables;

const double INF = std::numeric_limits<double>::infinity();
const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
// Adding and taking away 1.5 * 2^52 rounds a double of magnitude below 2^51
// to the nearest integer.
const double ROUND_SHIFT = 0x1.8p52;

inline uint64_t bits_of(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double from_bits(uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// 2^k for -1022 <= k <= 1023.
inline double pow2(int k) { return from_bits((uint64_t)(k + 1023) << 52); }

struct dd {
    double hi, lo;
};

// a + b == s.hi + s.lo exactly.
inline dd two_sum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// The same for |a| >= |b| (or a == 0).
inline dd fast_two_sum(double a, double b)
{
    double s = a + b;
    double e = b - (s - a);
    return {s, e};
}

// a == h + l, each of h and l with at most 26 significant bits.
inline void split(double a, double &h, double &l)
{
    double t = 134217729.0 * a;  // 2^27 + 1
    h = t - (t - a);
    l = a - h;
}

// a * b == p.hi + p.lo exactly (no overflow or underflow on the way).
inline dd two_prod(double a, double b)
{
    double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

// exp(xh + xl) for -746 <= xh <= 710 and |xl| <= ulp(xh).
//
// x = k ln2/64 + r with k the integer nearest 64 x / ln2 and |r| <= ln2/128
// (plus rounding); with k = 64 m + j, exp(x) = 2^m * 2^(j/64) * exp(r), the
// table 2^(j/64) in double-double and exp(r) - 1 from its Taylor series to
// r^6 (the first term left out is below 2^-65).  Before the last rounding
// the error is below 0.04 ulp.
double exp_core(double xh, double xl)
{
    double kd = (xh * INV_LN2_64 + ROUND_SHIFT) - ROUND_SHIFT;
    int k = (int)kd;
    // kd * LN2_64_HI is exact (|k| < 2^17) and so is the subtraction
    // (Sterbenz); the rest is below 2^-60 absolute.
    double r = (xh - kd * LN2_64_HI) - kd * LN2_64_LO + xl;
    // Estrin's scheme: fewer dependent steps than Horner's.
    const double r2 = r * r;
    double p = r + r2 * ((1.0 / 2 + r * (1.0 / 6)) +
                         r2 * ((1.0 / 24 + r * (1.0 / 120)) + r2 * (1.0 / 720)));
    int j = (int)((unsigned)k & 63u);
    int m = (k - j) / 64;
    double th = EXP2_HI[j];
    double y = th + (EXP2_LO[j] + th * p);  // in [0.99, 1.99]
    if (m >= -1021 && m <= 1022)
        return y * pow2(m);
    if (m > 1022)
        return y * pow2(m - 1) * 2.0;  // overflows to infinity when it must
    // A result below the normal range is rounded once, by the last product.
    return y * pow2(m + 64) * 0x1p-64;
}

// ln x as a double-double with a relative error below 2^-70, for finite
// x > 0.
//
// x = 2^e m with sqrt(1/2) <= m < sqrt(2); n = round(256 m) picks c ~ 1/m
// from a table with -ln c known in double-double; r = m c - 1 is exact as a
// double-double (Dekker's product, then a subtraction exact by Sterbenz)
// and |r| <= 1/362; ln x = e ln2 - ln c + ln(1 + r), the last from its
// series to r^9.  For x near 1, e = 0 and c = 1, so nothing cancels.
dd log_dd(double x)
{
    uint64_t u = bits_of(x);
    int e = -1023;
    if ((u >> 52) == 0) {  // below the normal range
        u = bits_of(x * 0x1p64);
        e -= 64;
    }
    e += (int)(u >> 52);
    double m = from_bits((u & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 0x1.6a09e667f3bcdp+0) {  // sqrt(2)
        m = m * 0.5;
        e += 1;
    }
    double nd = (m * 256.0 + ROUND_SHIFT) - ROUND_SHIFT;
    int n = (int)nd - LOG_N0;
    double c = LOG_C[n];
    dd mc = two_prod(m, c);
    dd r = fast_two_sum(mc.hi - 1.0, mc.lo);
    double rh = r.hi;

    dd z = two_prod(rh, rh);
    double qh = 0.5 * z.hi;  // r^2 / 2 = qh + ql
    double ql = 0.5 * z.lo + rh * r.lo;
    // r^3 (1/3 - r/4 + ... + r^6/9) by Estrin's scheme.
    const double r2 = z.hi, r4 = r2 * r2;
    double t = r2 * rh *
               (((1.0 / 3 + rh * (-1.0 / 4)) + r2 * (1.0 / 5 + rh * (-1.0 / 6))) +
                r4 * ((1.0 / 7 + rh * (-1.0 / 8)) + r2 * (1.0 / 9)));

    // e * LN2_HI + LOG_T_HI is exact: both are multiples of 2^-43 below 2^10.
    double ed = (double)e;
    double s1 = ed * LN2_HI + LOG_T_HI[n];
    dd s2 = two_sum(s1, rh);
    dd s3 = two_sum(s2.hi, -qh);
    double lo = s2.lo + s3.lo + (ed * LN2_LO + LOG_T_LO[n] + r.lo - ql + t);
    return fast_two_sum(s3.hi, lo);
}

// The top 26 significant bits of a normal double (the low 27 bits of its
// significand cleared); the rest, a - top26(a), is exact.
inline double top26(double a) { return from_bits(bits_of(a) & ~((1ull << 27) - 1)); }

// exp(xh + xl + xl2) for -746 <= xh <= 710, |xl| <= 2^-8.9 and |xl2| <=
// 2^-18, pow's: as exp_core with a table of 2^(j/128), so |r| <= ln2/256 +
// 2^-8.9 < 2^-7.7 and the series stops at r^6 (the rest is below 2^-66);
// xl2 comes last, as it is ready last.  Before the last rounding the
// relative error is below 2^-57.9: the rounding of r (2^-62, then twice
// 2^-61) and 2^-60 for each of the three operations after the series but
// the final one (th r, its sum with the table's low part, that plus th q).
// Returns y in [0.99, 1.99] and sets m: the result is y 2^m (exp_scale).
inline double exp_pow_fraction(double xh, double xl, double xl2, int &m)
{
    double kd = (xh * INV_LN2_128 + ROUND_SHIFT) - ROUND_SHIFT;
    int k = (int)kd;
    // kd * LN2_128_HI is exact (|k| < 2^18) and so is the subtraction.
    double r = ((xh - kd * LN2_128_HI) - kd * LN2_128_LO + xl) + xl2;
    const double r2 = r * r, r4 = r2 * r2;
    double q =
        r2 * (1.0 / 2 + r * (1.0 / 6)) + r4 * ((1.0 / 24 + r * (1.0 / 120)) + r2 * (1.0 / 720));
    int j = (int)((unsigned)k & 127u);
    m = (k - j) / 128;
    double th = POW_EXP2_HI[j];
    return th + ((POW_EXP2_LO[j] + th * r) + th * q);
}

// y 2^m for y in [0.99, 1.99], rounded once where the result is subnormal.
inline double exp_scale(double y, int m)
{
    if (m >= -1021 && m <= 1022)
        return y * pow2(m);
    if (m > 1022)
        return y * pow2(m - 1) * 2.0;
    return y * pow2(m + 64) * 0x1p-64;
}

// x positive, finite and normal: pow_fast's domain of x.
inline bool fast_base(uint64_t ux) { return ux - 0x0010000000000000ull < 0x7FE0000000000000ull; }

// |y| <= 2^10 and y not a power of two: pow_fast's domain of y, where none
// of pow's exact cases applies.
inline bool fast_exponent(uint64_t uy)
{
    return (uy & 0x000FFFFFFFFFFFFFull) != 0 && (uy & ~(1ull << 63)) <= 0x4090000000000000ull;
}

// pow(x, y) for x positive, finite and normal and |y| <= 2^10, to 0.55 ulp,
// for N bases x[0..N) at once: each lane's operations are those of one
// pow, so a lane's result does not depend on N, while the lanes' chains,
// independent, overlap in the processor.
//
// ln x = k ln2 - ln c + ln(1 + r): x = 2^k z with z in [0.6875, 1.375), found
// from the bits without a branch; c = POW_C[i] ~ 1/z from a table of 256
// with -ln c = POW_T_HI + POW_T_LO; z = zh + zl with zh the top 26 bits, so
// zh c is exact (c has 27 bits) and so is rh = zh c - 1 (Sterbenz); rl = zl c
// (|rl| < 2^-24.4, error below 2^-78); r = rh + rl, |r| <= 2^-9 (plus 2^-26).
// ln(1 + r) = r - r^2/2 + r^3 (1/3 - r/4 + ... + r^4/7), r taken exactly as
// rh + rl in the first term, r^2/2 from r rounded (error below 2^-70.4 with
// r's own rounding, 2^-62) and the series' tail below 2^-75.  The sum L =
// hi + lo + p, p the terms from r^3 on (below 2^-28.6, with an error below
// 2^-77): t = k LN2_HI + POW_T_HI is
// exact and never below 2^-10 in magnitude; hi = t + rh is exact by Fast2Sum
// (t's exponent is never below rh's: |rh| < 2^-9, and < 2^-10 + 2^-19 where
// |t| is nearest 2^-10); lo, below 2^-18.9, gathers the rest: its last
// addition may round by 2^-71, the others by far less.  So |L - ln x| <
// 2^-69.5.
//
// y L = eh + el + y p with eh = top26(y) top26(hi) exact, el = (y - top26(y))
// top26(hi) + y ((hi - top26(hi)) + lo), |el| < 2^-8.9, error below 2^-66
// for |y L| <= 746; with |y| <= 2^10 the error of eh + el as y ln x is below
// 2^-59.2 (y p, below 2^-18.6, rounds by 2^-72), a relative error of the
// result below 2^-59.1.  exp_pow_fraction adds below 2^-57.9: in all below 2^-57.4
// relative, 0.05 ulp, then the rounding's 0.5.
template <int N>
inline void pow_fast(const double *x, double y, double *out)
{
    const uint64_t OFF = 0x3FE6000000000000ull;  // 0.6875
    const double yh = top26(y);
    const double yl = y - yh;
    double eh[N], el[N], yp[N];
    for (int l = 0; l < N; l++) {
        const uint64_t u = bits_of(x[l]);
        const uint64_t tmp = u - OFF;  // modulo 2^64: the exponent field may borrow
        // The exponent k of x / z: tmp's top 12 bits as a signed number
        // (offset by 1024 so that the shift is of an unsigned value).
        const int k = (int)((tmp + (1ull << 62)) >> 52) - 1024;
        const int i = (int)((tmp >> 44) & 255u);
        const double z = from_bits(u - (tmp & (0xFFFull << 52)));
        const double c = POW_C[i];
        const double zh = top26(z);
        const double zl = z - zh;
        const double rh = zh * c - 1.0;
        const double rl = zl * c;
        const double r = rh + rl;

        const double kd = (double)k;
        const double t1 = kd * LN2_HI + POW_T_HI[i];
        const double s2 = t1 + rh;
        const double s2e = rh - (s2 - t1);
        const double r2 = r * r;
        const double h = -0.5 * r2;
        const double p =
            r2 * r *
            ((1.0 / 3 + r * (-1.0 / 4)) + r2 * ((1.0 / 5 + r * (-1.0 / 6)) + r2 * (1.0 / 7)));
        const double lo = ((kd * LN2_LO + POW_T_LO[i]) + (s2e + rl)) + h;

        const double lh = top26(s2);
        eh[l] = yh * lh;
        el[l] = yl * lh + y * ((s2 - lh) + lo);
        yp[l] = y * p;
    }
    for (int l = 0; l < N; l++) {
        if (eh[l] > 710.0) {
            out[l] = INF;
        } else if (eh[l] < -746.0) {
            out[l] = 0.0;
        } else {
            int m;
            const double f = exp_pow_fraction(eh[l], el[l], yp[l], m);
            out[l] = exp_scale(f, m);
        }
    }
}

inline double pow_fast1(double x, double y)
{
    double r;
    pow_fast<1>(&x, y, &r);
    return r;
}

// sin and cos of r = hi + lo, |r| <= pi/4 (plus rounding), from their
// Taylor series (the first terms left out are below 2^-59 relative).
double sin_kernel(dd r)
{
    const double x = r.hi, z = x * x;
    double poly =
        -1.0 / 6 +
        z * (1.0 / 120 + z * (-1.0 / 5040 +
                              z * (1.0 / 362880 + z * (-1.0 / 39916800 +
                                                       z * (1.0 / 6227020800 +
                                                            z * (-1.0 / 1307674368000 +
                                                                 z * (1.0 / 355687428096000)))))));
    // sin(x + lo) = sin x + lo cos x to far below an ulp.
    return x + (r.lo * (1.0 - 0.5 * z) + x * z * poly);
}

double cos_kernel(dd r)
{
    const double x = r.hi;
    dd z = two_prod(x, x);
    double w = 0.5 * z.hi;
    double hi = 1.0 - w;
    double err = (1.0 - hi) - w;  // 1 - w == hi + err exactly
    const double zz = z.hi;
    double poly =
        1.0 / 24 +
        zz * (-1.0 / 720 +
              zz * (1.0 / 40320 +
                    zz * (-1.0 / 3628800 +
                          zz * (1.0 / 479001600 + zz * (-1.0 / 87178291200 +
                                                        zz * (1.0 / 20922789888000 +
                                                              zz * (-1.0 / 6402373705728000)))))));
    // cos(x + lo) = cos x - lo sin x to far below an ulp.
    return hi + (err - 0.5 * z.lo - x * r.lo + zz * zz * poly);
}

// Bits [pos, pos + n) of the 320-bit number p (little-endian words), n <= 32;
// bits below bit 0 are zero.
uint32_t bits_at(const uint32_t p[10], int pos, int n)
{
    const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    if (pos < 0) {
        if (pos + n <= 0)
            return 0;
        return (bits_at(p, 0, n + pos) << -pos) & mask;
    }
    int w = pos / 32, sh = pos % 32;
    uint64_t lo = p[w], hi = w + 1 < 10 ? p[w + 1] : 0;
    return (uint32_t)(((lo | hi << 32) >> sh) & mask);
}

// Payne and Hanek's reduction of a finite ax >= pi/4: ax = (4i + q) pi/2 + r
// with |r| <= pi/4; returns q and sets r (a double-double, relative error
// below 2^-100 even for the arguments nearest a multiple of pi/2).
//
// ax = M 2^E with M an integer of 53 bits.  Bits of 2/pi worth 4 or more
// once multiplied by 2^E only add multiples of 4 to the product, so the
// product starts at the word that holds bit E - 1; eight words (256 bits)
// of 2/pi times M leave at least 222 bits below the binary point.
int reduce_pio2(double ax, dd &r)
{
    uint64_t u = bits_of(ax);
    uint64_t M = (u & 0x000FFFFFFFFFFFFFull) | (1ull << 52);
    int E = (int)(u >> 52) - 1075;
    int j0 = E >= 2 ? (E - 2) / 32 : 0;
    uint32_t v[8];  // little-endian
    for (int i = 0; i < 8; i++)
        v[i] = TWO_OVER_PI[j0 + 7 - i];
    const uint32_t mlo = (uint32_t)M, mhi = (uint32_t)(M >> 32);
    uint32_t p[10];
    uint64_t carry = 0;
    for (int i = 0; i < 8; i++) {
        uint64_t t = (uint64_t)v[i] * mlo + carry;
        p[i] = (uint32_t)t;
        carry = t >> 32;
    }
    p[8] = (uint32_t)carry;
    carry = 0;
    for (int i = 0; i < 8; i++) {
        uint64_t t = (uint64_t)v[i] * mhi + p[i + 1] + carry;
        p[i + 1] = (uint32_t)t;
        carry = t >> 32;
    }
    p[9] = (uint32_t)carry;

    // The binary point of ax * 2/pi lies below bit b of p.
    const int b = 32 * (j0 + 8) - E;
    int q = (int)bits_at(p, b, 2);
    uint32_t f[6];  // the 192 bits below the point, most significant first
    for (int t = 0; t < 6; t++)
        f[t] = bits_at(p, b - 32 * (t + 1), 32);
    bool negative = (f[0] & 0x80000000u) != 0;
    if (negative) {  // round to the nearest multiple: take 1 - f
        q = (q + 1) & 3;
        uint64_t c = 1;
        for (int t = 5; t >= 0; t--) {
            uint64_t s = (uint64_t)(uint32_t)~f[t] + c;
            f[t] = (uint32_t)s;
            c = s >> 32;
        }
    }
    // The fraction as a double-double, least significant word first.
    dd acc = {(double)f[5] * 0x1p-192, 0.0};
    double scale = 0x1p-160;
    for (int t = 4; t >= 0; t--, scale *= 0x1p32) {
        dd s = two_sum(acc.hi, (double)f[t] * scale);
        acc = fast_two_sum(s.hi, s.lo + acc.lo);
    }
    dd pr = two_prod(acc.hi, PIO2_HI);
    pr.lo += acc.hi * PIO2_LO + acc.lo * PIO2_HI;
    r = fast_two_sum(pr.hi, pr.lo);
    if (negative) {
        r.hi = -r.hi;
        r.lo = -r.lo;
    }
    return q;
}

const double PIO4 = 0x1.921fb54442d18p-1;

}  // namespace

namespace detmath {

double exp(double x)
{
    if (x != x)
        return x + x;
    if (x > 710.0)
        return INF;
    if (x < -746.0)
        return 0.0;
    return exp_core(x, 0.0);
}

double log(double x)
{
    if (x != x)
        return x + x;
    if (x < 0.0)
        return NAN_VALUE;
    if (x == 0.0)
        return -INF;
    if (x == INF)
        return x;
    return log_dd(x).hi;
}

double pow(double x, double y)
{
    // The physics' case first, in one test: x positive, finite and normal,
    // |y| <= 2^10 and not a power of two, so none of the exact cases below
    // (pow_fast gives 1 for x == 1 too: its error is far below half an ulp).
    const uint64_t ux = bits_of(x), uy = bits_of(y);
    if (fast_base(ux) && fast_exponent(uy))
        return pow_fast1(x, y);

    // The exact cases: their results are the definition.
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (y == 1.0)
        return x;
    if (x != x || y != y)
        return x + y;
    if (y == 2.0)
        return x * x;
    if (y == 0.5 && x > 0.0)
        return std::sqrt(x);
    if (y == -1.0)
        return 1.0 / x;

    // The other powers of two as exponents.
    if (fast_base(ux) && (uy & ~(1ull << 63)) <= 0x4090000000000000ull)  // 2^10
        return pow_fast1(x, y);

    // The rest of the common case: x positive and finite, y finite and not huge.
    if (x > 0.0 && x < INF && std::fabs(y) <= 0x1p63) {
        dd l = log_dd(x);
        dd t = two_prod(y, l.hi);
        t.lo += y * l.lo;
        if (t.hi > 710.0)
            return INF;
        if (t.hi < -746.0)
            return 0.0;
        return exp_core(t.hi, t.lo);
    }

    const double ax = std::fabs(x), ay = std::fabs(y);
    // Odd integer, even integer or not an integer (every double of
    // magnitude 2^53 or more is an even integer).
    enum { NOT_INTEGER, ODD, EVEN } kind = EVEN;
    if (ay < 0x1p53) {
        if (std::trunc(y) != y)
            kind = NOT_INTEGER;
        else if (std::trunc(y * 0.5) != y * 0.5)
            kind = ODD;
    }
    if (ay == INF) {
        if (ax == 1.0)
            return 1.0;
        return (ax > 1.0) == (y > 0.0) ? INF : 0.0;
    }
    if (x == 0.0) {
        if (y < 0.0)
            return kind == ODD ? 1.0 / x : INF;
        return kind == ODD ? x : 0.0;
    }
    if (ax == INF) {
        if (x > 0.0)
            return y < 0.0 ? 0.0 : INF;
        if (y < 0.0)
            return kind == ODD ? -0.0 : 0.0;
        return kind == ODD ? -INF : INF;
    }
    double sign = 1.0;
    if (x < 0.0) {
        if (kind == NOT_INTEGER)
            return NAN_VALUE;
        if (kind == ODD)
            sign = -1.0;
    }
    // |ln x| >= 2^-54 for x != 1, so |y ln x| > 2^9 here: past either end.
    if (ay > 0x1p63)
        return (ax < 1.0) == (y > 0.0) ? 0.0 : INF;

    dd l = log_dd(ax);
    dd t = two_prod(y, l.hi);
    t.lo += y * l.lo;
    if (t.hi > 710.0)
        return sign * INF;
    if (t.hi < -746.0)
        return sign * 0.0;
    return sign * exp_core(t.hi, t.lo);
}

void pow4(const double x[4], double y, double out[4])
{
    if (fast_exponent(bits_of(y)) && fast_base(bits_of(x[0])) && fast_base(bits_of(x[1])) &&
        fast_base(bits_of(x[2])) && fast_base(bits_of(x[3]))) {
        pow_fast<4>(x, y, out);
        return;
    }
    // The exponents of pow's exact cases the physics takes most, 1 and 0.5,
    // without a call per lane; their results are pow's.
    if (y == 1.0) {
        for (int l = 0; l < 4; l++)
            out[l] = x[l];
        return;
    }
    if (y == 0.5 && x[0] > 0.0 && x[1] > 0.0 && x[2] > 0.0 && x[3] > 0.0) {
        for (int l = 0; l < 4; l++)
            out[l] = std::sqrt(x[l]);
        return;
    }
    for (int l = 0; l < 4; l++)
        out[l] = pow(x[l], y);
}

double sin(double x)
{
    const double ax = std::fabs(x);
    if (ax < 0x1p-26)  // sin x rounds to x (also for zeros of either sign)
        return x;
    if (!(ax < INF))
        return x - x;  // not a number
    dd r = {ax, 0.0};
    int q = ax <= PIO4 ? 0 : reduce_pio2(ax, r);
    double s = (q & 1) ? cos_kernel(r) : sin_kernel(r);
    if (q & 2)
        s = -s;
    return x < 0.0 ? -s : s;
}

double cos(double x)
{
    const double ax = std::fabs(x);
    if (ax < 0x1p-27)  // cos x rounds to 1
        return 1.0;
    if (!(ax < INF))
        return x - x;
    dd r = {ax, 0.0};
    int q = ax <= PIO4 ? 0 : reduce_pio2(ax, r);
    double c = (q & 1) ? sin_kernel(r) : cos_kernel(r);
    if (q == 1 || q == 2)
        c = -c;
    return c;
}

}  // namespace detmath
