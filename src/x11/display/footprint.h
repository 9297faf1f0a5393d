// The pixels the server paints for a filled circle and for a line segment,
// learned by drawing the shape into a scratch bitmap and reading it back.
// The X protocol makes the pixels of a thin line, and those of a filled arc,
// the same wherever the shape is put by whole pixels and whatever clips
// it; a wide line is a polygon of the same shape wherever it is put.  So the
// pixels of one copy are those of every copy, moved: the client can stamp
// them itself, or tell that a shape would paint nothing new, and the
// picture stays the server's to the pixel.
//
// Only for solid contexts (no stipple, tile or dashes, whose patterns are
// fixed to the drawable): drawgc and sdrawgc.  What is learned stays valid
// while the context is unchanged.
#ifndef QUIVERMESH_FOOTPRINT_H
#define QUIVERMESH_FOOTPRINT_H

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <vector>

// Up to FOOTPRINT_BITS pixels of one row: bit i is the pixel dx + i of row
// dy, both relative to the shape's anchor.
const int FOOTPRINT_BITS = 56;
struct footprint_row {
    int dy, dx;
    uint64_t bits;
};

struct footprint {
    bool known = false;  // false when the server could not be asked
    std::vector<footprint_row> rows;
    // The box of the rows' bits, relative to the anchor, ends excluded.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What is learned of one context on one connection.
struct learned_context {
    Display *display = nullptr;
    GC gc = nullptr;
    std::vector<footprint> discs;     // by diameter
    std::vector<footprint> segments;  // as segment_footprints gives them
    bool segments_tried = false;
};

// Everything learned on the program's connection, by context: the display
// keeps it in its record (xres.footprints), and clean_up empties it.
struct footprint_cache {
    std::vector<std::unique_ptr<learned_context>> contexts;
};

// The filled circle XFillArc(x, y, d, d, 0, 360 * 64) paints with gc,
// anchored at (x, y); learned at the first call for each d.
const footprint &disc_footprint(GC gc, int d);

// Learns at once, in one request and one image, the filled circles of the
// given diameters not yet known for gc, and every segment within the reach
// for line_gc: set-up asks for the sizes the picture draws, so that no
// refresh has to wait for the server half-way through.
void learn_footprints(GC gc, const std::vector<int> &diameters, GC line_gc);

// The longest segment, along either axis, whose footprint is learned.
const int SEGMENT_FOOTPRINT_REACH = 8;
const int SEGMENT_FOOTPRINT_SIDE = 2 * SEGMENT_FOOTPRINT_REACH + 1;

// The segments from (x, y) to (x + dx, y + dy) as XDrawSegments paints them
// with gc, anchored at (x, y), for every dx and dy within the reach: the
// one of (dx, dy) is at (dy + REACH) * SIDE + dx + REACH.  Learned at once at
// the first call for gc; null when the server could not be asked, or the
// line is too wide to be worth it.
const footprint *segment_footprints(GC gc);

#endif
