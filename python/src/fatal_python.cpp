// The core's fatal error in the Python module: an exception, which the
// module turns into MemoryError ("Out of memory", the one fatal error the
// core has) or RuntimeError, so that the interpreter goes on.  Every call of
// fatal is on the thread that called into the core (the step's pool
// allocates nothing), so the exception reaches the binding that made it.
#include <pybind11/pybind11.h>

#include "core/frontend.h"
#include "errors.h"
#include "py_world.h"

void fatal(const char *msg) { throw core_failure(msg ? msg : "fatal error in the core"); }

void bind_fatal(pybind11::module_ &m)
{
    // For the tests: the core's own fatal, the one definition the core's
    // objects are linked to, called as the core calls it.
    m.def(
        "_core_fatal", [](const std::string &msg) { fatal(msg.c_str()); }, pybind11::arg("msg"),
        "Calls the core's fatal error with msg, as the core does when it runs out of memory "
        "(for the tests).");
}
