// Mouse editing in the drawing area: the gesture machine and the throwing
// velocity.
#ifndef QUIVERMESH_MOUSE_H
#define QUIVERMESH_MOUSE_H

#include "core/gesture.h"

// Event types of mouse_event.
enum { ME_PRESS = 0, ME_RELEASE = 1, ME_MOTION = 2, ME_OVERLAY = 4 };

extern int startx, starty, prevx, prevy;  // window coordinates
extern int static_spring;

void mouse_event(int type, int x, int y, int button, int shift);
void mouse_vel(int *vx, int *vy);

// A gesture is in progress: a button went down in the drawing area and has
// not come up.
bool mouse_gesture_active();

#endif
