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

Display *dpy;
int xfd;
int planes;
unsigned long fcolor, bcolor, hcolor;
Window main_win, acts_win, draw_win, text_win;
int main_wid, main_ht;
int display_draw_wid = DEFAULT_DRAW_WID, display_draw_ht = DEFAULT_DRAW_HT;
Pixmap draw_pm, acts_pm, startup_pm;
GC drawgc, sdrawgc, selectgc, selectlinegc, erasegc;
GC fggc, bggc, revgc, hlgc, selectboxgc;
Atom wm_delete_window;
int scale_k = 1;

// The text font's cell width; characters are centred in their scaled cells.
static int font_wid = CHAR_WID;
// Whether the text font is one made for the scale, and the ascent of the
// 6x10 font otherwise.
static bool font_scaled;
static int font_ascent = CHAR_HT - 2;

// The one call up a layer: the set-up ends with the start-up picture, which
// the program's drawing (app/draw.cpp) owns together with the refresh box.
void draw_startup_picture();

static const char FONT_NAME[] = "6x10";
// The largest xfonts-base font whose cell fits scale_k x (6 x 10), by scale.
const char *scaled_font[4] = {nullptr, nullptr, "10x20", "12x24"};
static const unsigned char stipple_bits[] = {0x01, 0x02};

[[noreturn]] static void start_failure(const char *format, const char *arg)
{
    fprintf(stderr, format, arg);
    exit(255);
}

unsigned long GetColor(const char *name, Colormap cmap)
{
    XColor c;
    if (!XParseColor(dpy, cmap, name, &c))
        start_failure("Unknown color: %s\n", name);
    if (!XAllocColor(dpy, cmap, &c))
        start_failure("Cannot allocate color: %s\n", name);
    return c.pixel;
}

// The bitmap at scale_k: every bit of the art becomes a block.
Pixmap get_pixmap(const unsigned char *bits, int width, int height)
{
    const int k = scale_k;
    if (k == 1)
        return XCreateBitmapFromData(dpy, main_win, (const char *)bits, width, height);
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
    return XCreateBitmapFromData(dpy, main_win, (const char *)big.data(), width * k, height * k);
}

static Window child_window(int x, int y, int w, int h)
{
    // A window manager that ignores the minimum size can leave no room; X
    // refuses empty windows, so such a window keeps one pixel.
    return XCreateSimpleWindow(dpy, main_win, s_px(x), s_px(y), w > 0 ? s_px(w) : 1,
                               h > 0 ? s_px(h) : 1, scale_k, fcolor, bcolor);
}

void s_move_resize(Window w, int x, int y, int wid, int ht)
{
    XMoveResizeWindow(dpy, w, s_px(x), s_px(y), s_px(wid), s_px(ht));
}

void make_draw_pm()
{
    draw_pm = None;
    if (display_draw_wid > 0 && display_draw_ht > 0)
        draw_pm = XCreatePixmap(dpy, draw_win, s_px(display_draw_wid), s_px(display_draw_ht), 1);
}

void s_fill(Drawable d, GC gc, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        XFillRectangle(dpy, d, gc, s_px(x), s_px(y), s_px(w), s_px(h));
}

void s_rect(Drawable d, GC gc, int x, int y, int w, int h)
{
    if (w >= 0 && h >= 0)
        XDrawRectangle(dpy, d, gc, s_pt(x), s_pt(y), s_px(w), s_px(h));
}

void s_line(Drawable d, GC gc, int x1, int y1, int x2, int y2)
{
    XDrawLine(dpy, d, gc, s_pt(x1), s_pt(y1), s_pt(x2), s_pt(y2));
}

void s_fill_arc(Drawable d, GC gc, int x, int y, int w, int h)
{
    XFillArc(dpy, d, gc, s_px(x), s_px(y), s_px(w), s_px(h), 0, 360 * 64);
}

void s_copy_area(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy)
{
    if (w > 0 && h > 0)
        XCopyArea(dpy, src, dst, gc, s_px(sx), s_px(sy), s_px(w), s_px(h), s_px(dx), s_px(dy));
}

