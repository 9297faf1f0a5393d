// Pointer and keyboard input of the widgets: hit testing, the single pointer
// capture from press to release, a held arrow's repeat and the text typed
// into a slider's box, reported to the program.
#include "widget/widget.h"

#include <cstring>

#include "core/pacing.h"
#include "core/typed_value.h"
#include "display/layout.h"

// The value box takes clicks strictly inside its outline's left and right
// edges, from below its top edge down to its bottom edge.
enum { BOX_LEFT = SLIDER_BOX_X, BOX_RIGHT = SLIDER_BOX_X + SLIDER_BOX_WID };

template <class W>
static bool inside(const W &w, Window win, int x, int y)
{
    return w.win == win && w.x1 < x && x < w.x2 && w.y1 < y && y < w.y2;
}

// How long the arrow has been held goes with each tick of its repeat (the
// program speeds the repeat up the longer it lasts).
void set_repeat_clock(double (*clock)()) { widgets.repeat_clock = clock ? clock : pace_clock; }

void set_slider_hooks(const slider_hooks &h) { widgets.hooks = h; }

static void notify(int kind, int which)
{
    if (widgets.notify_func)
        widgets.notify_func(kind, which);
}

static int choice(const mbutton &m) { return m.chosen ? m.chosen(m.value) : -1; }

static int tentative(const mbutton &m) { return choice(m) == m.value ? -1 : m.value; }

static void capture(int type, int num, int button)
{
    widgets.cur_type = type;
    widgets.cur_num = num;
    widgets.cur_but = button;
}

// Uses the same strict bounds as press, so the point that hit an arrow also counts as on it in
// motion.
static bool on_arrow(const slider &s, int part, int x, int y)
{
    int t = glyph_top(s.y1, s.y2);
    if (!(t < y && y < t + GLYPH))
        return false;
    if (part == SP_LEFT)
        return s.x1 < x && x < s.x1 + GLYPH;
    return s.x1 + SLIDER_RIGHT_ARROW < x && x < s.x1 + SLIDER_RIGHT_ARROW + GLYPH;
}

// A press elsewhere commits the entry; a text that is no number is then
// refused with its message and abandoned, as the press has moved on.
static void commit_entry()
{
    if (widgets.key_active < 0)
        return;
    key_widgets(KW_ENTER, widgets.sliders[widgets.key_active].win);
    if (widgets.key_active >= 0)
        key_widgets(KW_CANCEL, widgets.sliders[widgets.key_active].win);
}

static void press_arrow(int i, int part, int button)
{
    slider &s = widgets.sliders[i];
    if (widgets.key_active == i)
        commit_entry();
    // The program first (its undo step may take a while with a large
    // structure), then the hold is timed.
    if (widgets.hooks.arrow)
        widgets.hooks.arrow(s.id, part, button);
    s.part = part;
    draw_slider_arrow(i, part, 1);
    if (button != 1) {
        widgets.scan_flag = 1;
        widgets.held_since = widgets.repeat_clock();
    }
    update_slider(i);
    s.shown = 1;
}

static int press(Window win, int x, int y, int button)
{
    if (widgets.cur_but >= 0)
        return 0;
    for (int i = 0; i < widgets.numb; i++)
        if (inside(widgets.buttons[i], win, x, y)) {
            if (!widgets.buttons[i].pressed) {
                draw_button_state(i, 1);
                widgets.buttons[i].pressed = 1;
            }
            capture(W_BUTTON, i, button);
            return 1;
        }
    for (int i = 0; i < widgets.numc; i++)
        if (inside(widgets.cboxes[i], win, x, y)) {
            widgets.cboxes[i].pending = !*widgets.cboxes[i].var;
            update_checkbox(i, 1);
            capture(W_CHECKBOX, i, button);
            return 1;
        }
    for (int i = 0; i < widgets.numm; i++)
        if (inside(widgets.mbuttons[i], win, x, y)) {
            mbutton &m = widgets.mbuttons[i];
            if (choice(m) == m.value && !m.allow_off)
                return 0;
            update_mbutton(choice(m), tentative(m));
            m.armed = 1;
            capture(W_MBUTTON, i, button);
            return 1;
        }
    for (int i = 0; i < widgets.nums; i++) {
        slider &s = widgets.sliders[i];
        int t = glyph_top(s.y1, s.y2);
        if (s.win != win || !(s.x1 < x && t < y && y < t + GLYPH))
            continue;
        if (x < s.x1 + GLYPH) {
            press_arrow(i, SP_LEFT, button);
        } else if (s.x1 + SLIDER_RIGHT_ARROW < x && x < s.x1 + SLIDER_RIGHT_ARROW + GLYPH) {
            press_arrow(i, SP_RIGHT, button);
        } else if (s.x1 + BOX_LEFT < x && x < s.x1 + BOX_RIGHT) {
            commit_entry();
            s.part = SP_BOX;
            s.shown = 1;
            update_slider_box(i, s.x1, s.y1, s.x2, s.y2, 1);
        } else {
            // The label and the gaps are no control: the press is taken so
            // that nothing underneath sees it, but its release does nothing.
            s.part = SP_NONE;
            s.shown = 0;
        }
        capture(W_SLIDER, i, button);
        return 1;
    }
    return 0;
}

static void end_capture()
{
    widgets.cur_type = W_NONE;
    widgets.cur_num = 0;
    widgets.cur_but = -1;
}

