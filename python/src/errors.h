// The exceptions the module raises for the core's outcomes: LoadError for a
// data file the reader refuses, OSError (or the subclass its errno picks,
// FileNotFoundError and the like) for a file that cannot be opened or
// written, MemoryError for the core's fatal "Out of memory".
#ifndef QM_PYTHON_ERRORS_H
#define QM_PYTHON_ERRORS_H

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "core/file.h"

struct World;

// A load the reader refused, with its reason; quivermesh.LoadError.
struct load_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the core's fatal throws in this module (fatal_python.cpp).
struct core_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Registers LoadError (a ValueError) and the translation of core_failure.
void define_errors(pybind11::module_ &m);

// Raises OSError for path (the object the caller was given) with error's
// number and text.
[[noreturn]] void raise_os_error(int error, const pybind11::object &path);

// Raises what a failed load (verb "load") or save ("write") of w on path
// calls for: OSError for the file itself, LoadError for what the reader
// found in it.  where names the file in a message ("examples/x.qmf", or
// "the text" for loads).
[[noreturn]] void raise_file_status(const World &w, const char *verb, file_status st, int error,
                                    const pybind11::object &path, const std::string &where);

#endif
