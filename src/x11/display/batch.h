// Drawing requests that carry many shapes at once, split so that no request
// is longer than the server accepts.  Xlib sends a batch past the limit of
// the BIG-REQUESTS extension as it is, and the server refuses it with
// BadLength; without the extension Xlib splits at the plain limit itself.
#ifndef QUIVERMESH_BATCH_H
#define QUIVERMESH_BATCH_H

#include <X11/Xlib.h>

// The most shapes of item_bytes bytes each (their size in the protocol) that
// one poly request may carry on this connection: XExtendedMaxRequestSize,
// else XMaxRequestSize, less the request's fixed part.  At least 1.
long request_room(Display *d, int item_bytes);

// XDrawSegments, XFillArcs and XDrawArcs in as many requests as the server
// needs, in the order given.
void batch_segments(Drawable d, GC gc, XSegment *segs, int n);
void batch_fill_arcs(Drawable d, GC gc, XArc *arcs, int n);
void batch_draw_arcs(Drawable d, GC gc, XArc *arcs, int n);

#endif
