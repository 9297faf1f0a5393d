// Filled discs drawn as one picture: the client stamps each disc's
// footprint (what the server's XFillArc paints, footprint.h) into a depth-1
// sheet over a box of the drawable, and the sheet's ink is or'ed into the
// drawable in one image.  The pixels are those the arcs would paint; the
// server copies a bitmap instead of filling a hundred thousand small arcs
// span by span.  The sheet also tells whether a segment would paint only
// pixels that its discs paint anyway: such a segment drawn beneath them
// changes nothing.
#ifndef QUIVERMESH_DISC_COVER_H
#define QUIVERMESH_DISC_COVER_H

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/footprint.h"

class disc_cover {
public:
    // The widest disc stamped, in screen pixels; wider ones are the caller's.
    static const int MAX_DIAMETER = 256;

    // An empty sheet over the screen pixels [x0, x1) x [y0, y1) (none when
    // empty), for discs as gc fills them: gc paints 1 (foreground 1, a solid
    // fill), as drawgc does.
    void start(GC gc, int x0, int y0, int x1, int y1);

    // Stamps the disc XFillArc(x, y, d, d, 0, 360 * 64) paints, clipped to
    // the sheet, which must hold all of it that lies in the drawable; false,
    // with nothing stamped, when d is above MAX_DIAMETER or its footprint
    // cannot be learned: the caller then draws it itself.
    bool stamp(int x, int y, int d);

    // Whether the segment (x1, y1)-(x2, y2), drawn with the solid context
    // line_gc, paints only pixels of the sheet that are already ink.
    // segments is segment_footprints(line_gc), fetched once per picture.
    bool covers(const footprint *segments, int x1, int y1, int x2, int y2) const;

    // Drops the segments of segs[0, n) that covers() finds covered, keeping
    // the others in order; returns how many are left.
    int drop_covered(const footprint *segments, XSegment *segs, int n) const;

    // Ors the ink into d with the start's context (its function is GXor for
    // the one request); nothing when no disc was stamped.
    void send(Drawable d);

    bool empty() const { return !inked_; }

private:
    uint64_t load(size_t at) const;
    void store(size_t at, uint64_t v);
    bool solid_at(long long x, long long y) const;
    void find_solid() const;

    XImage image_ = {};  // the sheet's layout, checked by XInitImage
    bool usable_ = false;
    GC gc_ = nullptr;
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
    size_t stride_ = 0;  // bytes a row, with room for a 64-bit access at its end
    std::vector<unsigned char> bits_;
    bool inked_ = false;
    // The pixels whose whole square of SOLID_REACH around is ink, 64 a
    // word, found at the first question after the stamping.
    static const int SOLID_REACH = 6;
    mutable std::vector<uint64_t> solid_, scratch_;
    mutable bool solid_found_ = false;
    size_t words_ = 0;  // of solid_ a row
};

#endif
