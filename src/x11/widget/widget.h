// A small widget toolkit on plain Xlib: push buttons, mode buttons, check
// boxes and number sliders in fixed tables.  Static looks are drawn once into
// a backing bitmap; dynamic state is drawn on the widget's window.
//
// The widgets show state they do not own and change none of it: a check
// box shows a flag, a slider a value, a mode button whether its group has
// chosen it, each read through what it was bound to.  What the user does
// (a button or a check box clicked, a mode button chosen, a slider's arrow
// pressed, held and released, a value typed) is reported to the program,
// which applies it and then has the widgets show the state as it is.
#ifndef QUIVERMESH_WIDGET_H
#define QUIVERMESH_WIDGET_H

#include <X11/Xlib.h>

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

// The value a mode button's group has chosen now, or -1 for none; asked
// with the value of one of its buttons, which is lit when it is its own.
typedef int (*mbutton_choice)(int value);

struct mbutton {
    Window win;
    int x1, y1, x2, y2;
    int value;
    char label[LABEL_SIZE];
    mbutton_choice chosen;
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
    const char *var;
};

struct slider {
    Window win;
    int x1, y1, x2, y2;
    int id;
    char label[LABEL_SIZE];
    char format[LABEL_SIZE];
    int part;
    int shown;
    const double *var;
};

// What a slider reports, each with the slider's id; the slider shows its
// value again after each.
struct slider_hooks {
    // An arrow (part SP_LEFT or SP_RIGHT) pressed with button: with button
    // 1 the value moves one step, with 2 or 3 a repeat begins.
    void (*arrow)(int id, int part, int button);
    // A tick of that repeat (buttons 2 and 3, the pointer on the arrow),
    // held seconds after the press.
    void (*repeat)(int id, int part, int button, double held);
    // The text typed into the box, committed (Return, or a press
    // elsewhere): true when the program took it (the entry ends), false when
    // it refused it (the entry stays open for a correction).
    bool (*commit)(int id, const char *text);
};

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

    // The program's hooks: the notification of what the user did
    // (init_widgets) and the sliders' reports (set_slider_hooks).
    void (*notify_func)(int kind, int which) = nullptr;
    slider_hooks hooks = {nullptr, nullptr, nullptr};

    // The check box and arrow glyphs at the display's scale.
    Pixmap cb_pm = 0, cbc_pm = 0, cbub_pm = 0, cbcb_pm = 0, la_pm = 0, lap_pm = 0, ra_pm = 0,
           rap_pm = 0;
};

extern widget_tables widgets;

// func hears of what the user did, with the kind and the id or value:
// W_BUTTON, a push button released on it; W_CHECKBOX, a check box released
// on it (the program switches the flag it shows); W_MBUTTON, a mode button
// released on it (the program makes the choice, or for one that allows it,
// switches the chosen one off); W_SLIDER, the button that held a slider's
// arrow released, anywhere.  The sliders' hooks start empty.
void init_widgets(void (*func)(int kind, int which));
void add_button(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label, int id);
void add_modebutton(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                    const unsigned char *bits, int pix_w, int pix_h, int value,
                    mbutton_choice chosen, char allow_off);
void add_checkbox(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                  int id, const char *var);
void add_slider(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                const char *format, int id, const double *var);
void draw_modebutton(Drawable pm, int i);
void update_mbutton(int old_value, int new_value);
void update_checkbox(int i, char highlighted);
void update_slider_box(int i, int x1, int y1, int x2, int y2, char highlighted);
// Shows slider i's value (or the text in entry).
void update_slider(int i);
// Binds slider i to another value (the force sliders, when the force
// changes); shown at the next update.
void change_slider_var(int i, const double *var);
int slider_valno(int id);

// Shows every check box and slider as its state is (and, with all, lights
// the chosen mode buttons).
void redraw_widgets(char all);

// Dynamic looks shared by drawing and input.
void draw_button_state(int i, char lit);
void draw_slider_arrow(int i, int part, char pressed);

// Input side.
void set_slider_hooks(const slider_hooks &hooks);
int check_widgets(Window win, int x, int y, int button, int kind);

// The clock (seconds) that times how long an arrow has been held, for its
// speeding up; null for the default, the pacing clock.  Tests drive their own.
void set_repeat_clock(double (*clock)());
int key_widgets(int key, Window win);

#endif
