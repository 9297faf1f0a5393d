// What the structure looks like: where each mass, spring and the centre mark
// is drawn in window coordinates (x right and y down from the top-left corner
// of the drawing area), and which of them are drawn.  No drawing library: the
// X program, the pictures of the headless simulator and any other front end
// turn these shapes into pixels.
#ifndef QUIVERMESH_LOOK_H
#define QUIVERMESH_LOOK_H

#include <vector>

#include "core/world.h"

// Every coordinate handed to a drawing back end is kept within this many
// pixels of the drawing area, far inside the 16-bit range of X requests.
const int LOOK_MARGIN = 8192;

// The radius of a fixed mass's ring, whatever its mass.
const int FIXED_RING_RADIUS = 4;

// Radii beyond this are drawn at this size: the disc then covers any area,
// and 2r + 1 still fits 16 bits.
const int MAX_DRAWN_RADIUS = 16000;

// The area widened by LOOK_MARGIN on every side, in window coordinates.
struct look_box {
    double x0, y0, x1, y1;
};
look_box look_limits(const World &w);

// Window row of model height y (the y axis points up from the bottom edge).
inline double window_y(const World &w, double y) { return w.draw_ht - y; }

// Window position of the model point (x, y), clamped to the widened area;
// false, with nothing written, when the point is not finite.
bool look_point(const World &w, double x, double y, int *wx, int *wy);

// Clips the window-frame segment (x1, y1)-(x2, y2) to b in double, keeping
// its slope, into out (x1, y1, x2, y2).  False when it lies wholly outside or
// an end is not finite.
bool look_clip(const look_box &b, double x1, double y1, double x2, double y2, int out[4]);

// Whether a mass is drawn as fixed (a ring): fixed, and not only for a drag.
bool drawn_fixed(const_mass_ref m);

// The drawn radius: the ring's for a fixed mass, its own otherwise.
int drawn_radius(const_mass_ref m);

// Whether the square of half side r around window point (x, wy) touches the
// area, edges included; false for a point that is not finite.
bool touches_area(const World &w, double x, double wy, int r);

// The square a disc or ring of radius r around window point (x, wy) fills:
// its corner and side 2r + 1, the corner truncated toward zero.
struct look_square {
    int x, y, side;
};
look_square disc_square(double x, double wy, int r);

// How many slots of the spring table are drawn: all of them, or with Show
// Springs off only slot 0, the rubber band.
int drawn_spring_limit(const World &w);

// The outline of the square around the centre mass: corner, width and
// height, its edges clamped to b.  False when there is no centre mass or its
// position is not finite.  Its mass is neither culled nor tested for life.
bool centre_outline(const World &w, const look_box &b, int out[4]);

// Everything drawn, in drawing order: springs first (plain, then selected),
// then discs, selected discs, rings, selected rings, and the centre outline
// on top.
struct look_segment {
    int x1, y1, x2, y2;
};
struct look_scene {
    std::vector<look_segment> springs, selected_springs;
    std::vector<look_square> discs, selected_discs, rings, selected_rings;
    bool has_centre = false;
    int centre[4] = {0, 0, 0, 0};  // x, y, width, height

    // Scratch: every mass's window position, by index.
    struct point {
        double x, y;
    };
    std::vector<point> positions;
};

// Fills scene from the world's store, parameters and area size, reusing its
// storage.
void build_scene(const World &w, look_scene &scene);

#endif
