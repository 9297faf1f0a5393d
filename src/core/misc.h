// Allocation that never returns null: running out of memory ends the
// program.  The try_ forms return null instead, for the paths that must
// fail and leave everything as it was (a load, an insert, an undo).
#ifndef QUIVERMESH_MISC_H
#define QUIVERMESH_MISC_H

#include <cstddef>

void *xmalloc(size_t n);
void *xrealloc(void *p, size_t n);

// The same for tables whose start must be on a cache-line boundary, so that
// the place of a record's fields within the lines does not depend on the
// allocator's history.  The blocks are released with free.  xgrow_lines
// makes block p (cap bytes, of which the first used are kept) hold at least
// n bytes: p itself when it is big enough, else a bigger block, whose size
// it stores in cap.  A null p is a new block.
const size_t CACHE_LINE = 64;
void *xgrow_lines(void *p, size_t used, size_t n, size_t &cap);
// Null when the memory cannot be had; p and cap are then untouched.
void *try_malloc_lines(size_t n);
void *try_grow_lines(void *p, size_t used, size_t n, size_t &cap);

#endif
