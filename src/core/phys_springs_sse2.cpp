// The SSE2 spring kernel: springs are read one at a time as in the plain
// loop, and every two contributing springs share their square root and
// divisions.  Nothing is stored in between, so the processor overlaps the
// divider with the loads and the add-back of neighbouring pairs.
#include "core/phys_wide.h"

#ifdef QM_PHYS_SSE2

namespace phys_detail {

namespace {

inline void two_springs(const one_spring &p0, const one_spring &p1, bool both, add_back &out)
{
    wide::pair_in p;
    p.dx = _mm_set_pd(p1.dx, p0.dx);
    p.dy = _mm_set_pd(p1.dy, p0.dy);
    p.dvx = _mm_set_pd(p1.dvx, p0.dvx);
    p.dvy = _mm_set_pd(p1.dvy, p0.dvy);
    p.rest = _mm_set_pd(p1.rest, p0.rest);
    p.ks = _mm_set_pd(p1.ks, p0.ks);
    p.kd = _mm_set_pd(p1.kd, p0.kd);
    p.ma = _mm_set_pd(p1.ma, p0.ma);
    p.mb = _mm_set_pd(p1.mb, p0.mb);
    p.a0 = p0.m1;
    p.b0 = p0.m2;
    p.a1 = p1.m1;
    p.b1 = p1.m2;
    wide::pair_terms(p, both, out);
}

inline void stream(add_back &out, int k0, int ns)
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
            two_springs(p0, p0, false, out);
            break;
        }
        two_springs(p0, p1, true, out);
    }
}

}  // namespace

void springs_sse2(add_back &out, int k0, int ns)
{
    add_back local = out;  // its running sums stay in registers
    stream(local, k0, ns);
    out = local;
}

}  // namespace phys_detail

#endif