static int release(int button)
{
    if (widgets.cur_but < 0 || button != widgets.cur_but)
        return 0;
    int i = widgets.cur_num;
    switch (widgets.cur_type) {
    case W_BUTTON:
        if (widgets.buttons[i].pressed) {
            draw_button_state(i, 0);
            widgets.buttons[i].pressed = 0;
            notify(W_BUTTON, widgets.buttons[i].id);
        }
        break;
    case W_MBUTTON: {
        mbutton &m = widgets.mbuttons[i];
        if (m.armed) {
            // The tentative look stays until the program has made its
            // choice; then the group shows the choice as it is.
            int shown = tentative(m);
            m.armed = 0;
            notify(W_MBUTTON, m.value);
            update_mbutton(shown, choice(m));
        }
        break;
    }
    case W_SLIDER: {
        slider &s = widgets.sliders[i];
        widgets.scan_flag = 0;
        if (s.part == SP_LEFT || s.part == SP_RIGHT) {
            draw_slider_arrow(i, s.part, 0);
            s.shown = 0;
            notify(W_SLIDER, s.id);
        } else if (s.part == SP_BOX && s.shown) {
            widgets.key_active = i;
            widgets.key_dirty = 0;
            widgets.keybuff[0] = '\0';
        }
        break;
    }
    case W_CHECKBOX: {
        cbox &c = widgets.cboxes[i];
        if (c.pending != *c.var) {
            notify(W_CHECKBOX, c.id);
            update_checkbox(i, 0);
        }
        break;
    }
    }
    end_capture();
    return 1;
}

static void motion(Window win, int x, int y)
{
    if (widgets.cur_but < 0)
        return;
    int i = widgets.cur_num;
    switch (widgets.cur_type) {
    case W_BUTTON: {
        char in = inside(widgets.buttons[i], win, x, y);
        if (in != widgets.buttons[i].pressed) {
            draw_button_state(i, in);
            widgets.buttons[i].pressed = in;
        }
        break;
    }
    case W_MBUTTON: {
        mbutton &m = widgets.mbuttons[i];
        bool in = inside(m, win, x, y);
        if (in && !m.armed) {
            update_mbutton(choice(m), tentative(m));
            m.armed = 1;
        } else if (!in && m.armed) {
            update_mbutton(tentative(m), choice(m));
            m.armed = 0;
        }
        break;
    }
    case W_SLIDER: {
        slider &s = widgets.sliders[i];
        if (s.part == SP_LEFT || s.part == SP_RIGHT) {
            bool on = on_arrow(s, s.part, x, y);
            if (s.shown && !on) {
                draw_slider_arrow(i, s.part, 0);
                s.shown = 0;
            } else if (!s.shown && on) {
                draw_slider_arrow(i, s.part, 1);
                s.shown = 1;
            }
            widgets.scan_flag = widgets.cur_but != 1 && s.shown;
        } else if (s.part == SP_BOX) {
            int t = glyph_top(s.y1, s.y2);
            bool on = t < y && y < t + SLIDER_BOX_HT && s.x1 + BOX_LEFT < x && x < s.x1 + BOX_RIGHT;
            if (s.shown && !on) {
                update_slider_box(i, s.x1, s.y1, s.x2, s.y2, 0);
                s.shown = 0;
            } else if (!s.shown && on) {
                update_slider_box(i, s.x1, s.y1, s.x2, s.y2, 1);
                s.shown = 1;
            }
        }
        break;
    }
    case W_CHECKBOX: {
        cbox &c = widgets.cboxes[i];
        bool in = inside(c, win, x, y);
        if (in && c.pending == *c.var) {
            c.pending = !*c.var;
            update_checkbox(i, 1);
        } else if (!in && c.pending != *c.var) {
            c.pending = *c.var;
            update_checkbox(i, 0);
        }
        break;
    }
    }
}

static void repeat()
{
    // Ticks only while the repeat runs: an arrow held with button 2 or 3 and
    // the pointer on it.
    if (widgets.cur_type != W_SLIDER || widgets.cur_but <= 0 || !widgets.scan_flag)
        return;
    const slider &s = widgets.sliders[widgets.cur_num];
    if (s.part != SP_LEFT && s.part != SP_RIGHT)
        return;
    if (widgets.hooks.repeat)
        widgets.hooks.repeat(s.id, s.part, widgets.cur_but,
                             widgets.repeat_clock() - widgets.held_since);
    update_slider(widgets.cur_num);
}

int check_widgets(Window win, int x, int y, int button, int kind)
{
    switch (kind) {
    case CW_PRESS: return press(win, x, y, button);
    case CW_RELEASE: return release(button);
    case CW_MOTION: motion(win, x, y); return 0;
    case CW_REPEAT: repeat(); return 0;
    }
    return 0;
}

int key_widgets(int key, Window win)
{
    if (widgets.key_active < 0 || widgets.key_active >= widgets.nums ||
        widgets.sliders[widgets.key_active].win != win)
        return 0;
    int i = widgets.key_active;
    const slider &s = widgets.sliders[i];
    size_t n = std::strlen(widgets.keybuff);
    switch (key) {
    case KW_ENTER:
        if (widgets.hooks.commit && !widgets.hooks.commit(s.id, widgets.keybuff)) {
            // Refused; the entry stays open for a correction.
            widgets.key_dirty = 1;
            update_slider(i);
            return 1;
        }
        widgets.key_active = -1;
        break;
    case KW_CANCEL: widgets.key_active = -1; break;
    case KW_ERASE:
        if (n > 0)
            widgets.keybuff[n - 1] = '\0';
        break;
    default:
        // Keys that are no character of a number (letters, the arrows and
        // other keys without a character) are taken and change nothing.
        if (!typed_char(key))
            return 1;
        if (n < KEYBUFF_MAX) {
            widgets.keybuff[n] = (char)key;
            widgets.keybuff[n + 1] = '\0';
        }
        break;
    }
    widgets.key_dirty = 1;
    update_slider(i);
    return 1;
}
