// The graphs window: made on the display's connection with the display's
// contexts and font, its picture kept in a depth-1 pixmap and copied in
// the window's colours.
#include "app/graphs_window.h"

#include <X11/Xutil.h>

#include <cstdio>

#include "app/app_world.h"
#include "app/export.h"
#include "app/filename_line.h"
#include "app/panel.h"
#include "app/strip.h"
#include "core/actions.h"
#include "core/lab.h"
#include "core/world.h"
#include "display/display.h"

// Keeps one top-level X window whose picture is drawn into a pixmap and then copied across.
// graphs_show makes the window, pixmap and contexts together and graphs_close frees them together,
// so a nonzero graphs.win tells the other functions that all of them exist. A click on a button
// does its work and ends in graphs_follow, which draws and copies, while an exposure only copies.
// graphs_picture uses the same canvas while the window is open and a temporary one while it is
// closed.
graphs_state graphs;

namespace {

enum { GAP = 10 };

const char TITLE[] = "Quivermesh graphs";

int screen_wid() { return s_px(GRAPHS_WID); }
int screen_ht() { return s_px(GRAPHS_HT); }

void show_picture()
{
    if (!graphs.win)
        return;
    // Plane 1 is the pixmap's only plane: set bits come out in copy_gc's foreground and clear bits
    // in its background. XCopyArea would not do, as it needs both drawables to have the same
    // depth.
    XCopyPlane(xres.dpy, graphs.canvas.pm, graphs.win, graphs.copy_gc, 0, 0, screen_wid(),
               screen_ht(), 0, 0, 1);
}

// Beside the main window where the screen has room, else at its right edge.
void place(int *x, int *y)
{
    int screen = DefaultScreen(xres.dpy);
    Window root = RootWindow(xres.dpy, screen), child;
    int mx = 0, my = 0;
    // The origin is asked for in root coordinates because a window manager may have put the main
    // window inside a frame of its own.
    XTranslateCoordinates(xres.dpy, xres.main_win, root, 0, 0, &mx, &my, &child);
    *x = mx + xres.main_wid + GAP;
    // The 2 is the one-pixel border on both sides. On a 1280-pixel screen with a 600-pixel window,
    // room is 678: a main window at 100 and 500 wide gives x = 610, which fits, but one 700 wide
    // gives 810, pulled back to 678.
    int room = DisplayWidth(xres.dpy, screen) - screen_wid() - 2;
    if (*x > room)
        *x = room > 0 ? room : 0;
    *y = my > 0 ? my : 0;
}

// 'Add to table': a row for every probe that has a period.
void add_rows()
{
    World &w = app_world();
    int added = 0;
    const char *refusal = nullptr;
    for (int s = 0; s < LAB_MAX_PROBES; s++) {
        if (lab_probe(w, s) < 0)
            continue;
        action_result r = lab_table_add(w, s);
        if (r.flags & AR_REFUSED) {
            if (!refusal)
                refusal = r.message;
        } else {
            added++;
        }
    }
    // A refusal is shown only when no probe gave a row, and then it is the first one met. With no
    // probe set at all there is no refusal, hence the fallback text.
    if (added == 0) {
        show_result({AR_REFUSED, refusal ? refusal : "Mark a probe to measure its period"});
        return;
    }
    char line[96];
    // The count is of the whole table, not of the rows just added: two rows added to three give
    // "Period table: 5 rows".
    size_t n = lab_table_size(w);
    std::snprintf(line, sizeof line, "Period table: %zu row%s", n, n == 1 ? "" : "s");
    strip_message(line);
}

void open_export(int op)
{
    // From here key_press sends the keys that no widget takes to the file-name editor, until
    // file_op is F_NONE again.
    file_line.file_op = op;
    disp_filename(1);
}

}  // namespace

bool graphs_open() { return graphs.win != 0; }

// While closed graphs.win is 0, so without the first test a window of 0 would count as a match.
bool graphs_window_is(Window w) { return w != 0 && w == graphs.win; }

