#pragma once
// Holds back, in the calling thread and for its scope, every signal a
// handler could catch; the faults a thread causes itself stay deliverable.
//
// The save uses it so that a file being rewritten where it is is finished or
// rolled back before a handler may run, and so that a temporary is never
// left behind between its creation and its registration for the clean-up.
// The step's pool starts its threads inside one, and a thread keeps the mask
// it started with for its life: signals sent to the process then reach only
// the threads outside the pool, whose masks decide when a handler may run.

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

class signals_held {
public:
    signals_held()
    {
        sigset_t all;
        sigfillset(&all);
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
            sigdelset(&all, s);
        held_ = pthread_sigmask(SIG_BLOCK, &all, &old_) == 0;
    }
    ~signals_held()
    {
        if (held_)
            pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

private:
    sigset_t old_;
    bool held_;
};
