// The core's own elementary functions: the special values of the C
// standard and the results that are exact.  Their accuracy over the whole
// domain is checked against mpmath by detmath_check.py (the detmath_mpmath
// test).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/detmath.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double TINY = std::numeric_limits<double>::denorm_min();

uint64_t bits(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Same value and, for zeros, the same sign; any NaN equals any NaN.
::testing::AssertionResult same(double got, double want)
{
    if ((std::isnan(got) && std::isnan(want)) || bits(got) == bits(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << got << " instead of " << want;
}

struct one_case {
    double x, want;
};

TEST(Detmath, ExpSpecialValues)
{
    const one_case cases[] = {{NaN, NaN},    {INF, INF},   {-INF, 0.0},  {0.0, 1.0},
                              {-0.0, 1.0},   {710.0, INF}, {1e300, INF}, {-746.0, 0.0},
                              {-1e300, 0.0}, {TINY, 1.0},  {-TINY, 1.0}, {1e-300, 1.0}};
    for (const one_case &c : cases)
        EXPECT_TRUE(same(detmath::exp(c.x), c.want)) << "exp(" << c.x << ")";
}

TEST(Detmath, LogSpecialValues)
{
    const one_case cases[] = {{NaN, NaN},
                              {-1.0, NaN},
                              {-INF, NaN},
                              {-TINY, NaN},
                              {0.0, -INF},
                              {-0.0, -INF},
                              {INF, INF},
                              {1.0, 0.0},
                              {2.0, 0x1.62e42fefa39efp-1},
                              {0.5, -0x1.62e42fefa39efp-1}};
    for (const one_case &c : cases)
        EXPECT_TRUE(same(detmath::log(c.x), c.want)) << "log(" << c.x << ")";
}

TEST(Detmath, SinAndCosSpecialValues)
{
    const one_case sines[] = {{0.0, 0.0},       {-0.0, -0.0}, {TINY, TINY}, {-TINY, -TINY},
                              {1e-300, 1e-300}, {INF, NaN},   {-INF, NaN},  {NaN, NaN}};
    for (const one_case &c : sines)
        EXPECT_TRUE(same(detmath::sin(c.x), c.want)) << "sin(" << c.x << ")";
    const one_case cosines[] = {{0.0, 1.0}, {-0.0, 1.0}, {TINY, 1.0},
                                {INF, NaN}, {-INF, NaN}, {NaN, NaN}};
    for (const one_case &c : cosines)
        EXPECT_TRUE(same(detmath::cos(c.x), c.want)) << "cos(" << c.x << ")";
}

TEST(Detmath, SinIsOddAndCosEvenEverywhere)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; i++) {
        uint64_t u = rng() & 0x7FEFFFFFFFFFFFFFull;  // finite, positive
        double x;
        std::memcpy(&x, &u, sizeof x);
        ASSERT_TRUE(same(detmath::sin(-x), -detmath::sin(x))) << std::hexfloat << x;
        ASSERT_TRUE(same(detmath::cos(-x), detmath::cos(x))) << std::hexfloat << x;
    }
}

struct two_case {
    double x, y, want;
};

// C11 F.10.4.4, one row per rule.
TEST(Detmath, PowSpecialValues)
{
    const two_case cases[] = {
        {0.0, -3.0, INF},        {-0.0, -3.0, -INF},  // odd negative integer
        {0.0, -2.0, INF},        {-0.0, -2.5, INF},        {0.0, -INF, INF},
        {0.0, 3.0, 0.0},         {-0.0, 3.0, -0.0},  // odd positive integer
        {-0.0, 2.0, 0.0},        {-0.0, 0.5, 0.0},         {0.0, INF, 0.0},
        {-1.0, INF, 1.0},        {-1.0, -INF, 1.0},        {1.0, NaN, 1.0},
        {1.0, INF, 1.0},         {1.0, -7.5, 1.0},         {NaN, 0.0, 1.0},
        {NaN, -0.0, 1.0},        {-INF, 0.0, 1.0},         {3.0, -0.0, 1.0},
        {-2.0, 0.5, NaN},        {-0.001, -1.7, NaN},      {0.5, -INF, INF},
        {-0.5, -INF, INF},       {2.0, -INF, 0.0},         {-2.0, -INF, 0.0},
        {0.5, INF, 0.0},         {-0.5, INF, 0.0},         {2.0, INF, INF},
        {-2.0, INF, INF},        {-INF, -3.0, -0.0},       {-INF, -2.0, 0.0},
        {-INF, -0.5, 0.0},       {-INF, 3.0, -INF},        {-INF, 2.0, INF},
        {-INF, 0.5, INF},        {INF, -1.7, 0.0},         {INF, 1.7, INF},
        {INF, 0.5, INF},         {NaN, 1.7, NaN},          {2.0, NaN, NaN},
        {NaN, 1.0, NaN},         {-2.0, 3.0, -8.0},        {-2.0, -3.0, -0.125},
        {-2.0, 4.0, 16.0},       {10.0, 400.0, INF},       {-10.0, 401.0, -INF},
        {10.0, -400.0, 0.0},     {-10.0, -401.0, -0.0},    {1.0000001, 1e300, INF},
        {0.9999999, 1e300, 0.0}, {-0.9999999, 1e300, 0.0}, {2.0, -1074.0, TINY},
        {2.0, -1075.0, 0.0},     {2.0, 1023.0, 0x1p1023},  {2.0, 1024.0, INF},
    };
    for (const two_case &c : cases)
        EXPECT_TRUE(same(detmath::pow(c.x, c.y), c.want)) << "pow(" << c.x << ", " << c.y << ")";
}

// pow(x, 0), pow(x, 1), pow(x, 2), pow(x, -1) and pow(x, 0.5) are the
// definitions the physics relies on, for every kind of x.
TEST(Detmath, PowOfTheSimpleExponentsIsExact)
{
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; i++) {
        uint64_t u = rng() & 0xFFEFFFFFFFFFFFFFull;  // finite, either sign
        double x;
        std::memcpy(&x, &u, sizeof x);
        ASSERT_TRUE(same(detmath::pow(x, 0.0), 1.0)) << std::hexfloat << x;
        ASSERT_TRUE(same(detmath::pow(x, 1.0), x)) << std::hexfloat << x;
        ASSERT_TRUE(same(detmath::pow(x, 2.0), x * x)) << std::hexfloat << x;
        ASSERT_TRUE(same(detmath::pow(x, -1.0), 1.0 / x)) << std::hexfloat << x;
        if (x > 0.0) {
            ASSERT_TRUE(same(detmath::pow(x, 0.5), std::sqrt(x))) << std::hexfloat << x;
        }
    }
}

