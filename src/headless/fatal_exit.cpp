// The end on a fatal error for programs without a display: the message on
// standard error, then exit status 255.
#include <cstdio>
#include <cstdlib>

#include "core/frontend.h"

void fatal(const char *msg)
{
    if (msg)
        fputs(msg, stderr);
    exit(255);
}
