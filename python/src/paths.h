// File names from Python: str, bytes or any os.PathLike, as open() takes
// them.
#ifndef QM_PYTHON_PATHS_H
#define QM_PYTHON_PATHS_H

#include <pybind11/pybind11.h>

#include <string>

// The bytes of the name (os.fsencode); ValueError for an embedded null.
std::string file_path(const pybind11::object &path);

// The name as a message shows it (os.fsdecode).
std::string path_text(const pybind11::object &path);

#endif
