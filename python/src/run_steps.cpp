#include "run_steps.h"

#include <pybind11/pybind11.h>

#include <chrono>

namespace py = pybind11;

void run_steps(long long total, const std::function<void(long long)> &run)
{
    using clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(100);
    long long chunk = 1;
    long long done = 0;
    py::gil_scoped_release unlocked;
    while (done < total) {
        const long long n = chunk < total - done ? chunk : total - done;
        const auto start = clock::now();
        run(n);
        done += n;
        // Chunks grow until one takes about the interval.
        if (clock::now() - start < interval / 2 && chunk < (1LL << 40))
            chunk *= 2;
        if (done < total) {
            py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        }
    }
}
