// Drawing the structure into draw_pm and copying it to draw_win, in full or
// through the bounding-box refresh.
#ifndef QUIVERMESH_DRAW_H
#define QUIVERMESH_DRAW_H

#include <X11/Xlib.h>

#include <vector>

#include "core/look.h"
#include "display/disc_cover.h"

// The drawing's own state: the refresh box, whether the help is shown, and
// the scene, X's request records and the discs' cover, kept between
// redraws.
struct draw_state {
    int bb_ulx = 0, bb_uly = 0, bb_lrx = 0, bb_lry = 0;      // refresh box, inclusive
    int bbo_ulx = 0, bbo_uly = 0, bbo_lrx = 0, bbo_lry = 0;  // previous box
    char bboxing = 1;                                        // whether redraws use the refresh box
    bool help_on = false;
    look_scene scene;
    std::vector<XSegment> segs, selsegs;
    std::vector<XArc> arcs, selarcs, circs, selcircs;
    disc_cover cover;
};

extern draw_state drawing;

// Refreshes the drawing area: in full when reset is true, else the
// bounding-box refresh (the running animation's).  Either counts as the
// steps drawn (act_steps_drawn), whose time step the panel then shows.
void review_system(char reset);

void redraw_system();
void calc_bbox();
void reset_bbox();
void view_system();
void view_subsystem(int x, int y, int w, int h);
void draw_mass(Drawable d, int x, int y, double m);
void draw_spring(Drawable d, int x1, int y1, int x2, int y2);
void draw_startup_picture();

// Draws the help (gestures, keys, speed) in the drawing area.  It stays
// until dismiss_help or a full redraw, running or not: the animation's
// redraws leave the area alone meanwhile, and the run goes on underneath.
void draw_help_picture();

// The help goes and the structure is drawn again; nothing when no help is
// shown.  The event loop calls it for every key and every click.
void dismiss_help();
bool help_shown();

// Every coordinate handed to X is kept within this many pixels of the drawing
// area, far inside the 16-bit range of X requests.
enum { COORD_MARGIN = LOOK_MARGIN };

// Window position of the model point (x, y), clamped to within COORD_MARGIN
// of the area; false, with nothing written, when the point is not finite.
bool window_pos(double x, double y, int *wx, int *wy);

// Clips the window-frame segment (x1, y1)-(x2, y2) to within COORD_MARGIN of
// the area in double, keeping its slope, into out (x1, y1, x2, y2).  False
// when it lies wholly outside or an end is not finite.
bool clip_segment(double x1, double y1, double x2, double y2, int out[4]);

#endif