void graphs_show()
{
    if (graphs.win || !xres.dpy)
        return;
    int x = 0, y = 0;
    place(&x, &y);
    int screen = DefaultScreen(xres.dpy);
    graphs.win = XCreateSimpleWindow(xres.dpy, RootWindow(xres.dpy, screen), x, y, screen_wid(),
                                     screen_ht(), 1, xres.fcolor, xres.bcolor);
    XSizeHints hints;
    hints.flags = PPosition | PSize | PMinSize | PMaxSize;
    hints.x = x, hints.y = y;
    // Equal minimum and maximum ask the window manager to keep the size fixed; the pixmap is made
    // once, at this size.
    hints.width = hints.min_width = hints.max_width = screen_wid();
    hints.height = hints.min_height = hints.max_height = screen_ht();
    XSetStandardProperties(xres.dpy, graphs.win, TITLE, TITLE, None, nullptr, 0, &hints);
    XWMHints wm;
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(xres.dpy, graphs.win, &wm);
    // XClassHint holds non-const char pointers, hence the writable arrays. The names are stored as
    // a window property, so they need not outlive the call.
    char res_name[] = "quivermesh", res_class[] = "Quivermesh";
    XClassHint cls;
    cls.res_name = res_name;
    cls.res_class = res_class;
    XSetClassHint(xres.dpy, graphs.win, &cls);
    // The window manager's close button closes this window only.
    XSetWMProtocols(xres.dpy, graphs.win, &xres.wm_delete_window, 1);
    XSelectInput(xres.dpy, graphs.win, ExposureMask | KeyPressMask | ButtonPressMask);

    graphs.canvas.pm = XCreatePixmap(xres.dpy, graphs.win, screen_wid(), screen_ht(), 1);
    make_graph_gcs(graphs.canvas.gcs);
    // A copy that asked for exposure events would wake the stopped loop,
    // which would draw the picture again, and so on.
    XGCValues v;
    v.foreground = xres.fcolor;
    v.background = xres.bcolor;
    v.graphics_exposures = False;
    graphs.copy_gc =
        XCreateGC(xres.dpy, graphs.win, GCForeground | GCBackground | GCGraphicsExposures, &v);
    // The pixmap must hold a picture before the first Expose asks for a copy. Copying to the still
    // unmapped window shows nothing; the Expose after mapping does that.
    graphs_follow();
    XMapWindow(xres.dpy, graphs.win);
    XFlush(xres.dpy);
}

void graphs_close()
{
    if (!graphs.win)
        return;
    XDestroyWindow(xres.dpy, graphs.win);
    XFreePixmap(xres.dpy, graphs.canvas.pm);
    free_graph_gcs(graphs.canvas.gcs);
    XFreeGC(xres.dpy, graphs.copy_gc);
    graphs.copy_gc = nullptr;
    graphs.win = 0;
    graphs.canvas.pm = 0;
    // clear alone would keep the capacity. canvas.quantity is not reset, so the next opening shows
    // the quantity last chosen.
    graphs.canvas.points.clear();
    graphs.canvas.points.shrink_to_fit();
    XFlush(xres.dpy);
}

void graphs_toggle()
{
    if (graphs.win)
        graphs_close();
    else
        graphs_show();
}

void graphs_follow()
{
    if (!graphs.win)
        return;
    draw_graphs(graphs.canvas, app_world());
    show_picture();
    // Counts full draws only: exposures and graphs_picture leave it alone.
    graphs.redraws++;
}

void graphs_expose() { show_picture(); }

void graphs_click(int x, int y, int button)
{
    if (button != 1)
        return;
    World &w = app_world();
    switch (graph_button_at(x, y)) {
    case GB_QUANTITY: graphs.canvas.quantity = (graphs.canvas.quantity + 1) % PQ_COUNT; break;
    case GB_ADD_ROW: add_rows(); break;
    case GB_CLEAR_TABLE:
        lab_table_clear(w);
        strip_message("Period table cleared");
        break;
    case GB_EXPORT_DATA: open_export(F_EXPORT_DATA); break;
    case GB_EXPORT_GRAPH: open_export(F_EXPORT_GRAPH); break;
    case GB_EXPORT_TABLE: open_export(F_EXPORT_TABLE); break;
    // A press outside the buttons leaves here, without a redraw.
    default: return;
    }
    graphs_follow();
}

bool graphs_picture(std::vector<unsigned char> &pixels, int *width, int *height)
{
    if (!xres.dpy)
        return false;
    // The height stops at the picture, leaving the buttons out, though the pixmap drawn into has
    // the window's full height.
    int w = screen_wid(), h = s_px(GR_PICTURE_HT);
    graph_canvas own;
    graph_canvas &c = graphs.win ? graphs.canvas : own;
    if (!graphs.win) {
        own.quantity = graphs.canvas.quantity;
        own.pm = XCreatePixmap(xres.dpy, xres.main_win, screen_wid(), screen_ht(), 1);
        make_graph_gcs(own.gcs);
    }
    draw_graphs(c, app_world());
    // XGetImage returns a copy on the client's side, so the temporary pixmap can be freed before
    // the pixels are read.
    XImage *img = XGetImage(xres.dpy, c.pm, 0, 0, w, h, 1, XYPixmap);
    if (!graphs.win) {
        XFreePixmap(xres.dpy, own.pm);
        free_graph_gcs(own.gcs);
    } else {
        show_picture();
    }
    // Tested only after the temporary pixmap and contexts are freed, so that a failure does not
    // leak them; the caller's outputs are then untouched.
    if (!img)
        return false;
    pixels.assign((size_t)w * h, 0);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            pixels[(size_t)j * w + i] = XGetPixel(img, i, j) ? 1 : 0;
    XDestroyImage(img);
    *width = w;
    *height = h;
    return true;
}
