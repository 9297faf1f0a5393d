#include "core/misc.h"

#include <cstdint>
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

void *try_malloc_lines(size_t n)
{
    // aligned_alloc wants a whole number of alignment units.
    if (n > SIZE_MAX - CACHE_LINE)
        return nullptr;
    size_t whole = (n + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
    return std::aligned_alloc(CACHE_LINE, whole ? whole : CACHE_LINE);
}

void *try_grow_lines(void *p, size_t used, size_t n, size_t &cap)
{
    if (p && n <= cap)
        return p;
    if (n > SIZE_MAX / 2 - CACHE_LINE)
        return nullptr;
    // Whole blocks grow by half at least, so that growing a table one record
    // at a time copies each record a bounded number of times.
    size_t want = p ? cap + cap / 2 : 0;
    if (want < n)
        want = n;
    want = (want + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
    void *q = try_malloc_lines(want);
    if (!q && want > n) {
        // Short of the room to grow by half: the exact size may still fit.
        want = (n + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
        q = try_malloc_lines(want);
    }
    if (!q)
        return nullptr;
    if (p) {
        memcpy(q, p, used < n ? used : n);
        free(p);
    }
    cap = want;
    return q;
}

void *xgrow_lines(void *p, size_t used, size_t n, size_t &cap)
{
    void *q = try_grow_lines(p, used, n, cap);
    if (!q)
        fatal("Out of memory");
    return q;
}
