// Opening the display and creating every server resource the program draws
// with; releasing them again at exit.
#include "display/display.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "bitmaps/bitmaps.h"
#include "core/quivermesh.h"
#include "display/disc_cover.h"

// init_x fills this one record in an order where later steps lean on earlier ones: connection and
// scale, colours, main window and its measured size, child windows and pixmaps, font, contexts,
// then footprints and the start-up picture. The s_ helpers take world coordinates and multiply
// them through s_px or s_pt, so scale_k has to be settled before the first window is made and stay
// fixed afterwards. Contexts come in two kinds, depth 1 for the pixmaps and screen depth for the
// windows, and X accepts a context only on a drawable of its own depth. Failures in set-up end the
// program with status 255.
x_resources xres;

// The one call up a layer: the set-up ends with the start-up picture, which
// the program's drawing (app/draw.cpp) owns together with the refresh box.
void draw_startup_picture();

static const char FONT_NAME[] = "6x10";
static const unsigned char stipple_bits[] = {0x01, 0x02};

// The format must hold exactly one %s, which takes arg. It exits without clean_up; the server
// drops the connection's resources when the process ends.
[[noreturn]] static void start_failure(const char *format, const char *arg)
{
    fprintf(stderr, format, arg);
    exit(255);
}

// The result needs no check, because a name that cannot be parsed or allocated ends the program
// here. XAllocColor may settle for the nearest colour the screen has, so two different names can
// give the same pixel.
unsigned long GetColor(const char *name, Colormap cmap)
{
    XColor c;
    if (!XParseColor(xres.dpy, cmap, name, &c))
        start_failure("Unknown color: %s\n", name);
    if (!XAllocColor(xres.dpy, cmap, &c))
        start_failure("Cannot allocate color: %s\n", name);
    return c.pixel;
}

// The bitmap at scale_k: every bit of the art becomes a block.
Pixmap get_pixmap(const unsigned char *bits, int width, int height)
{
    const int k = xres.scale_k;
    if (k == 1)
        return XCreateBitmapFromData(xres.dpy, xres.main_win, (const char *)bits, width, height);
    // Rows are padded to whole bytes with the lowest bit leftmost, both in the art and in the
    // enlarged copy. The bit at x = 5 with k = 3 becomes bits 15, 16 and 17 of three successive
    // rows, so one block can straddle two bytes. That is why the byte and bit are worked out again
    // for each screen pixel.
    int row = (width + 7) / 8, srow = (width * k + 7) / 8;
    std::vector<unsigned char> big((size_t)srow * height * k);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (bits[y * row + x / 8] & (1u << (x % 8)))
                for (int dy = 0; dy < k; dy++)
                    for (int dx = 0; dx < k; dx++) {
                        int bx = x * k + dx;
                        big[(size_t)(y * k + dy) * srow + bx / 8] |=
                            (unsigned char)(1u << (bx % 8));
                    }
    return XCreateBitmapFromData(xres.dpy, xres.main_win, (const char *)big.data(), width * k,
                                 height * k);
}

// Position and size are in world pixels. The border is scale_k wide and lies outside the given
// size, so a window takes up one world pixel more on each side than w and h say.
static Window child_window(int x, int y, int w, int h)
{
    // A window manager that ignores the minimum size can leave no room; X
    // refuses empty windows, so such a window keeps one pixel.
    return XCreateSimpleWindow(xres.dpy, xres.main_win, s_px(x), s_px(y), w > 0 ? s_px(w) : 1,
                               h > 0 ? s_px(h) : 1, xres.scale_k, xres.fcolor, xres.bcolor);
}

// Nothing is clamped here as it is in child_window, so the caller passes sizes above zero: X
// refuses an empty window.
void s_move_resize(Window w, int x, int y, int wid, int ht)
{
    XMoveResizeWindow(xres.dpy, w, s_px(x), s_px(y), s_px(wid), s_px(ht));
}

// The old handle is overwritten, not freed, so after a resize the caller frees the former pixmap
// first. A new pixmap's contents are undefined until something is drawn into it.
void make_draw_pm()
{
    xres.draw_pm = None;
    if (xres.draw_wid > 0 && xres.draw_ht > 0)
        xres.draw_pm =
            XCreatePixmap(xres.dpy, xres.draw_win, s_px(xres.draw_wid), s_px(xres.draw_ht), 1);
}

