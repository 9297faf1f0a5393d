// libquivermesh-math.so: the core's elementary functions (detmath.cpp,
// compiled into the library with the same flags) under C names.
#include "core/quivermesh_math.h"

#include "core/detmath.h"

#define QM_EXPORT __attribute__((visibility("default")))

extern "C" {

QM_EXPORT double qm_exp(double x) { return detmath::exp(x); }
QM_EXPORT double qm_log(double x) { return detmath::log(x); }
QM_EXPORT double qm_pow(double x, double y) { return detmath::pow(x, y); }
QM_EXPORT double qm_sin(double x) { return detmath::sin(x); }
QM_EXPORT double qm_cos(double x) { return detmath::cos(x); }
}
