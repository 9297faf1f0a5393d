// The SSE2 spring kernel: springs are read one at a time as in the plain
// loop, and every two contributing springs share their square root and
// divisions.
#include "core/phys_wide.h"

#ifdef QM_PHYS_SSE2

namespace phys_detail {

namespace {

inline void two_springs(term2 *out, const one_spring &p0, const one_spring &p1, bool both)
{
    wide::pair_in p;
    p.dx = _mm_set_pd(p1.dx, p0.dx);
    p.dy = _mm_set_pd(p1.dy, p0.dy);
    p.dvx = _mm_set_pd(p1.dvx, p0.dvx);
    p.dvy = _mm_set_pd(p1.dvy, p0.dvy);
    p.rest = _mm_set_pd(p1.rest, p0.rest);
    p.ks = _mm_set_pd(p1.ks, p0.ks);
    p.kd = _mm_set_pd(p1.kd, p0.kd);
    p.k0 = p0.k;
    p.k1 = p1.k;
    __m128d P, Q;
    wide::pair_terms(p, P, Q);
    wide::store_pair(out, p, P, Q, both);
}

}  // namespace

void springs_sse2(const spring_pass &pass, int k0, int k1)
{
    one_spring p0, p1;
    int k = k0;
    for (;;) {
        while (k < k1 && !fetch(pass, k, p0))
            k++;
        if (k++ >= k1)
            return;
        while (k < k1 && !fetch(pass, k, p1))
            k++;
        if (k++ >= k1) {
            // A last spring without a partner: its copy's lane is dropped.
            two_springs(pass.out, p0, p0, false);
            return;
        }
        two_springs(pass.out, p0, p1, true);
    }
}

}  // namespace phys_detail

#endif
