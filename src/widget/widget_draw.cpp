// Widget records and their drawing.
#include "widget.h"

// Holds the tables of widget records, WIDGET_SLOTS of each kind, with their counts and the pixmaps
// they share. init_widgets keeps the callback; the add, draw and update functions have empty
// bodies and change none of this state.
button buttons[WIDGET_SLOTS];
mbutton mbuttons[WIDGET_SLOTS];
cbox cboxes[WIDGET_SLOTS];
slider sliders[WIDGET_SLOTS];
int numb, numm, numc, nums;

// Null until init_widgets stores a function here.
void (*notify_func)(int kind, int which);
Pixmap cb_pm, cbc_pm, cbub_pm, cbcb_pm, la_pm, lap_pm, ra_pm, rap_pm;

void init_widgets(void (*func)(int kind, int which)) { notify_func = func; }
void add_button(Drawable, Window, int, int, int, int, const char *, int) {}
void add_modebutton(Drawable, Window, int, int, int, int, const char *, const unsigned char *, int,
                    int, int, int *, char) {}
void add_checkbox(Drawable, Window, int, int, int, int, const char *, int, char *) {}
void add_slider(Drawable, Window, int, int, int, int, const char *, const char *, int, double *,
                double, double, double) {}
void draw_modebutton(Drawable, int) {}
void update_mbutton(int, int) {}
void update_checkbox(int, char) {}
void update_slider_box(int, int, int, int, int, char) {}
void update_slider(int) {}
void change_slider_parms(int, double *, double, double) {}
// The answer is -1 whatever the argument, which is no valid index into sliders.
int slider_valno(int) { return -1; }
void redraw_widgets(char) {}
void activate_mbutton(int *, char) {}
