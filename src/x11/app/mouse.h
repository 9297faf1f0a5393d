// Mouse editing in the drawing area: the gesture machine and the throwing
// velocity.
#ifndef QUIVERMESH_MOUSE_H
#define QUIVERMESH_MOUSE_H

#include "core/gesture.h"

// Event types of mouse_event.
enum { ME_PRESS = 0, ME_RELEASE = 1, ME_MOTION = 2, ME_OVERLAY = 4 };

// The mouse side's own state: the gesture machine's positions mirrored for
// the refresh box and the tests, and the overlay as last drawn on the
// window, for erasing it.
struct mouse_state {
    int startx = 0, starty = 0, prevx = 0, prevy = 0;  // window coordinates
    int static_spring = 0;
    gesture_overlay drawn = {OV_NONE, 0, 0, 0, 0, 0.0, 0};
};

extern mouse_state mouse;

void mouse_event(int type, int x, int y, int button, int shift);
void mouse_vel(int *vx, int *vy);

// A gesture is in progress: a button went down in the drawing area and has
// not come up.
bool mouse_gesture_active();

#endif
