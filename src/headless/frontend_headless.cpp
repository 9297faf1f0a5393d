// The front-end operations for programs without a display: refreshes do
// nothing, and a force's mode button is stood in for by storing the value the
// button would store.
#include <cstdio>
#include <cstdlib>

#include "core/frontend.h"
#include "core/quivermesh.h"

void review_system(char) {}

void redraw_widgets(char) {}

void redisplay_widgets() {}

void activate_mbutton(int *var, char on)
{
    for (int f = 0; f < BF_NUM; f++)
        if (var == &mst.bf_mode[f])
            *var = on ? 4 + f : -1;
}

void fatal(const char *msg)
{
    if (msg)
        fputs(msg, stderr);
    exit(255);
}
