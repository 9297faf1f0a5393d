/* The core's elementary functions under C names, in libquivermesh-math.so:
 * a model written outside Quivermesh (a C program, a Python script through
 * ctypes) computes with them the same bits as the simulator, on every
 * target.  Faithfully rounded (error below 1 ulp); exact where the result
 * is (see detmath.h); special values as the C standard's exp, log, pow,
 * sin and cos. */
#ifndef QUIVERMESH_MATH_H
#define QUIVERMESH_MATH_H

#ifdef __cplusplus
extern "C" {
#endif

double qm_exp(double x);
double qm_log(double x);
double qm_pow(double x, double y);
double qm_sin(double x);
double qm_cos(double x);

#ifdef __cplusplus
}
#endif

#endif
