/*
 * Has Python's os module turn a path object into bytes for the core or text for messages.
 */
#include "paths.h"

namespace py = pybind11;

std::string file_path(const py::object &path)
{
    py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    std::string s = encoded;
    // As a C string the name would end at the null and mean another file.
    if (s.find('\0') != std::string::npos)
        throw py::value_error("embedded null byte in the file name");
    return s;
}

std::string path_text(const py::object &path)
{
    return py::str(py::module_::import("os").attr("fsdecode")(path));
}
