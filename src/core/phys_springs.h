// What the spring kernels share: reading one spring, adding its terms back
// to its ends, and the kernels themselves, one per instruction set
// (phys_springs.cpp, phys_springs_sse2.cpp, phys_springs_avx2.cpp).  Not for
// other modules.
#ifndef QUIVERMESH_PHYS_SPRINGS_H
#define QUIVERMESH_PHYS_SPRINGS_H

#include "core/phys_internal.h"
#include "core/quivermesh.h"

// The SSE2 kernel is built for x86-64, and for WebAssembly where the
// compiler translates SSE2 to its SIMD (Emscripten with -msimd128 -msse2);
// the AVX2 kernel, chosen at run time, for x86-64 only.
#if defined(__x86_64__) && defined(__GNUC__)
#define QM_PHYS_SSE2 1
#define QM_PHYS_AVX2 1
#elif defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__)
#define QM_PHYS_SSE2 1
#endif

namespace phys_detail {

// One spring's differences and constants, as read for its terms.
struct one_spring {
    double dx, dy, dvx, dvy, ma, mb, rest, ks, kd;
    int m1, m2;
};

// Reads a live spring whose ends do not coincide, after the sweep has
// finished both ends; false for any other spring, which exerts nothing.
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

// The add-back keeps the first end's accelerations in registers while
// consecutive springs share it (a grid lists a mass's springs together);
// the sums are the same, taken in the same order.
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

// The terms of the springs [k0, ns), in table order.
void springs_scalar(add_back &out, int k0, int ns);
#ifdef QM_PHYS_SSE2
void springs_sse2(add_back &out, int k0, int ns);
#endif
#ifdef QM_PHYS_AVX2
void springs_avx2(add_back &out, int k0, int ns);  // only where the processor has AVX2
#endif

}  // namespace phys_detail

#endif
