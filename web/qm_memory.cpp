// The module's memory: the bytes the allocator has handed out and not had
// back, and the size of the memory the module has grown to.  With them a
// test sees that a world ended gives back everything it held.
#include <malloc.h>

#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

extern "C" {

EMSCRIPTEN_KEEPALIVE double qm_memory_in_use() { return mallinfo().uordblks; }

EMSCRIPTEN_KEEPALIVE double qm_memory_size()
{
    return static_cast<double>(emscripten_get_heap_size());
}

}  // extern "C"
