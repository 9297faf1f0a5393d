// Allocation that never returns null: running out of memory ends the program.
#ifndef QUIVERMESH_MISC_H
#define QUIVERMESH_MISC_H

#include <cstddef>

void *xmalloc(size_t n);
void *xrealloc(void *p, size_t n);

#endif
