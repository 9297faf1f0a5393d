// The X resources: the display connection, colours, windows, pixmaps, font,
// graphics contexts and cursor, created once by init_x and released by
// clean_up.
#ifndef QUIVERMESH_DISPLAY_H
#define QUIVERMESH_DISPLAY_H

#include <X11/Xlib.h>

#include "display/layout.h"

extern Display *dpy;
extern int xfd;
extern int planes;
extern unsigned long fcolor, bcolor, hcolor;
extern Window main_win, acts_win, draw_win, text_win;
extern int main_wid, main_ht;
// The drawing area in world pixels, as init_x measured it and as the
// program sets it on a resize: draw_win and draw_pm have this size.  The
// program hands it on to its world.
extern int display_draw_wid, display_draw_ht;
extern Pixmap draw_pm, acts_pm, startup_pm;
extern GC drawgc, sdrawgc, selectgc, selectlinegc, erasegc;  // depth 1
extern GC fggc, bggc, revgc, hlgc, selectboxgc;              // window colours
extern Atom wm_delete_window;

// Every picture is drawn at scale_k screen pixels per world pixel (1 to 3);
// layout, hit tests and editing all stay in world pixels.  Set before
// init_x; the s_ helpers below take world coordinates and sizes.
extern int scale_k;
// The font tried for the text at each scale (none at 1); without it the
// 6x10 font is drawn scale_k times larger.
extern const char *scaled_font[4];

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

// Creates draw_pm at display_draw_wid x display_draw_ht on draw_win, or
// leaves it None while the drawing area has no room (drawing then does
// nothing).
void make_draw_pm();

// The screen position of a world coordinate: the first pixel of its block,
// and the centre of the block for the path of a line of width scale_k.
inline int s_px(int v) { return v * scale_k; }
inline int s_pt(int v) { return v * scale_k + scale_k / 2; }

void s_fill(Drawable d, GC gc, int x, int y, int w, int h);
void s_rect(Drawable d, GC gc, int x, int y, int w, int h);
void s_line(Drawable d, GC gc, int x1, int y1, int x2, int y2);
void s_fill_arc(Drawable d, GC gc, int x, int y, int w, int h);
void s_copy_area(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy);
void s_copy_plane(Drawable src, Drawable dst, GC gc, int sx, int sy, int w, int h, int dx, int dy);
// A string on baseline y from x, each character in its world cell (the
// layout counts CHAR_WID per character), drawn in the chosen font.
void s_string(Drawable d, GC gc, int x, int y, const char *s, int n);
// When set, told of every string s_string draws (world origin and length):
// the text cells, for a check of the drawing that compares everything else.
extern void (*string_drawn)(Drawable d, int x, int y, const char *s, int n);
// Moves or resizes a child window given in world pixels.
void s_move_resize(Window w, int x, int y, int wid, int ht);

#endif
