// A small widget toolkit on plain Xlib: push buttons, mode buttons, check
// boxes and number sliders in fixed tables.  Static looks are drawn once into
// a backing bitmap; dynamic state is drawn on the widget's window.
// activate_mbutton and redraw_widgets are declared in frontend.h.
#ifndef QUIVERMESH_WIDGET_H
#define QUIVERMESH_WIDGET_H

#include <X11/Xlib.h>

#include "core/frontend.h"
#include "core/pacing.h"

enum { WIDGET_SLOTS = 16, WIDGET_MAX = 15, LABEL_SIZE = 32, KEYBUFF_SIZE = 16, KEYBUFF_MAX = 11 };

// Capture kinds; also the notification kinds 1 to 4.
enum { W_NONE = 0, W_BUTTON = 1, W_SLIDER = 2, W_CHECKBOX = 3, W_MBUTTON = 4 };

// Slider parts.
enum { SP_NONE = -1, SP_LEFT = 5, SP_RIGHT = 6, SP_BOX = 7 };

// Event kinds of check_widgets.
enum { CW_PRESS = 0, CW_RELEASE = 1, CW_MOTION = 2, CW_REPEAT = 3 };

// Key codes of key_widgets; any other value is a character.
enum { KW_ERASE = -1, KW_ENTER = -2, KW_CANCEL = -3 };

struct button {
    Window win;
    int x1, y1, x2, y2;
    int id;
    char label[LABEL_SIZE];
    char pressed;
};

struct mbutton {
    Window win;
    int x1, y1, x2, y2;
    int value;
    char label[LABEL_SIZE];
    int *var;
    Pixmap pix;
    int pix_w, pix_h;
    char armed;
    char allow_off;
};

struct cbox {
    Window win;
    int x1, y1, x2, y2;
    int id;
    char label[LABEL_SIZE];
    char pending;
    char *var;
};

struct slider {
    Window win;
    int x1, y1, x2, y2;
    int id;
    char label[LABEL_SIZE];
    char format[LABEL_SIZE];
    int part;
    int shown;
    double *var;
    double min, max;
    double step;
};

struct typed_value;

// Everything the toolkit holds: the widget tables, the one pointer capture
// from press to release, the typed entry of a slider, the held arrow's
// repeat, the hooks the program gave and the glyphs.  The layer keeps it in
// one record, widgets; nothing else of the toolkit is a global.
struct widget_tables {
    button buttons[WIDGET_SLOTS] = {};
    mbutton mbuttons[WIDGET_SLOTS] = {};
    cbox cboxes[WIDGET_SLOTS] = {};
    slider sliders[WIDGET_SLOTS] = {};
    int numb = 0, numm = 0, numc = 0, nums = 0;

    // The widget whose press is captured (kind, index) and the button that
    // holds it; -1 while none is.
    int cur_type = W_NONE, cur_num = 0, cur_but = -1;

    // The slider in typed entry (-1: none), the text typed so far, and
    // whether the box shows that text rather than the value.
    int key_active = -1;
    char keybuff[KEYBUFF_SIZE] = {};
    char key_dirty = 0;

    // A held arrow repeats (button 2 or 3 with the pointer on it), since
    // held_since by repeat_clock (set_repeat_clock).
    char scan_flag = 0;
    double (*repeat_clock)() = pace_clock;
    double held_since = 0;

    // The program's hooks: the notification of a finished action, the call
    // before a widget changes its variable, and a typed value not taken as
    // it stands.
    void (*notify_func)(int kind, int which) = nullptr;
    void (*change_func)(int kind, int which) = nullptr;
    void (*entry_func)(int i, const char *text, const typed_value &r) = nullptr;

    // The check box and arrow glyphs at the display's scale.
    Pixmap cb_pm = 0, cbc_pm = 0, cbub_pm = 0, cbcb_pm = 0, la_pm = 0, lap_pm = 0, ra_pm = 0,
           rap_pm = 0;
};

extern widget_tables widgets;

void init_widgets(void (*func)(int kind, int which));
void add_button(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label, int id);
void add_modebutton(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                    const unsigned char *bits, int pix_w, int pix_h, int value, int *var,
                    char allow_off);
void add_checkbox(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                  int id, char *var);
void add_slider(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                const char *format, int id, double *var, double max, double min, double step);
void draw_modebutton(Drawable pm, int i);
void update_mbutton(int old_value, int new_value);
void update_checkbox(int i, char highlighted);
void update_slider_box(int i, int x1, int y1, int x2, int y2, char highlighted);
void update_slider(int i);
void change_slider_parms(int i, double *var, double max, double min);
int slider_valno(int id);

// Dynamic looks shared by drawing and input.
void draw_button_state(int i, char lit);
void draw_slider_arrow(int i, int part, char pressed);

// Input side.
// func is called just before a widget changes the variable it is bound to,
// with the kind and the id or value its notification will carry: a check
// box or a mode button at its release, a slider at an arrow press (once per
// press, however long it repeats) and at a typed commit.
void set_change_hook(void (*func)(int kind, int which));

// func hears of a value typed into slider i that was not taken as it
// stands, with the text typed: a number past the range, set to the limit
// and committed, or a text that is no number, refused with the entry left
// open.  The panel puts its message in the strip.
void set_entry_hook(void (*func)(int i, const char *text, const typed_value &r));
int check_widgets(Window win, int x, int y, int button, int kind);

// The clock (seconds) that times how long an arrow has been held, for its
// speeding up; null for the default, the pacing clock.  Tests drive their own.
void set_repeat_clock(double (*clock)());
int key_widgets(int key, Window win);

#endif
