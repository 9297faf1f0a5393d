// Mouse editing in the drawing area.
#include "xdisp/mouse.h"

int startx, starty, prevx, prevy;
int static_spring;

void mouse_event(int type, int x, int y, int button, int shift)
{
    (void)type; (void)x; (void)y; (void)button; (void)shift;
}

void mouse_vel(int *vx, int *vy)
{
    *vx = 0;
    *vy = 0;
}
