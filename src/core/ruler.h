// The ruler: a line between two points of the drawing area, measured in
// pixels (the program's unit of length) and degrees.  Each end may snap to
// the nearest mass.  The ruler only measures: it changes nothing in the
// world, and a save does not keep it.
//
// Points are in drawing-area pixels with y down, as the front ends' events
// give them (core/actions.h); the angle is measured as the model has it,
// counterclockwise from the +x axis with y up, in (-180, 180].
#ifndef QUIVERMESH_RULER_H
#define QUIVERMESH_RULER_H

#include <cstddef>

struct World;

// How far, in pixels beyond a mass's drawn radius, an end snaps to it.
const double RULER_SNAP_REACH = 8.0;

struct ruler_end {
    double x, y;  // drawing-area pixels, y down
    int mass;     // the mass it snapped to, or -1
    // The world's store generation when it snapped: once the tables are
    // replaced (a load, a reset, an undo), the number no longer names it.
    unsigned store;
};

// The end at (x, y): the position of the nearest live mass whose disc is
// within reach pixels of it, or the point itself.
ruler_end ruler_snap(const World &w, double x, double y, double reach = RULER_SNAP_REACH);

// Where end e is now: on its mass while that lives in the store it snapped
// in (so that a ruler between two masses follows them through a run), else
// a point where it was put.
ruler_end ruler_end_now(const World &w, const ruler_end &e);

struct ruler_measure {
    double length;  // pixels
    double angle;   // degrees, counterclockwise from +x with y up
};

ruler_measure ruler_measure_between(const ruler_end &a, const ruler_end &b);

// Writes the ruler's label, "123.4 px  30.0°" (the degree sign one byte
// 0xB0 with latin1, else UTF-8), into buf; the length, as snprintf gives.
int format_ruler(char *buf, size_t size, const ruler_measure &m, bool latin1 = false);

#endif
