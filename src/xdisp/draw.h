// Drawing the structure into draw_pm and copying it to draw_win, in full or
// through the bounding-box refresh.  review_system is declared in frontend.h.
#ifndef QUIVERMESH_DRAW_H
#define QUIVERMESH_DRAW_H

#include <X11/Xlib.h>

#include "frontend.h"

extern int bb_ulx, bb_uly, bb_lrx, bb_lry;      // refresh box, inclusive
extern int bbo_ulx, bbo_uly, bbo_lrx, bbo_lry;  // previous box
extern char bboxing;

void redraw_system();
void calc_bbox();
void reset_bbox();
void view_system();
void view_subsystem(int x, int y, int w, int h);
void draw_mass(Drawable d, int x, int y, double m);
void draw_spring(Drawable d, int x1, int y1, int x2, int y2);
void draw_startup_picture();

#endif