// Xlib takes sizes as unsigned, so without the test a width of -1 would turn into a huge one.
void s_fill(Drawable d, GC gc, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        XFillRectangle(xres.dpy, d, gc, s_px(x), s_px(y), s_px(w), s_px(h));
}

// Zero is let through, unlike in s_fill: an outline of width w spans w + 1 pixels, so a rectangle
// of size 0 by 0 still marks one.
void s_rect(Drawable d, GC gc, int x, int y, int w, int h)
{
    if (w >= 0 && h >= 0)
        XDrawRectangle(xres.dpy, d, gc, s_pt(x), s_pt(y), s_px(w), s_px(h));
}

void s_line(Drawable d, GC gc, int x1, int y1, int x2, int y2)
{
    XDrawLine(xres.dpy, d, gc, s_pt(x1), s_pt(y1), s_pt(x2), s_pt(y2));
}

// The angles are in 64ths of a degree, so this is the full ellipse. The box is scaled by s_px, as
// for a filled rectangle, because fills are bounded by block edges and not by centres.
void s_fill_arc(Drawable d, GC gc, int x, int y, int w, int h)
{
    XFillArc(xres.dpy, d, gc, s_px(x), s_px(y), s_px(w), s_px(h), 0, 360 * 64);
}

// XCopyArea needs source and destination of the same depth; going from a depth-1 pixmap to a
// window takes s_copy_plane.
void s_copy_area(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy)
{
    if (w > 0 && h > 0)
        XCopyArea(xres.dpy, src, dst, gc, s_px(sx), s_px(sy), s_px(w), s_px(h), s_px(dx), s_px(dy));
}

// The last argument of XCopyPlane picks plane 1, the only one a depth-1 pixmap has. Set bits come
// out in the context's foreground and clear bits in its background, so the choice of gc colours
// the copy.
void s_copy_plane(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy)
{
    if (w > 0 && h > 0)
        XCopyPlane(xres.dpy, src, dst, gc, s_px(sx), s_px(sy), s_px(w), s_px(h), s_px(dx), s_px(dy),
                   1);
}

