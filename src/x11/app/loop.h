// The main loop body: one X event, or the idle work (auto-repeat tick, wait,
// one animation step).
#ifndef QUIVERMESH_LOOP_H
#define QUIVERMESH_LOOP_H

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/time.h>

#include "core/gesture.h"

// The pointer's samples while a button is down (server time).
enum { MPREV_NUM = MOTION_SAMPLES };

// The loop's own state: the pointer's samples, the signal's note and the
// pipe that wakes the wait for it, the timers of the arrow's repeat and of
// the animation's frames, the redraw and the status line that are due, and
// when the last input came.
struct loop_state {
    motion_sample mprev[MPREV_NUM] = {};
    int moffset = 0;

    // A signal only leaves a note and wakes the wait; the loop then ends.
    volatile sig_atomic_t caught_signal = 0;
    int wake_pipe[2] = {-1, -1};
    Atom protocols = None;  // WM_PROTOCOLS, interned at the first client message

    timeval repeat_tpo = {}, repeat_tp = {};
    timeval frame_prev = {}, frame_last = {};
    bool started = false;
    long totaldiff = 0;
    bool redraw_due = false;
    bool status_due = false;
    double last_input = 0;
};

extern loop_state loop;

bool x_event();

// SIGINT, SIGTERM and SIGHUP end the loop: x_event returns false at its
// next turn, and ending_signal tells which signal it was (0 for none).
void watch_signals();
int ending_signal();

// Whether a key is one that never reaches key handling: the modifiers, mode
// switch, num lock and multi-key.
bool ignored_key(unsigned long keysym);

#endif
