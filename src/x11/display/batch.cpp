// Batched drawing requests, split at the server's maximum request length.
#include "display/batch.h"

#include "display/display.h"

namespace {

// A shape's size in a request, as the protocol lays it out.
enum { SEGMENT_BYTES = 8, ARC_BYTES = 12 };

// The fixed part of a poly request in 4-byte units: opcode and length,
// drawable, GC; and the extra length word of a big request.
enum { POLY_HEADER_UNITS = 3 + 1, UNIT_BYTES = 4 };

template <typename T, typename Draw>
void in_requests(T *items, int n, int item_bytes, Draw draw)
{
    const long room = request_room(xres.dpy, item_bytes);
    while (n > 0) {
        int m = n < room ? n : (int)room;
        draw(items, m);
        items += m;
        n -= m;
    }
}

}  // namespace

long request_room(Display *d, int item_bytes)
{
    long units = XExtendedMaxRequestSize(d);
    if (units == 0)
        units = XMaxRequestSize(d);
    long room = (units - POLY_HEADER_UNITS) * UNIT_BYTES / item_bytes;
    return room > 0 ? room : 1;
}

void batch_segments(Drawable d, GC gc, XSegment *segs, int n)
{
    in_requests(segs, n, SEGMENT_BYTES,
                [&](XSegment *p, int m) { XDrawSegments(xres.dpy, d, gc, p, m); });
}

void batch_fill_arcs(Drawable d, GC gc, XArc *arcs, int n)
{
    in_requests(arcs, n, ARC_BYTES, [&](XArc *p, int m) { XFillArcs(xres.dpy, d, gc, p, m); });
}

void batch_draw_arcs(Drawable d, GC gc, XArc *arcs, int n)
{
    in_requests(arcs, n, ARC_BYTES, [&](XArc *p, int m) { XDrawArcs(xres.dpy, d, gc, p, m); });
}
