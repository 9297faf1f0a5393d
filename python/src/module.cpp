// quivermesh._core: the module the package quivermesh is built on.
#include <pybind11/pybind11.h>

#include "errors.h"
#include "py_world.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m)
{
    m.doc() =
        "The Quivermesh core: worlds of masses and springs, stepped as the programs step them.";
    m.attr("__version__") = QM_PACKAGE_VERSION;
    define_errors(m);
    bind_world(m);
    bind_rollout(m);
    bind_fatal(m);
}
