// The front-end operations for programs without a display: refreshes do
// nothing, and a force's mode button is stood in for by the value the
// button would store.  The end on a fatal error is apart (fatal_exit.cpp),
// so that a program that must not exit (the Python module) can bring its
// own.
#include "core/frontend.h"

void review_system(char) {}

void redraw_widgets(char) {}

void redisplay_widgets() {}

// A force's button stores 4 + f when on and -1 when off.  Without a panel
// no button is bound to var to tell which force's element of which world's
// parameters it is, so the caller stores the on value itself (the reader
// does, before it calls this); off is -1 for every force.
void activate_mbutton(int *var, char on)
{
    if (!on)
        *var = -1;
}