// The 6x10 rendering, every pixel a block: drawn at scale 1 into a bitmap,
// read back, doubled as the pictures are, and filled through as a mask in
// the GC's colour.
static void enlarged_string(Drawable d, GC gc, int x, int y, const char *s, int n)
{
    int w = CHAR_WID * n, h = CHAR_HT, top = y - xres.font_ascent;
    // The scratch bitmap has depth 1 so that drawgc and erasegc fit it whatever gc the caller
    // passed. It is cleared first because a new pixmap holds undefined bits.
    Pixmap small = XCreatePixmap(xres.dpy, xres.acts_pm, w, h, 1);
    XFillRectangle(xres.dpy, small, xres.erasegc, 0, 0, w, h);
    XDrawString(xres.dpy, small, xres.drawgc, 0, xres.font_ascent, s, n);
    XImage *img = XGetImage(xres.dpy, small, 0, 0, w, h, 1, XYPixmap);
    XFreePixmap(xres.dpy, small);
    if (!img)
        return;
    // XGetPixel hides the server's own bit and byte order; the bits are packed again in the layout
    // get_pixmap reads.
    int row = (w + 7) / 8;
    std::vector<unsigned char> bits((size_t)row * h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (XGetPixel(img, i, j))
                bits[(size_t)j * row + i / 8] |= (unsigned char)(1u << (i % 8));
    XDestroyImage(img);
    Pixmap mask = get_pixmap(bits.data(), w, h);
    // The clip origin must be the rectangle's corner, or the mask would be laid from the
    // drawable's origin. Only the set bits of the mask are painted, so the background between the
    // strokes stays as it was.
    XSetClipMask(xres.dpy, gc, mask);
    XSetClipOrigin(xres.dpy, gc, s_px(x), s_px(top));
    XFillRectangle(xres.dpy, d, gc, s_px(x), s_px(top), s_px(w), s_px(h));
    // The shared context goes back to no clipping, otherwise later drawing with it would be cut to
    // this string. A clip set by the caller does not survive the call.
    XSetClipMask(xres.dpy, gc, None);
    XSetClipOrigin(xres.dpy, gc, 0, 0);
    XFreePixmap(xres.dpy, mask);
}

void s_string(Drawable d, GC gc, int x, int y, const char *s, int n)
{
    if (n <= 0)
        return;
    // The hook is told before any of the three ways of drawing is chosen, so it sees the same
    // world position at every scale. Empty strings are not reported.
    if (xres.string_drawn)
        xres.string_drawn(d, x, y, s, n);
    if (xres.scale_k == 1) {
        XDrawString(xres.dpy, d, gc, x, y, s, n);
        return;
    }
    if (!xres.font_scaled) {
        enlarged_string(d, gc, x, y, s, n);
        return;
    }
    // One text request of one-character items, each moved on to the next
    // scaled cell, so the strings line up with the layout's cells.
    enum { CHUNK = 128 };
    XTextItem items[CHUNK];
    int cell = xres.scale_k * CHAR_WID;
    for (int start = 0; start < n; start += CHUNK) {
        int m = n - start < CHUNK ? n - start : CHUNK;
        for (int i = 0; i < m; i++) {
            items[i].chars = const_cast<char *>(s + start + i);
            items[i].nchars = 1;
            // Drawing a character moves the pen by font_wid, and delta adds the rest of the cell.
            // With cells of 12 and a font 10 wide, delta is 2 and the string starts 1 pixel in,
            // which centres each character. The first item has none, as its position is given in
            // the call.
            items[i].delta = i == 0 ? 0 : cell - xres.font_wid;
            items[i].font = None;
        }
        // Each chunk's start is computed from x afresh; with cells of 12 the second begins 128 *
        // 12 = 1536 pixels on.
        XDrawText(xres.dpy, d, gc, s_px(x) + start * cell + (cell - xres.font_wid) / 2, s_px(y),
                  items, m);
    }
}

void open_display(const char *display_name)
{
    // A second call keeps the open connection and ignores its name, so init_x can call this
    // whether or not the caller already did.
    if (xres.dpy)
        return;
    xres.dpy = XOpenDisplay(display_name);
    if (!xres.dpy) {
        fputs("Could not open display\n", stderr);
        exit(255);
    }
}

double screen_dpi()
{
    if (const char *v = XGetDefault(xres.dpy, "Xft", "dpi")) {
        char *end;
        double d = strtod(v, &end);
        // Text that does not start with a number leaves end at v, and a value of zero or less is
        // refused too; both fall through to the measured size.
        if (end != v && d > 0)
            return d;
    }
    int screen = DefaultScreen(xres.dpy);
    int mm = DisplayWidthMM(xres.dpy, screen);
    if (mm <= 0)
        return 0;
    // Only the width counts: 1920 pixels over 508 mm give 1920 * 25.4 / 508 = 96.
    return DisplayWidth(xres.dpy, screen) * 25.4 / mm;
}

void init_x(int argc, char **argv, const char *display_name, const char *geometry, const char *fg,
            const char *bg, const char *hl, int spthick)
{
    open_display(display_name);
    // An out-of-range scale becomes 1, not the nearest allowed value. scale_k also indexes
    // scaled_font, which has entries 0 to 3.
    if (xres.scale_k < 1 || xres.scale_k > 3)
        xres.scale_k = 1;
    const int k = xres.scale_k;
    int screen = DefaultScreen(xres.dpy);
    xres.planes = DefaultDepth(xres.dpy, screen);
    Colormap cmap = DefaultColormap(xres.dpy, screen);
    Visual *visual = DefaultVisual(xres.dpy, screen);
    xres.xfd = ConnectionNumber(xres.dpy);

    if (!hl) {
        XColor probe;
        // Visual classes above GrayScale are the colour ones. On a grey screen the highlight falls
        // back to the foreground, which later makes the selection box dashed.
        if (visual->c_class > GrayScale && XParseColor(xres.dpy, cmap, "green", &probe))
            hl = "green";
        else
            hl = fg;
    }
    xres.fcolor = GetColor(fg, cmap);
    xres.bcolor = GetColor(bg, cmap);
    xres.hcolor = GetColor(hl, cmap);

    XSizeHints hints;
    hints.x = 0;
    hints.y = 0;
    // The window manager and -geometry speak in screen pixels.
    hints.width = MAIN_WID * k;
    hints.height = MAIN_HT * k;
    hints.min_width = MAIN_MIN_WID * k;
    hints.min_height = MAIN_MIN_HT * k;
    hints.flags = PSize | PMinSize;
    xres.main_wid = hints.width;
    xres.main_ht = hints.height;

    int geo_flags = 0;
    if (geometry) {
        // XParseGeometry writes only the parts it finds, so the defaults go in first: "300x200"
        // leaves the position at 0, 0, and a string with a position alone keeps the default size.
        unsigned int w = hints.width, h = hints.height;
        geo_flags = XParseGeometry(geometry, &hints.x, &hints.y, &w, &h);
        if (geo_flags) {
            // An unsigned size beyond int range would turn negative below.
            hints.width = w > 32767u ? 32767 : (int)w;
            hints.height = h > 32767u ? 32767 : (int)h;
            hints.flags |= (geo_flags & (XValue | YValue)) ? USPosition : PPosition;
            hints.flags |= (geo_flags & (WidthValue | HeightValue)) ? USSize : PSize;
            if (hints.width < hints.min_width)
                hints.width = hints.min_width;
            if (hints.height < hints.min_height)
                hints.height = hints.min_height;
        }
    }

    xres.main_win = XCreateSimpleWindow(xres.dpy, RootWindow(xres.dpy, screen), hints.x, hints.y,
                                        hints.width, hints.height, 1, xres.fcolor, xres.bcolor);

    XWMHints wm;
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(xres.dpy, xres.main_win, &wm);

    Pixmap icon = XCreatePixmapFromBitmapData(xres.dpy, RootWindow(xres.dpy, screen),
                                              (char *)icon_bits, 32, 32, 1, 0, xres.planes);
    XSetStandardProperties(xres.dpy, xres.main_win, "Quivermesh", "Quivermesh", icon, argv, argc,
                           &hints);
    if (geo_flags)
        XSetNormalHints(xres.dpy, xres.main_win, &hints);
    // XSetStandardProperties replaces WM_HINTS with the icon alone, which
    // would drop the input hint; set both together.
    wm.flags = InputHint | IconPixmapHint;
    wm.icon_pixmap = icon;
    XSetWMHints(xres.dpy, xres.main_win, &wm);

    // Without this the window manager's close button kills the connection.
    xres.wm_delete_window = XInternAtom(xres.dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(xres.dpy, xres.main_win, &xres.wm_delete_window, 1);

    XMapWindow(xres.dpy, xres.main_win);
    XFlush(xres.dpy);
    XSync(xres.dpy, False);
    {
        Window root;
        int x, y;
        unsigned int w, h, border, depth;
        // The size is read back from the server, since the window may not have got what was asked
        // for, and the children are laid out from it. main_wid and main_ht are in screen pixels,
        // draw_wid and draw_ht in world pixels.
        XGetGeometry(xres.dpy, xres.main_win, &root, &x, &y, &w, &h, &border, &depth);
        xres.main_wid = (int)w;
        xres.main_ht = (int)h;
    }

    xres.acts_win = child_window(0, 0, ACTS_WID, ACTS_HT);
    // Whole world pixels only; a remainder stays background.
    xres.draw_wid = draw_area_wid(xres.main_wid / k);
    xres.draw_ht = draw_area_ht(xres.main_ht / k);
    xres.draw_win = child_window(DRAW_X, 0, xres.draw_wid, xres.draw_ht);
    xres.text_win = child_window(DRAW_X, xres.draw_ht + 1, xres.draw_wid, TEXT_HT);

    make_draw_pm();
    xres.acts_pm = XCreatePixmap(xres.dpy, xres.acts_win, ACTS_WID * k, ACTS_HT * k, 1);

    XFontStruct *font =
        xres.scaled_font[k] ? XLoadQueryFont(xres.dpy, xres.scaled_font[k]) : nullptr;
    // With no font made for the scale, s_string enlarges the 6x10 rendering instead. Only failing
    // to load that last font is fatal.
    xres.font_scaled = font != nullptr;
    if (!font)
        font = XLoadQueryFont(xres.dpy, FONT_NAME);
    if (!font)
        start_failure("Could not load font: %s\n", FONT_NAME);
    // The contexts below take this id, so it is copied out before the structure is freed.
    // XFreeFont would unload the font on the server as well.
    Font fid = font->fid;
    xres.font_wid = font->max_bounds.width;
    xres.font_ascent = font->ascent;
    // Only the server's font is used; the client's copy of its metrics goes.
    XFreeFontInfo(nullptr, font, 1);

    // The depth-1 contexts are created on acts_pm, which always exists:
    // draw_pm is absent while the drawing area has no room.
    XGCValues v;
    // v is carried from one context to the next, and a creation call reads only the fields named
    // in its mask. A value set once, such as the font, serves all that follow; a field changed for
    // one context must be set again if a later mask names it.
    v.font = fid;
    v.foreground = xres.bcolor;
    v.background = xres.hcolor;
    xres.revgc = XCreateGC(xres.dpy, xres.main_win, GCFont | GCForeground | GCBackground, &v);
    v.foreground = xres.hcolor;
    v.background = xres.bcolor;
    xres.hlgc = XCreateGC(xres.dpy, xres.main_win, GCFont | GCForeground | GCBackground, &v);
    v.foreground = 1;
    v.background = 0;
    xres.drawgc = XCreateGC(xres.dpy, xres.acts_pm, GCFont | GCForeground | GCBackground, &v);
    v.line_width = spthick;
    xres.sdrawgc =
        XCreateGC(xres.dpy, xres.acts_pm, GCFont | GCForeground | GCBackground | GCLineWidth, &v);
    v.foreground = xres.fcolor;
    v.background = xres.bcolor;
    xres.fggc = XCreateGC(xres.dpy, xres.main_win, GCFont | GCForeground | GCBackground, &v);

    Pixmap stipple = get_pixmap(stipple_bits, 2, 2);
    v.foreground = 1;
    v.background = 0;
    // FillStippled paints only where the stipple has a set bit and leaves the other pixels alone.
    // The stipple goes through get_pixmap, so its dots grow with the scale.
    v.fill_style = FillStippled;
    v.stipple = stipple;
    xres.selectgc = XCreateGC(xres.dpy, xres.acts_pm,
                              GCFont | GCForeground | GCBackground | GCFillStyle | GCStipple, &v);
    v.line_width = spthick;
    v.line_style = LineOnOffDash;
    xres.selectlinegc =
        XCreateGC(xres.dpy, xres.acts_pm,
                  GCFont | GCForeground | GCBackground | GCLineWidth | GCLineStyle, &v);
    v.foreground = xres.hcolor;
    v.background = xres.bcolor;
    // A highlight equal to the foreground or background would not stand out as a solid line, so
    // dashes mark the box instead. Each dash and gap is k screen pixels, one world pixel.
    bool dashed_box = xres.hcolor == xres.fcolor || xres.hcolor == xres.bcolor;
    v.line_style = dashed_box ? LineOnOffDash : LineSolid;
    xres.selectboxgc =
        XCreateGC(xres.dpy, xres.main_win, GCFont | GCForeground | GCBackground | GCLineStyle, &v);
    char dots[] = {(char)k, (char)k};
    if (dashed_box)
        XSetDashes(xres.dpy, xres.selectboxgc, 0, dots, 2);
    XSetDashes(xres.dpy, xres.selectlinegc, 0, dots, 2);
    v.foreground = 0;
    v.background = 0;
    xres.erasegc = XCreateGC(xres.dpy, xres.acts_pm, GCFont | GCForeground | GCBackground, &v);
    v.foreground = xres.bcolor;
    v.background = xres.bcolor;
    xres.bggc = XCreateGC(xres.dpy, xres.main_win, GCFont | GCForeground | GCBackground, &v);

    if (k > 1) {
        // Lines k wide on paths through the blocks' centres; projecting caps
        // cover the end blocks as a thin line covers its end pixels.
        XGCValues w;
        w.line_width = k;
        w.cap_style = CapProjecting;
        w.join_style = JoinMiter;
        for (GC gc : {xres.revgc, xres.hlgc, xres.drawgc, xres.fggc, xres.selectgc, xres.erasegc,
                      xres.bggc, xres.selectboxgc})
            XChangeGC(xres.dpy, gc, GCLineWidth | GCCapStyle | GCJoinStyle, &w);
        // With spthick 3 at scale 2 the springs are 6 wide; with 0 they are 2, one world pixel. At
        // scale 1 this block is skipped, and width 0 stays the server's thin line.
        w.line_width = k * (spthick > 0 ? spthick : 1);
        w.cap_style = spthick > 0 ? CapButt : CapProjecting;
        for (GC gc : {xres.sdrawgc, xres.selectlinegc})
            XChangeGC(xres.dpy, gc, GCLineWidth | GCCapStyle | GCJoinStyle, &w);
    }

    s_fill(xres.acts_pm, xres.erasegc, 0, 0, ACTS_WID, ACTS_HT);

    // What the server paints for the discs of every mass's radius (1 to 64,
    // widened by half the spring thickness) and for the short springs,
    // learned now rather than in the middle of the first picture.
    std::vector<int> sides;
    for (int r = 1; r <= 64 + spthick / 2; r++)
        if (s_px(2 * r + 1) <= disc_cover::MAX_DIAMETER)
            sides.push_back(s_px(2 * r + 1));
    // This comes after the line widths and caps are set, because what a context paints depends on
    // them.
    learn_footprints(xres.drawgc, sides, xres.sdrawgc);

    xres.startup_pm = get_pixmap(startup_bits, STARTUP_WID, STARTUP_HT);
    draw_startup_picture();

    Cursor cross = XCreateFontCursor(xres.dpy, XC_tcross);

    // The masks are selected before the children are mapped; the Expose events that mapping raises
    // would otherwise not reach the program.
    XSetWindowAttributes a;
    a.event_mask = ExposureMask | StructureNotifyMask;
    XChangeWindowAttributes(xres.dpy, xres.main_win, CWEventMask, &a);
    a.event_mask = ExposureMask | KeyPressMask;
    XChangeWindowAttributes(xres.dpy, xres.text_win, CWEventMask, &a);
    a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                   Button1MotionMask | Button2MotionMask | Button3MotionMask;
    XChangeWindowAttributes(xres.dpy, xres.acts_win, CWEventMask, &a);
    a.cursor = cross;
    XChangeWindowAttributes(xres.dpy, xres.draw_win, CWEventMask | CWCursor, &a);

    XMapWindow(xres.dpy, xres.draw_win);
    XMapWindow(xres.dpy, xres.text_win);
    XMapWindow(xres.dpy, xres.acts_win);
    XFlush(xres.dpy);
}

void clean_up()
{
    // fatal may come before the display is open (an allocation failure).
    if (!xres.dpy)
        return;
    if (xres.draw_pm != None)
        XFreePixmap(xres.dpy, xres.draw_pm);
    if (xres.acts_pm != None)
        XFreePixmap(xres.dpy, xres.acts_pm);
    if (xres.startup_pm != None)
        XFreePixmap(xres.dpy, xres.startup_pm);
    GC gcs[] = {xres.fggc,   xres.bggc,    xres.revgc,   xres.hlgc,     xres.selectboxgc,
                xres.drawgc, xres.sdrawgc, xres.erasegc, xres.selectgc, xres.selectlinegc};
    for (GC gc : gcs)
        if (gc)
            XFreeGC(xres.dpy, gc);
    // The footprints were learned on this connection with contexts that are now freed, so they
    // must not outlast it.
    xres.footprints.contexts.clear();
    XCloseDisplay(xres.dpy);
    // Clearing the pointer turns a second call into a no-op, and the handles below are reset so
    // that none refers to the closed connection.
    xres.dpy = nullptr;
    xres.draw_pm = xres.acts_pm = xres.startup_pm = None;
    xres.fggc = xres.bggc = xres.revgc = xres.hlgc = xres.selectboxgc = nullptr;
    xres.drawgc = xres.sdrawgc = xres.erasegc = xres.selectgc = xres.selectlinegc = nullptr;
}

// A null msg exits silently. The text is written as it stands, so a percent sign in it is
// harmless, and the caller supplies the newline.
void fatal(const char *msg)
{
    if (msg)
        fputs(msg, stderr);
    clean_up();
    exit(255);
}
