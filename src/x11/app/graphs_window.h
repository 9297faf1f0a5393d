// The second top-level window, "Quivermesh graphs": opened and closed by
// the graphs key ('g') and closed by the window manager too, it shows the
// lab's picture (graphs_draw.h), redrawn when the drawing area is (the
// running animation's redraws, and every change while stopped), never
// between steps.  Its buttons add to and clear the period table, change the
// probe graph's quantity and open the file-name line for the exports.
#ifndef QUIVERMESH_GRAPHS_WINDOW_H
#define QUIVERMESH_GRAPHS_WINDOW_H

#include <X11/Xlib.h>

#include <vector>

#include "app/graphs_draw.h"

// The window's own state: the window (0 while closed), the context that
// copies the picture to it, its picture's canvas, and the count of pictures shown, which the tests watch.
struct graphs_state {
    Window win = 0;
    GC copy_gc = nullptr;  // the window's colours, no exposure events
    graph_canvas canvas;
    unsigned long redraws = 0;
};

extern graphs_state graphs;

bool graphs_open();
void graphs_show();
void graphs_close();
void graphs_toggle();

// Whether an event's window is the graphs window.
bool graphs_window_is(Window w);

// Draws the present picture and shows it; nothing while closed.
void graphs_follow();

// The window was exposed: the picture is copied again.
void graphs_expose();

// A press of button at (x, y), world pixels of the graphs window.
void graphs_click(int x, int y, int button);

// The picture of the lab as an export shows it (everything above the
// buttons), one byte a pixel, 1 for ink, at the window's scale; drawn into a
// pixmap of its own while the window is closed.  False when the server
// would not give it.
bool graphs_picture(std::vector<unsigned char> &pixels, int *width, int *height);

#endif
