// The main loop body: one X event, or the idle work (auto-repeat tick, wait,
// one animation step).
#ifndef QUIVERMESH_LOOP_H
#define QUIVERMESH_LOOP_H

#include "core/gesture.h"

// The pointer's samples while a button is down (server time).
enum { MPREV_NUM = MOTION_SAMPLES };

extern motion_sample mprev[MPREV_NUM];
extern int moffset;

bool x_event();

// SIGINT, SIGTERM and SIGHUP end the loop: x_event returns false at its
// next turn, and ending_signal tells which signal it was (0 for none).
void watch_signals();
int ending_signal();

// Whether a key is one that never reaches key handling: the modifiers, mode
// switch, num lock and multi-key.
bool ignored_key(unsigned long keysym);

#endif
