// Allocation that never returns null: running out of memory ends the program.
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
void *xmalloc_lines(size_t n);
void *xgrow_lines(void *p, size_t used, size_t n, size_t &cap);

#endif
