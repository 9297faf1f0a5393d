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
extern Pixmap draw_pm, acts_pm, startup_pm;
extern GC drawgc, sdrawgc, selectgc, selectlinegc, erasegc;  // depth 1
extern GC fggc, bggc, revgc, hlgc, selectboxgc;               // window colours
extern Atom wm_delete_window;


void init_x(int argc, char **argv, const char *display_name, const char *geometry,
            const char *fg, const char *bg, const char *hl);
unsigned long GetColor(const char *name, Colormap cmap);
Pixmap get_pixmap(const unsigned char *bits, int width, int height);
void clean_up();

// Creates draw_pm at draw_wid x draw_ht on draw_win, or leaves it None while
// the drawing area has no room (drawing then does nothing).
void make_draw_pm();

#endif
