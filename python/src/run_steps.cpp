/*
 * Times each chunk to choose the size of the next, and takes the lock back between chunks only to
 * check for signals.
 */
#include "run_steps.h"

#include <pybind11/pybind11.h>

#include <chrono>

namespace py = pybind11;

void run_steps(long long total, const std::function<void(long long)> &run)
{
    using clock = std::chrono::steady_clock;
    using seconds = std::chrono::duration<double>;
    const double interval = 0.5;
    long long chunk = 1;
    long long done = 0;
    py::gil_scoped_release unlocked;
    while (done < total) {
        // Compared with what is left, so the last chunk ends exactly at total.
        const long long n = chunk < total - done ? chunk : total - done;
        const auto start = clock::now();
        run(n);
        done += n;
        // The next chunk as long as fits in the interval at this chunk's
        // pace, growing at most sixteenfold.
        const double took = seconds(clock::now() - start).count();
        const double fit = took > 0 ? static_cast<double>(n) * interval / took : 16.0 * n;
        // If 1 step took 0.01 s, 50 would fit, but the cap gives 16; at the same pace the chunk
        // after that is 50. A step slower than the interval still gives 1, so the loop always
        // advances.
        chunk = fit < 1 ? 1 : fit > 16.0 * n ? 16 * n : static_cast<long long>(fit);
        if (done < total) {
            py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        }
    }
}
