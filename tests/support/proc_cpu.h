// The CPU time a process has used, read from /proc, for the tests and
// benchmarks that measure what an idle or paced program costs.
#ifndef QUIVERMESH_TEST_PROC_CPU_H
#define QUIVERMESH_TEST_PROC_CPU_H

#include <sys/types.h>

#include <cstdio>
#include <cstring>

namespace qmtest {

// User plus system time of pid in clock ticks, or -1.
inline long cpu_ticks(pid_t pid)
{
    if (pid <= 0)
        return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name, in parentheses, may hold blanks: the fields start
    // after its closing parenthesis.
    const char *p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) !=
        2)
        return -1;
    return utime + stime;
}

}  // namespace qmtest

#endif
