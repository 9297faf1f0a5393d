#include "core/misc.h"

#include <cstdlib>
#include <cstring>

#include "core/frontend.h"

void *xmalloc(size_t n)
{
    // A zero-byte request still yields a block, so the result is never null.
    void *p = malloc(n ? n : 1);
    if (!p)
        fatal("Out of memory");
    return p;
}

void *xrealloc(void *p, size_t n)
{
    if (!p)
        return xmalloc(n);
    void *q = realloc(p, n ? n : 1);
    if (!q)
        fatal("Out of memory");
    return q;
}

void *xmalloc_lines(size_t n)
{
    // aligned_alloc wants a whole number of alignment units.
    size_t whole = (n + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
    void *p = std::aligned_alloc(CACHE_LINE, whole ? whole : CACHE_LINE);
    if (!p)
        fatal("Out of memory");
    return p;
}

void *xgrow_lines(void *p, size_t used, size_t n, size_t &cap)
{
    if (p && n <= cap)
        return p;
    // Whole blocks grow by half at least, so that growing a table one record
    // at a time copies each record a bounded number of times.
    size_t want = p ? cap + cap / 2 : 0;
    if (want < n)
        want = n;
    want = (want + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
    void *q = xmalloc_lines(want);
    if (p) {
        memcpy(q, p, used < n ? used : n);
        free(p);
    }
    cap = want;
    return q;
}
