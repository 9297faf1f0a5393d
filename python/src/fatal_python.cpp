// The core's fatal error in the Python module: an exception, which the
// module turns into MemoryError ("Out of memory", the one fatal error the
// core has) or RuntimeError, so that the interpreter goes on.  Every call of
// fatal is on the thread that called into the core (the step's pool
// allocates nothing), so the exception reaches the binding that made it.
#include "core/frontend.h"
#include "errors.h"

void fatal(const char *msg) { throw core_failure(msg ? msg : "fatal error in the core"); }
