// What the spring kernels share: reading one spring and the kernels
// themselves, one per instruction set (phys_springs.cpp,
// phys_springs_sse2.cpp, phys_springs_avx2.cpp).  Not for other modules.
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
    double dx, dy, dvx, dvy, rest, ks, kd;
    int k;
};

// Reads spring k when it is live and its ends do not coincide; otherwise
// marks it as exerting nothing and returns false.
inline bool fetch(const spring_pass &pass, int k, one_spring &p)
{
    const spring &s = pass.sp[k];
    if (!(s.status & S_ALIVE)) {
        pass.live[k] = 0;
        return false;
    }
    const state4 &a = pass.st[s.m1];
    const state4 &o = pass.st[s.m2];
    p.dx = a.x - o.x;
    p.dy = a.y - o.y;
    if (p.dx == 0.0 && p.dy == 0.0) {
        pass.live[k] = 0;
        return false;
    }
    p.dvx = a.vx - o.vx;
    p.dvy = a.vy - o.vy;
    p.rest = s.restlen;
    p.ks = s.ks;
    p.kd = s.kd;
    p.k = k;
    pass.live[k] = 1;
    return true;
}

void springs_scalar(const spring_pass &pass, int k0, int k1);
#ifdef QM_PHYS_SSE2
void springs_sse2(const spring_pass &pass, int k0, int k1);
#endif
#ifdef QM_PHYS_AVX2
// Only where the processor has AVX2: two springs per instruction, and four.
void springs_avx2(const spring_pass &pass, int k0, int k1);
void springs_avx2x4(const spring_pass &pass, int k0, int k1);
#endif

}  // namespace phys_detail

#endif
