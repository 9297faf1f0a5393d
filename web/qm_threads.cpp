// How many threads the module's step is shared among: 1 in the module built
// without threads, the physics' default count in the threaded one.
#include <emscripten/emscripten.h>

#include "core/phys.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE int qm_threads() { return phys_threads(); }

}  // extern "C"
