// The X resources: the display connection, colours, windows, pixmaps, font,
// graphics contexts and cursor, created once by init_x and released by
// clean_up.
#ifndef QUIVERMESH_DISPLAY_H
#define QUIVERMESH_DISPLAY_H

#include <X11/Xlib.h>

#include "display/footprint.h"
#include "display/layout.h"

// Everything the display layer holds for the program's one connection: the
// display, colours, windows, pixmaps, contexts, the text font and the
// scale.  The layer keeps it in one record, xres; nothing else of the
// display is a global.
struct x_resources {
    Display *dpy = nullptr;
    int xfd = 0;
    int planes = 0;
    unsigned long fcolor = 0, bcolor = 0, hcolor = 0;
    Window main_win = 0, acts_win = 0, draw_win = 0, text_win = 0;
    int main_wid = 0, main_ht = 0;
    // The drawing area in world pixels, as init_x measured it and as the
    // program sets it on a resize: draw_win and draw_pm have this size.  The
    // program hands it on to its world.
    int draw_wid = DEFAULT_DRAW_WID, draw_ht = DEFAULT_DRAW_HT;
    Pixmap draw_pm = 0, acts_pm = 0, startup_pm = 0;
    GC drawgc = nullptr, sdrawgc = nullptr, selectgc = nullptr, selectlinegc = nullptr,
       erasegc = nullptr;  // depth 1
    GC fggc = nullptr, bggc = nullptr, revgc = nullptr, hlgc = nullptr,
       selectboxgc = nullptr;  // window colours
    Atom wm_delete_window = 0;

    // Every picture is drawn at scale_k screen pixels per world pixel (1 to
    // 3); layout, hit tests and editing all stay in world pixels.  Set before
    // init_x; the s_ helpers below take world coordinates and sizes.
    int scale_k = 1;
    // The font tried for the text at each scale (none at 1): the largest
    // xfonts-base font whose cell fits scale_k x (6 x 10).  Without it the
    // 6x10 font is drawn scale_k times larger.
    const char *scaled_font[4] = {nullptr, nullptr, "10x20", "12x24"};
    // The text font's cell width (characters are centred in their scaled
    // cells), whether it is one made for the scale, and the ascent of the
    // 6x10 font otherwise; init_x measures them.
    int font_wid = CHAR_WID;
    bool font_scaled = false;
    int font_ascent = CHAR_HT - 2;

    // When set, told of every string s_string draws (world origin and
    // length): the text cells, for a check of the drawing that compares
    // everything else.
    void (*string_drawn)(Drawable d, int x, int y, const char *s, int n) = nullptr;

    // What the server paints for the shapes the picture stamps and leaves
    // out (footprint.h), learned on this connection.
    footprint_cache footprints;
};

extern x_resources xres;

// Opens the display (exits with the usual message when it cannot); init_x
// opens it itself when this has not been called.
void open_display(const char *display_name);
// The screen's resolution: Xft.dpi when set, else from its size in mm;
// 0 when neither is known.
double screen_dpi();

// Creates every resource; spthick is the spring lines' thickness (0: thin),
// which the spring contexts take.
void init_x(int argc, char **argv, const char *display_name, const char *geometry, const char *fg,
            const char *bg, const char *hl, int spthick);
unsigned long GetColor(const char *name, Colormap cmap);
Pixmap get_pixmap(const unsigned char *bits, int width, int height);
void clean_up();

// Creates draw_pm at draw_wid x draw_ht on draw_win, or leaves it None while
// the drawing area has no room (drawing then does nothing).
void make_draw_pm();

// The screen position of a world coordinate: the first pixel of its block,
// and the centre of the block for the path of a line of width scale_k.
inline int s_px(int v) { return v * xres.scale_k; }
inline int s_pt(int v) { return v * xres.scale_k + xres.scale_k / 2; }

void s_fill(Drawable d, GC gc, int x, int y, int w, int h);
void s_rect(Drawable d, GC gc, int x, int y, int w, int h);
void s_line(Drawable d, GC gc, int x1, int y1, int x2, int y2);
void s_fill_arc(Drawable d, GC gc, int x, int y, int w, int h);
void s_copy_area(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy);
void s_copy_plane(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy);
// A string on baseline y from x, each character in its world cell (the
// layout counts CHAR_WID per character), drawn in the chosen font.
void s_string(Drawable d, GC gc, int x, int y, const char *s, int n);
// Moves or resizes a child window given in world pixels.
void s_move_resize(Window w, int x, int y, int wid, int ht);

#endif
