// Opening the display and creating every server resource the program draws
// with; releasing them again at exit.
#include "display/display.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <cstdlib>

#include "bitmaps/bitmaps.h"
#include "core/quivermesh.h"

Display *dpy;
int xfd;
int planes;
unsigned long fcolor, bcolor, hcolor;
Window main_win, acts_win, draw_win, text_win;
int main_wid, main_ht;
Pixmap draw_pm, acts_pm, startup_pm;
GC drawgc, sdrawgc, selectgc, selectlinegc, erasegc;
GC fggc, bggc, revgc, hlgc, selectboxgc;
Atom wm_delete_window;

// The one call up a layer: the set-up ends with the start-up picture, which
// the program's drawing (app/draw.cpp) owns together with the refresh box.
void draw_startup_picture();

static const char FONT_NAME[] = "6x10";
static const unsigned char stipple_bits[] = {0x01, 0x02};
static char dots[] = {1, 1};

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

Pixmap get_pixmap(const unsigned char *bits, int width, int height)
{
    return XCreateBitmapFromData(dpy, main_win, (const char *)bits, width, height);
}

static Window child_window(int x, int y, int w, int h)
{
    // A window manager that ignores the minimum size can leave no room; X
    // refuses empty windows, so such a window keeps one pixel.
    return XCreateSimpleWindow(dpy, main_win, x, y, w > 0 ? w : 1, h > 0 ? h : 1, 1, fcolor,
                               bcolor);
}

void make_draw_pm()
{
    draw_pm = None;
    if (draw_wid > 0 && draw_ht > 0)
        draw_pm = XCreatePixmap(dpy, draw_win, draw_wid, draw_ht, 1);
}

void init_x(int argc, char **argv, const char *display_name, const char *geometry,
            const char *fg, const char *bg, const char *hl)
{
    dpy = XOpenDisplay(display_name);
    if (!dpy) {
        fputs("Could not open display\n", stderr);
        exit(255);
    }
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
    hints.width = MAIN_WID;
    hints.height = MAIN_HT;
    hints.min_width = MAIN_MIN_WID;
    hints.min_height = MAIN_MIN_HT;
    hints.flags = PSize | PMinSize;
    main_wid = MAIN_WID;
    main_ht = MAIN_HT;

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
            if (hints.width < MAIN_MIN_WID)
                hints.width = MAIN_MIN_WID;
            if (hints.height < MAIN_MIN_HT)
                hints.height = MAIN_MIN_HT;
        }
    }

    main_win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), hints.x, hints.y, hints.width,
                                   hints.height, 1, fcolor, bcolor);

    XWMHints wm;
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(dpy, main_win, &wm);

    Pixmap icon = XCreatePixmapFromBitmapData(dpy, RootWindow(dpy, screen), (char *)icon_bits,
                                              32, 32, 1, 0, planes);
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
    draw_wid = draw_area_wid(main_wid);
    draw_ht = draw_area_ht(main_ht);
    draw_win = child_window(DRAW_X, 0, draw_wid, draw_ht);
    text_win = child_window(DRAW_X, draw_ht + 1, draw_wid, TEXT_HT);

    make_draw_pm();
    acts_pm = XCreatePixmap(dpy, acts_win, ACTS_WID, ACTS_HT, 1);

    XFontStruct *font = XLoadQueryFont(dpy, FONT_NAME);
    if (!font)
        start_failure("Could not load font: %s\n", FONT_NAME);
    Font fid = font->fid;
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

    Pixmap stipple = XCreateBitmapFromData(dpy, main_win, (const char *)stipple_bits, 2, 2);
    v.foreground = 1;
    v.background = 0;
    v.fill_style = FillStippled;
    v.stipple = stipple;
    selectgc = XCreateGC(dpy, acts_pm, GCFont | GCForeground | GCBackground | GCFillStyle | GCStipple,
                         &v);
    v.line_width = spthick;
    v.line_style = LineOnOffDash;
    selectlinegc = XCreateGC(dpy, acts_pm,
                             GCFont | GCForeground | GCBackground | GCLineWidth | GCLineStyle, &v);
    v.foreground = hcolor;
    v.background = bcolor;
    bool dashed_box = hcolor == fcolor || hcolor == bcolor;
    v.line_style = dashed_box ? LineOnOffDash : LineSolid;
    selectboxgc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground | GCLineStyle, &v);
    if (dashed_box)
        XSetDashes(dpy, selectboxgc, 0, dots, 2);
    XSetDashes(dpy, selectlinegc, 0, dots, 2);
    v.foreground = 0;
    v.background = 0;
    erasegc = XCreateGC(dpy, acts_pm, GCFont | GCForeground | GCBackground, &v);
    v.foreground = bcolor;
    v.background = bcolor;
    bggc = XCreateGC(dpy, main_win, GCFont | GCForeground | GCBackground, &v);

    XFillRectangle(dpy, acts_pm, erasegc, 0, 0, ACTS_WID, ACTS_HT);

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
    GC gcs[] = {fggc, bggc, revgc, hlgc, selectboxgc, drawgc, sdrawgc, erasegc, selectgc,
                selectlinegc};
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
