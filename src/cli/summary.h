// The one JSON line --summary prints at the end of a run.  The lines of
// many runs make a JSON-lines file.  SUMMARY_VERSION changes when a field
// changes its meaning or goes; new fields may come without it.
#ifndef QUIVERMESH_SUMMARY_H
#define QUIVERMESH_SUMMARY_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/energy.h"
#include "core/param_set.h"

const int SUMMARY_VERSION = 1;

struct run_summary {
    std::string input;  // the input as given, "-" for standard input
    bool has_task = false;
    long long task = 0;
    const std::vector<param_setting> *settings = nullptr;
    long long steps = 0;
    double time = 0.0, dt = 0.0;
    energy e = {0.0, 0.0, 0.0, 0.0};
    unsigned long removed = 0;
    uint64_t hash = 0;
    int threads = 0;
    double wall_time = 0.0;
};

// The line, its newline included:
//   {"version":1,"input":"bridge.qmf","task":3,"set":{"kspr":150,
//    "frce 0":[1,10,30]},"steps":1000,"time":25,"dt":0.025,"K":...,"S":...,
//    "G":...,"E":...,"removed":0,"hash":"5f0c2c3a1e9d4b77","threads":1,
//    "wall_time":0.0123}
// "task" is null without a sweep.  Numbers are written in the fewest digits
// that read back as the same double; one that is not finite is null.
std::string summary_line(const run_summary &s);

// Appends text[0, len) as a JSON string: quotes, backslashes and control
// characters escaped, and each byte that is not part of well-formed UTF-8
// written as U+FFFD, so that any path gives valid JSON.
void append_json_string(std::string &out, const char *text, size_t len);

// Appends v as a JSON number, null when it is not finite.
void append_json_number(std::string &out, double v);

#endif
