/*
 * Formats a stopwatch's elapsed simulated time and state as one line.
 */
#include "core/stopwatch.h"

#include <cstdio>

int format_stopwatch(char *buf, size_t size, const stopwatch &s)
{
    return std::snprintf(buf, size, "Stopwatch %.3f %s", s.elapsed,
                         s.started ? "running" : "stopped");
}
