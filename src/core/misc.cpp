#include "misc.h"

#include <cstdlib>

#include "frontend.h"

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