void s_copy_plane(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy)
{
    if (w > 0 && h > 0)
        XCopyPlane(dpy, src, dst, gc, s_px(sx), s_px(sy), s_px(w), s_px(h), s_px(dx), s_px(dy), 1);
}

// The 6x10 rendering, every pixel a block: drawn at scale 1 into a bitmap,
// read back, doubled as the pictures are, and filled through as a mask in
// the GC's colour.
static void enlarged_string(Drawable d, GC gc, int x, int y, const char *s, int n)
{
    int w = CHAR_WID * n, h = CHAR_HT, top = y - font_ascent;
    Pixmap small = XCreatePixmap(dpy, acts_pm, w, h, 1);
    XFillRectangle(dpy, small, erasegc, 0, 0, w, h);
    XDrawString(dpy, small, drawgc, 0, font_ascent, s, n);
    XImage *img = XGetImage(dpy, small, 0, 0, w, h, 1, XYPixmap);
    XFreePixmap(dpy, small);
    if (!img)
        return;
    int row = (w + 7) / 8;
    std::vector<unsigned char> bits((size_t)row * h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (XGetPixel(img, i, j))
                bits[(size_t)j * row + i / 8] |= (unsigned char)(1u << (i % 8));
    XDestroyImage(img);
    Pixmap mask = get_pixmap(bits.data(), w, h);
    XSetClipMask(dpy, gc, mask);
    XSetClipOrigin(dpy, gc, s_px(x), s_px(top));
    XFillRectangle(dpy, d, gc, s_px(x), s_px(top), s_px(w), s_px(h));
    XSetClipMask(dpy, gc, None);
    XSetClipOrigin(dpy, gc, 0, 0);
    XFreePixmap(dpy, mask);
}

void (*string_drawn)(Drawable d, int x, int y, const char *s, int n);

void s_string(Drawable d, GC gc, int x, int y, const char *s, int n)
{
    if (n <= 0)
        return;
    if (string_drawn)
        string_drawn(d, x, y, s, n);
    if (scale_k == 1) {
        XDrawString(dpy, d, gc, x, y, s, n);
        return;
    }
    if (!font_scaled) {
        enlarged_string(d, gc, x, y, s, n);
        return;
    }
    // One text request of one-character items, each moved on to the next
    // scaled cell, so the strings line up with the layout's cells.
    enum { CHUNK = 128 };
    XTextItem items[CHUNK];
    int cell = scale_k * CHAR_WID;
    for (int start = 0; start < n; start += CHUNK) {
        int m = n - start < CHUNK ? n - start : CHUNK;
        for (int i = 0; i < m; i++) {
            items[i].chars = const_cast<char *>(s + start + i);
            items[i].nchars = 1;
            items[i].delta = i == 0 ? 0 : cell - font_wid;
            items[i].font = None;
        }
        XDrawText(dpy, d, gc, s_px(x) + start * cell + (cell - font_wid) / 2, s_px(y), items, m);
    }
}

void open_display(const char *display_name)
{
    if (dpy)
        return;
    dpy = XOpenDisplay(display_name);
    if (!dpy) {
        fputs("Could not open display\n", stderr);
        exit(255);
    }
}

double screen_dpi()
{
    if (const char *v = XGetDefault(dpy, "Xft", "dpi")) {
        char *end;
        double d = strtod(v, &end);
        if (end != v && d > 0)
            return d;
    }
    int screen = DefaultScreen(dpy);
    int mm = DisplayWidthMM(dpy, screen);
    if (mm <= 0)
        return 0;
    return DisplayWidth(dpy, screen) * 25.4 / mm;
}

void init_x(int argc, char **argv, const char *display_name, const char *geometry, const char *fg,
            const char *bg, const char *hl, int spthick)
{
    open_display(display_name);
    if (scale_k < 1 || scale_k > 3)
        scale_k = 1;
    const int k = scale_k;
    int screen = DefaultScreen(dpy);
    planes = DefaultDepth(dpy, screen);
    Colormap cmap = DefaultColormap(dpy, screen);
    Visual *visual = DefaultVisual(dpy, screen);
    xfd = ConnectionNumber(dpy);

    if (!hl) {
        XColor probe;
        if (visual->c_class > GrayScale && XParseColor(dpy, cmap, "green", &probe))
            hl = "green";
        else
            hl = fg;
    }
    fcolor = GetColor(fg, cmap);
    bcolor = GetColor(bg, cmap);
    hcolor = GetColor(hl, cmap);

    XSizeHints hints;
    hints.x = 0;
    hints.y = 0;
    // The window manager and -geometry speak in screen pixels.
    hints.width = MAIN_WID * k;
    hints.height = MAIN_HT * k;
    hints.min_width = MAIN_MIN_WID * k;
    hints.min_height = MAIN_MIN_HT * k;
    hints.flags = PSize | PMinSize;
    main_wid = hints.width;
    main_ht = hints.height;

    int geo_flags = 0;
    if (geometry) {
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

    main_win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), hints.x, hints.y, hints.width,
                                   hints.height, 1, fcolor, bcolor);

    XWMHints wm;
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(dpy, main_win, &wm);

    Pixmap icon = XCreatePixmapFromBitmapData(dpy, RootWindow(dpy, screen), (char *)icon_bits, 32,
                                              32, 1, 0, planes);
    XSetStandardProperties(dpy, main_win, "Quivermesh", "Quivermesh", icon, argv, argc, &hints);
    if (geo_flags)
        XSetNormalHints(dpy, main_win, &hints);
    // XSetStandardProperties replaces WM_HINTS with the icon alone, which
    // would drop the input hint; set both together.
    wm.flags = InputHint | IconPixmapHint;
    wm.icon_pixmap = icon;
    XSetWMHints(dpy, main_win, &wm);

    // Without this the window manager's close button kills the connection.
    wm_delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, main_win, &wm_delete_window, 1);

    XMapWindow(dpy, main_win);
    XFlush(dpy);
    XSync(dpy, False);
    {
        Window root;
        int x, y;
        unsigned int w, h, border, depth;
        XGetGeometry(dpy, main_win, &root, &x, &y, &w, &h, &border, &depth);
        main_wid = (int)w;
        main_ht = (int)h;
    }

    acts_win = child_window(0, 0, ACTS_WID, ACTS_HT);
    // Whole world pixels only; a remainder stays background.
    display_draw_wid = draw_area_wid(main_wid / k);
    display_draw_ht = draw_area_ht(main_ht / k);
    draw_win = child_window(DRAW_X, 0, display_draw_wid, display_draw_ht);
    text_win = child_window(DRAW_X, display_draw_ht + 1, display_draw_wid, TEXT_HT);

    make_draw_pm();
    acts_pm = XCreatePixmap(dpy, acts_win, ACTS_WID * k, ACTS_HT * k, 1);

    XFontStruct *font = scaled_font[k] ? XLoadQueryFont(dpy, scaled_font[k]) : nullptr;
    font_scaled = font != nullptr;
    if (!font)
        font = XLoadQueryFont(dpy, FONT_NAME);
    if (!font)
        start_failure("Could not load font: %s\n", FONT_NAME);
    Font fid = font->fid;
    font_wid = font->max_bounds.width;
    font_ascent = font->ascent;
    // Only the server's font is used; the client's copy of its metrics goes.
    XFreeFontInfo(nullptr, font, 1);

    // The depth-1 contexts are created on acts_pm, which always exists:
    // draw_pm is absent while the drawing area has no room.
    XGCValues v;
    v.font = fid;
    v.foreground = bcolor;
    v.background = hcolor;
    revgc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground, &v);
    v.foreground = hcolor;
    v.background = bcolor;
    hlgc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground, &v);
    v.foreground = 1;
    v.background = 0;
    drawgc = XCreateGC(dpy, acts_pm, GCFont | GCForeground | GCBackground, &v);
    v.line_width = spthick;
    sdrawgc = XCreateGC(dpy, acts_pm, GCFont | GCForeground | GCBackground | GCLineWidth, &v);
    v.foreground = fcolor;
    v.background = bcolor;
    fggc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground, &v);

    Pixmap stipple = get_pixmap(stipple_bits, 2, 2);
    v.foreground = 1;
    v.background = 0;
    v.fill_style = FillStippled;
    v.stipple = stipple;
    selectgc =
        XCreateGC(dpy, acts_pm, GCFont | GCForeground | GCBackground | GCFillStyle | GCStipple, &v);
    v.line_width = spthick;
    v.line_style = LineOnOffDash;
    selectlinegc = XCreateGC(dpy, acts_pm,
                             GCFont | GCForeground | GCBackground | GCLineWidth | GCLineStyle, &v);
    v.foreground = hcolor;
    v.background = bcolor;
    bool dashed_box = hcolor == fcolor || hcolor == bcolor;
    v.line_style = dashed_box ? LineOnOffDash : LineSolid;
    selectboxgc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground | GCLineStyle, &v);
    char dots[] = {(char)k, (char)k};
    if (dashed_box)
        XSetDashes(dpy, selectboxgc, 0, dots, 2);
    XSetDashes(dpy, selectlinegc, 0, dots, 2);
    v.foreground = 0;
    v.background = 0;
    erasegc = XCreateGC(dpy, acts_pm, GCFont | GCForeground | GCBackground, &v);
    v.foreground = bcolor;
    v.background = bcolor;
    bggc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground, &v);

    if (k > 1) {
        // Lines k wide on paths through the blocks' centres; projecting caps
        // cover the end blocks as a thin line covers its end pixels.
        XGCValues w;
        w.line_width = k;
        w.cap_style = CapProjecting;
        w.join_style = JoinMiter;
        for (GC gc : {revgc, hlgc, drawgc, fggc, selectgc, erasegc, bggc, selectboxgc})
            XChangeGC(dpy, gc, GCLineWidth | GCCapStyle | GCJoinStyle, &w);
        w.line_width = k * (spthick > 0 ? spthick : 1);
        w.cap_style = spthick > 0 ? CapButt : CapProjecting;
        for (GC gc : {sdrawgc, selectlinegc})
            XChangeGC(dpy, gc, GCLineWidth | GCCapStyle | GCJoinStyle, &w);
    }

    s_fill(acts_pm, erasegc, 0, 0, ACTS_WID, ACTS_HT);

    startup_pm = get_pixmap(startup_bits, STARTUP_WID, STARTUP_HT);
    draw_startup_picture();

    Cursor cross = XCreateFontCursor(dpy, XC_tcross);

    XSetWindowAttributes a;
    a.event_mask = ExposureMask | StructureNotifyMask;
    XChangeWindowAttributes(dpy, main_win, CWEventMask, &a);
    a.event_mask = ExposureMask | KeyPressMask;
    XChangeWindowAttributes(dpy, text_win, CWEventMask, &a);
    a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                   Button1MotionMask | Button2MotionMask | Button3MotionMask;
    XChangeWindowAttributes(dpy, acts_win, CWEventMask, &a);
    a.cursor = cross;
    XChangeWindowAttributes(dpy, draw_win, CWEventMask | CWCursor, &a);

    XMapWindow(dpy, draw_win);
    XMapWindow(dpy, text_win);
    XMapWindow(dpy, acts_win);
    XFlush(dpy);
}

void clean_up()
{
    // fatal may come before the display is open (an allocation failure).
    if (!dpy)
        return;
    if (draw_pm != None)
        XFreePixmap(dpy, draw_pm);
    if (acts_pm != None)
        XFreePixmap(dpy, acts_pm);
    if (startup_pm != None)
        XFreePixmap(dpy, startup_pm);
    GC gcs[] = {fggc,   bggc,    revgc,   hlgc,     selectboxgc,
                drawgc, sdrawgc, erasegc, selectgc, selectlinegc};
    for (GC gc : gcs)
        if (gc)
            XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    dpy = nullptr;
    draw_pm = acts_pm = startup_pm = None;
    fggc = bggc = revgc = hlgc = selectboxgc = nullptr;
    drawgc = sdrawgc = erasegc = selectgc = selectlinegc = nullptr;
}

void fatal(const char *msg)
{
    if (msg)
        fputs(msg, stderr);
    clean_up();
    exit(255);
}
