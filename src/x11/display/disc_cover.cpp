// The sheet is rows of bits, pixel x of a row at bit x % 8 of its byte
// x / 8 (the XYBitmap layout of bitmap unit 8, least significant bit first),
// read and written 64 bits at a time from any byte.
#include "display/disc_cover.h"

#include <X11/Xutil.h>

#include <cstring>

#include "display/display.h"

namespace {

const int REACH = SEGMENT_FOOTPRINT_REACH;
const int SIDE = SEGMENT_FOOTPRINT_SIDE;

}  // namespace

uint64_t disc_cover::load(size_t at) const
{
    uint64_t v;
    std::memcpy(&v, &bits_[at], sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

void disc_cover::store(size_t at, uint64_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(&bits_[at], &v, sizeof v);
}

void disc_cover::start(GC gc, int x0, int y0, int x1, int y1)
{
    gc_ = gc;
    inked_ = false;
    solid_found_ = false;
    x0_ = x0, y0_ = y0;
    w_ = x1 > x0 ? x1 - x0 : 0;
    h_ = y1 > y0 ? y1 - y0 : 0;
    if (w_ == 0 || h_ == 0)
        w_ = h_ = 0;
    // A row's bytes, then 8 more so that a 64-bit access from its last byte
    // stays in the row; a multiple of 4, the image's row padding.
    stride_ = (((size_t)w_ + 7) / 8 + 8 + 3) / 4 * 4;
    words_ = ((size_t)w_ + 63) / 64;
    bits_.assign(stride_ * (size_t)h_, 0);
    image_ = XImage{};
    image_.width = w_;
    image_.height = h_;
    image_.xoffset = 0;
    image_.format = XYBitmap;
    image_.byte_order = LSBFirst;
    image_.bitmap_unit = 8;
    image_.bitmap_bit_order = LSBFirst;
    image_.bitmap_pad = 32;
    image_.depth = 1;
    image_.bytes_per_line = (int)stride_;
    image_.bits_per_pixel = 1;
    // Nothing is stamped unless the sheet can be sent.
    usable_ = w_ > 0 && XInitImage(&image_);
}

bool disc_cover::stamp(int x, int y, int d)
{
    if (!usable_ || d < 1 || d > MAX_DIAMETER)
        return false;
    const footprint &f = disc_footprint(gc_, d);
    if (!f.known)
        return false;
    const long long ox = (long long)x - x0_, oy = (long long)y - y0_;
    if (ox + f.x0 >= 0 && oy + f.y0 >= 0 && ox + f.x1 <= w_ && oy + f.y1 <= h_) {
        // Wholly on the sheet, as nearly every disc is.
        for (const footprint_row &r : f.rows) {
            long long xx = ox + r.dx;
            size_t at = (size_t)(oy + r.dy) * stride_ + (size_t)(xx >> 3);
            store(at, load(at) | r.bits << (xx & 7));
        }
        inked_ = inked_ || !f.rows.empty();
        return true;
    }
    for (const footprint_row &r : f.rows) {
        long long yy = oy + r.dy;
        if (yy < 0 || yy >= h_)
            continue;
        long long xx = ox + r.dx;
        uint64_t b = r.bits;
        if (xx < 0) {
            if (xx <= -FOOTPRINT_BITS)
                continue;
            b >>= -xx;
            xx = 0;
        }
        if (xx >= w_)
            continue;
        if (w_ - xx < 64)
            b &= (uint64_t(1) << (w_ - xx)) - 1;
        if (!b)
            continue;
        size_t at = (size_t)yy * stride_ + (size_t)(xx >> 3);
        store(at, load(at) | b << (xx & 7));
        inked_ = true;
    }
    return true;
}

// An erosion of the sheet by the square of side 2 SOLID_REACH + 1: along
// the rows, each pixel and its neighbours within the reach anded a word at
// a time; then down the columns.  Pixels off the sheet count as paper, as
// do the row's bits past its width, which the stamping leaves clear.
void disc_cover::find_solid() const
{
    const int k = SOLID_REACH;
    const size_t n = words_;
    scratch_.assign(n * (size_t)h_, 0);
    for (int y = 0; y < h_; y++) {
        const size_t row = (size_t)y * stride_;
        uint64_t prev = 0, cur = load(row), next;
        for (size_t q = 0; q < n; q++) {
            next = q + 1 < n ? load(row + 8 * (q + 1)) : 0;
            uint64_t v = cur;
            for (int s = 1; s <= k; s++) {
                v &= (cur >> s) | (next << (64 - s));
                v &= (cur << s) | (prev >> (64 - s));
            }
            scratch_[(size_t)y * n + q] = v;
            prev = cur;
            cur = next;
        }
    }
    solid_.assign(n * (size_t)h_, 0);
    for (int y = k; y + k < h_; y++)
        for (size_t q = 0; q < n; q++) {
            uint64_t v = ~uint64_t(0);
            for (int j = -k; j <= k; j++)
                v &= scratch_[(size_t)(y + j) * n + q];
            solid_[(size_t)y * n + q] = v;
        }
    solid_found_ = true;
}

bool disc_cover::solid_at(long long x, long long y) const
{
    if (!solid_found_)
        find_solid();
    return (solid_[(size_t)y * words_ + (size_t)(x >> 6)] >> (x & 63)) & 1;
}

bool disc_cover::covers(const footprint *segments, int x1, int y1, int x2, int y2) const
{
    if (!inked_ || !segments)
        return false;
    int dx = x2 - x1, dy = y2 - y1;
    if (dx < -REACH || dx > REACH || dy < -REACH || dy > REACH)
        return false;
    const footprint &f = segments[(dy + REACH) * SIDE + dx + REACH];
    const long long ox = (long long)x1 - x0_, oy = (long long)y1 - y0_;
    // A pixel off the sheet is not known to be ink.
    if (!f.known || ox + f.x0 < 0 || oy + f.y0 < 0 || ox + f.x1 > w_ || oy + f.y1 > h_)
        return false;
    // Inside a solid square every pixel within the reach is ink.
    const int k = SOLID_REACH;
    if (f.x0 >= -k && f.x1 <= k + 1 && f.y0 >= -k && f.y1 <= k + 1 && ox >= 0 && ox < w_ &&
        oy >= 0 && oy < h_ && solid_at(ox, oy))
        return true;
    for (const footprint_row &r : f.rows) {
        long long xx = ox + r.dx;
        uint64_t have = load((size_t)(oy + r.dy) * stride_ + (size_t)(xx >> 3)) >> (xx & 7);
        if ((have & r.bits) != r.bits)
            return false;
    }
    return true;
}

int disc_cover::drop_covered(const footprint *segments, XSegment *segs, int n) const
{
    if (!inked_ || !segments)
        return n;
    int kept = 0;
    for (int i = 0; i < n; i++) {
        const XSegment &g = segs[i];
        if (!covers(segments, g.x1, g.y1, g.x2, g.y2))
            segs[kept++] = g;
    }
    return kept;
}

void disc_cover::send(Drawable d)
{
    if (!inked_)
        return;
    image_.data = reinterpret_cast<char *>(bits_.data());
    XGCValues v;
    int function = GXcopy;
    if (XGetGCValues(xres.dpy, gc_, GCFunction, &v))
        function = v.function;
    XSetFunction(xres.dpy, gc_, GXor);
    XPutImage(xres.dpy, d, gc_, &image_, 0, 0, x0_, y0_, (unsigned)w_, (unsigned)h_);
    XSetFunction(xres.dpy, gc_, function);
    image_.data = nullptr;
}
