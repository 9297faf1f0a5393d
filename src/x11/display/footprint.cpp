// Footprints learned from the server: the shapes are drawn into a scratch
// bitmap with the very context the picture uses, read back, and kept.
#include "display/footprint.h"

#include <X11/Xutil.h>

#include "display/display.h"

namespace {

const int REACH = SEGMENT_FOOTPRINT_REACH;
const int SIDE = SEGMENT_FOOTPRINT_SIDE;

learned_context &entry(GC gc)
{
    std::vector<std::unique_ptr<learned_context>> &known = xres.footprints.contexts;
    for (auto &e : known)
        if (e->display == xres.dpy && e->gc == gc)
            return *e;
    known.push_back(std::make_unique<learned_context>());
    learned_context &e = *known.back();
    e.display = xres.dpy;
    e.gc = gc;
    return e;
}

// The set pixels of the box (x0, y0, w, h) of an image, as rows relative to
// (ax, ay).
void rows_of(XImage *img, int x0, int y0, int w, int h, int ax, int ay, footprint &f)
{
    for (int y = y0; y < y0 + h; y++) {
        int x = x0;
        while (x < x0 + w) {
            if (!XGetPixel(img, x, y)) {
                x++;
                continue;
            }
            // A chunk from the first set pixel on, FOOTPRINT_BITS wide.
            footprint_row r{y - ay, x - ax, 0};
            int end = x + FOOTPRINT_BITS < x0 + w ? x + FOOTPRINT_BITS : x0 + w;
            for (int i = x; i < end; i++)
                if (XGetPixel(img, i, y))
                    r.bits |= uint64_t(1) << (i - x);
            f.rows.push_back(r);
            x = end;
        }
    }
    bool first = true;
    for (const footprint_row &r : f.rows) {
        int x1 = r.dx + 64 - __builtin_clzll(r.bits);
        if (first || r.dx < f.x0)
            f.x0 = r.dx;
        if (first || x1 > f.x1)
            f.x1 = x1;
        if (first || r.dy < f.y0)
            f.y0 = r.dy;
        if (first || r.dy + 1 > f.y1)
            f.y1 = r.dy + 1;
        first = false;
    }
}

// A cleared scratch bitmap of w x h, drawn into by draw, then read back;
// null when the server gives no image.
template <typename Draw>
XImage *drawn_image(int w, int h, Draw draw)
{
    Pixmap scratch = XCreatePixmap(xres.dpy, DefaultRootWindow(xres.dpy), w, h, 1);
    XFillRectangle(xres.dpy, scratch, xres.erasegc, 0, 0, w, h);
    draw(scratch);
    XImage *img = XGetImage(xres.dpy, scratch, 0, 0, w, h, 1, XYPixmap);
    XFreePixmap(xres.dpy, scratch);
    return img;
}

// Lines wider than this are not learned: few of them hide under discs.
const int MAX_LEARNED_WIDTH = 16;

// Every offset in a cell of its own, wide enough for the line's width and
// caps, all drawn at once and read back in one image.
void learn_segments(GC gc, int width, std::vector<footprint> &out)
{
    const int pad = width + 2, cell = 2 * (REACH + pad) + 1;
    std::vector<XSegment> segs;
    for (int j = 0; j < SIDE; j++)
        for (int i = 0; i < SIDE; i++) {
            short ax = (short)(i * cell + pad + REACH), ay = (short)(j * cell + pad + REACH);
            segs.push_back(XSegment{ax, ay, (short)(ax + i - REACH), (short)(ay + j - REACH)});
        }
    XImage *img = drawn_image(SIDE * cell, SIDE * cell, [&](Pixmap p) {
        XDrawSegments(xres.dpy, p, gc, segs.data(), (int)segs.size());
    });
    if (!img)
        return;
    out.resize(SIDE * SIDE);
    for (int j = 0; j < SIDE; j++)
        for (int i = 0; i < SIDE; i++) {
            footprint &f = out[j * SIDE + i];
            rows_of(img, i * cell, j * cell, cell, cell, i * cell + pad + REACH,
                    j * cell + pad + REACH, f);
            f.known = true;
        }
    XDestroyImage(img);
}

}  // namespace

void learn_footprints(GC gc, const std::vector<int> &diameters, GC line_gc)
{
    learned_context &e = entry(gc);
    // The circles side by side in rows of a scratch bitmap, each in its
    // square with a pixel of paper around.
    struct placed {
        int d, x, y;
    };
    std::vector<placed> todo;
    const int row_wid = 2048;
    int x = 0, y = 0, row_ht = 0, wid = 0;
    for (int d : diameters) {
        if (d < 1 || ((int)e.discs.size() > d && e.discs[d].known))
            continue;
        bool again = false;
        for (const placed &p : todo)
            again = again || p.d == d;
        if (again)
            continue;
        int side = d + 2;
        if (x > 0 && x + side > row_wid)
            x = 0, y += row_ht, row_ht = 0;
        todo.push_back({d, x + 1, y + 1});
        x += side;
        row_ht = side > row_ht ? side : row_ht;
        wid = x > wid ? x : wid;
    }
    if (!todo.empty()) {
        XImage *img = drawn_image(wid, y + row_ht, [&](Pixmap p) {
            std::vector<XArc> arcs;
            for (const placed &c : todo)
                arcs.push_back(XArc{(short)c.x, (short)c.y, (unsigned short)c.d,
                                    (unsigned short)c.d, 0, 360 * 64});
            XFillArcs(xres.dpy, p, gc, arcs.data(), (int)arcs.size());
        });
        if (img) {
            for (const placed &c : todo) {
                if ((int)e.discs.size() <= c.d)
                    e.discs.resize(c.d + 1);
                footprint &f = e.discs[c.d];
                f.rows.clear();
                rows_of(img, c.x - 1, c.y - 1, c.d + 2, c.d + 2, c.x, c.y, f);
                f.known = true;
            }
            XDestroyImage(img);
        }
    }
    segment_footprints(line_gc);
}

const footprint &disc_footprint(GC gc, int d)
{
    learned_context &e = entry(gc);
    if ((int)e.discs.size() <= d)
        e.discs.resize(d + 1);
    footprint &f = e.discs[d];
    if (f.known || d < 1)
        return f;
    // One pixel of paper around the circle shows any pixel it paints
    // outside its square.
    const int m = 1, side = d + 2 * m;
    XImage *img = drawn_image(
        side, side, [&](Pixmap p) { XFillArc(xres.dpy, p, gc, m, m, d, d, 0, 360 * 64); });
    if (!img)
        return f;
    rows_of(img, 0, 0, side, side, m, m, f);
    XDestroyImage(img);
    f.known = true;
    return f;
}

const footprint *segment_footprints(GC gc)
{
    learned_context &e = entry(gc);
    if (!e.segments_tried) {
        e.segments_tried = true;
        XGCValues v;
        int width = 0;
        if (XGetGCValues(xres.dpy, gc, GCLineWidth, &v))
            width = v.line_width;
        if (width <= MAX_LEARNED_WIDTH)
            learn_segments(gc, width, e.segments);
    }
    return e.segments.empty() ? nullptr : e.segments.data();
}
