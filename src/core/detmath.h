// The core's own elementary functions: the same bits on every target.
//
// Written from IEEE additions, multiplications, divisions and square roots
// only (no fused multiply-add, no path that depends on the processor), so a
// run gives the same result on x86 with or without FMA, on ARM and in
// WebAssembly, whatever the C library.  Every result is faithfully rounded:
// its error is below one unit in the last place over the whole domain
// (tests/core/detmath_test.cpp checks them against mpmath).  Exact where the
// result is exact: exp(0) == 1, log(1) == 0, sin(0) == 0, cos(0) == 1,
// pow(x, 0) == 1, pow(x, 1) == x, pow(x, 2) == x * x, pow(x, -1) == 1 / x,
// pow(x, 0.5) == sqrt(x) for x > 0.  Special values follow the C standard.
//
// The same functions are in libquivermesh-math.so under C names (qm_exp,
// qm_log, qm_pow, qm_sin, qm_cos; see detmath_c.cpp).
#pragma once

namespace detmath {

double exp(double x);
double log(double x);
double pow(double x, double y);
// pow(x[i], y) for i = 0..3, the same bits as four calls of pow, in less
// time than they take.
void pow4(const double x[4], double y, double out[4]);
double sin(double x);
double cos(double x);

}  // namespace detmath