// Results that are doubles come out exactly through the general path too:
// every power of 2, and integer powers of small integers below 2^53.
TEST(Detmath, PowIsExactWhereTheResultIsADouble)
{
    for (int k = -1074; k <= 1023; k++) {
        ASSERT_TRUE(same(detmath::pow(2.0, k), std::ldexp(1.0, k))) << k;
        if (k % 2 == 0) {
            ASSERT_TRUE(same(detmath::pow(4.0, k / 2), std::ldexp(1.0, k))) << k;
        }
    }
    for (int base = 3; base <= 30; base++) {
        double p = 1.0;
        for (int n = 1; p * base < 0x1p53; n++) {
            p *= base;
            ASSERT_TRUE(same(detmath::pow(base, n), p)) << base << "^" << n;
            ASSERT_TRUE(same(detmath::pow(-base, n), n % 2 ? -p : p)) << -base << "^" << n;
        }
    }
}

TEST(Detmath, ExpAndLogAreExactWhereTheResultIs)
{
    EXPECT_TRUE(same(detmath::exp(0.0), 1.0));
    EXPECT_TRUE(same(detmath::exp(-0.0), 1.0));
    EXPECT_TRUE(same(detmath::log(1.0), 0.0));
}

// pow4 takes four powers at once for the walls' force: each lane must be the
// bits pow gives alone, whichever path (the short one, an exact exponent,
// the general one) each lane or its neighbours take.
TEST(Detmath, Pow4GivesPowsBitsInEveryLane)
{
    const double bases[] = {1.0, 1.5,  3.0,  640.25, 1e-300, 1e300, 0x1p-1022, TINY,
                            0.0, -0.0, -2.0, INF,    -INF,   NaN,   0.6875,    1.375};
    const double exps[] = {1.7, 0.5,    1.0,    2.0,  -1.0, 0.0,  -2.5, 10.0,
                           4.0, 1024.0, 1025.5, -0.5, 3.0,  1e10, INF,  NaN};
    std::mt19937_64 gen(12345);
    const size_t nb = sizeof bases / sizeof bases[0];
    for (double y : exps) {
        for (int trial = 0; trial < 400; trial++) {
            double x[4], out[4];
            for (double &v : x) {
                // Mostly the walls' distances, 1 to a few thousand; now and then
                // a value off pow's short path.
                if (gen() % 4 == 0)
                    v = bases[gen() % nb];
                else
                    v = 1.0 + std::ldexp((double)(gen() >> 11), -53) * 4000.0;
            }
            detmath::pow4(x, y, out);
            for (int l = 0; l < 4; l++)
                EXPECT_TRUE(same(out[l], detmath::pow(x[l], y)))
                    << "pow(" << x[l] << ", " << y << ")";
        }
    }
}

}  // namespace
