/*
 * Turns the core's outcomes into Python exceptions. define_errors, called while the module is set
 * up, registers LoadError and a translator for core_failure. After that, raise_file_status sorts a
 * failed load or save by its status: open and write failures go on to raise_os_error, and the
 * others carry a message built here.
 */
#include "errors.h"

#include <cerrno>
#include <cstring>

namespace py = pybind11;

void define_errors(py::module_ &m)
{
    py::register_exception<load_error>(m, "LoadError", PyExc_ValueError).doc() =
        "A data file the reader refuses, with the reader's reason (a ValueError).";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Whatever is not a core_failure leaves this lambda again, and pybind11 offers it to
            // the next translator.
            if (p)
                std::rethrow_exception(p);
        } catch (const core_failure &e) {
            bool memory = std::strcmp(e.what(), "Out of memory") == 0;
            PyErr_SetString(memory ? PyExc_MemoryError : PyExc_RuntimeError, e.what());
        }
    });
}

void raise_os_error(int error, const py::object &path)
{
    // Python picks the subclass from errno (ENOENT gives FileNotFoundError), so a 0 is replaced by
    // EIO.
    errno = error ? error : EIO;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    throw py::error_already_set();
}

void raise_file_status(const World &w, const char *verb, file_status st, int error,
                       const py::object &path, const std::string &where)
{
    const std::string cannot = std::string("cannot ") + verb + " " + where + ": ";
    switch (st) {
    case FS_OPEN_FAILED:
    // Needs no break, since raise_os_error does not return.
    case FS_WRITE_FAILED: raise_os_error(error, path);
    case FS_NOT_DATA_FILE:
        throw load_error(cannot + "not a Quivermesh data file of version " + file_version);
    case FS_NO_MEMORY:
    case FS_TOO_LARGE: throw load_error(cannot + file_status_reason(w, st, error));
    case FS_OK:
    case FS_EMPTY_NAME:
    case FS_NAME_TOO_LONG:
    case FS_NOT_REGULAR:
    case FS_NO_READER:
    case FS_DAMAGED: break;
    }
    PyErr_SetString(PyExc_OSError, (cannot + file_status_reason(w, st, error)).c_str());
    throw py::error_already_set();
}
