// Widget records and their drawing: the static look goes once into the
// backing bitmap, the dynamic state straight onto the widget's window.
#include "widget/widget.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bitmaps/bitmaps.h"
#include "display/display.h"

// Fills the fixed tables in widgets and paints their entries: an add function stores a record and
// draws its unchanging look into the bitmap it is given, and the update and draw functions later
// paint the changing part on the widget's window. init_widgets has to run first, because it makes
// the glyph pixmaps that add_checkbox and add_slider copy. Flags and values are read through
// stored pointers at the moment of drawing, so a change shows only at the next update call. The
// typed-entry fields are set by the input functions; here they are reset by init_widgets and read
// when a slider's box is drawn.
widget_tables widgets;

// BOX_TEXT characters at CHAR_WID take 12 * 6 = 72 pixels, which fits the 78-pixel value box from
// its text start at 2. FORMAT_BUF is far larger because the value is formatted whole and cut
// afterwards.
enum { BOX_TEXT = 12, FORMAT_BUF = 256 };

// Every record starts with its window and rectangle.
template <typename W>
static void place(W &w, Window win, int x1, int y1, int x2, int y2)
{
    w.win = win;
    w.x1 = x1;
    w.y1 = y1;
    w.x2 = x2;
    w.y2 = y2;
}

static void copy_label(char *dst, const char *src)
{
    // A null source gives an empty label. strncpy writes no terminator when the source fills the
    // count, so the last byte is set by hand: a label of 40 characters keeps its first 31.
    std::strncpy(dst, src ? src : "", LABEL_SIZE - 1);
    dst[LABEL_SIZE - 1] = '\0';
}

static void draw_text(Drawable d, GC gc, int x, int y, const char *s)
{
    s_string(d, gc, x, y, s, (int)std::strlen(s));
}

static void double_outline(Drawable pm, int x1, int y1, int x2, int y2)
{
    s_rect(pm, xres.drawgc, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    s_rect(pm, xres.drawgc, x1 + 1, y1 + 1, x2 - x1 - 1, y2 - y1 - 1);
}

static void glyph(Window win, Pixmap pm, int x, int y)
{
    s_copy_plane(pm, win, xres.fggc, 0, 0, GLYPH, GLYPH, x, y);
}

// The interior inside the double outline, reversed when lit.
static void draw_lit(Window win, int x1, int y1, int x2, int y2, bool lit)
{
    // The source is xres.acts_pm whatever bitmap the add function drew into, and the coordinates
    // are the same on both sides. A button therefore needs its static look in acts_pm, at the
    // place it has on the window. With x1 = 10 and x2 = 60 the copy starts at 13 and is 46 wide,
    // which leaves the outline untouched.
    s_copy_plane(xres.acts_pm, win, lit ? xres.revgc : xres.fggc, x1 + 3, y1 + 3, x2 - x1 - 4,
                 y2 - y1 - 4, x1 + 3, y1 + 3);
}

static void free_pixmap(Pixmap *p)
{
    if (*p)
        XFreePixmap(xres.dpy, *p);
    *p = 0;
}

// Hooks are cleared here, so set_slider_hooks has to be called afterwards. The repeat clock is
// kept: one set before this call stays in force.
void init_widgets(void (*func)(int kind, int which))
{
    // A second call (a test fixture rebuilding the panel) starts from empty
    // tables without leaking the server's pixmaps.
    for (int i = 0; i < widgets.numm; i++)
        free_pixmap(&widgets.mbuttons[i].pix);
    for (Pixmap *p : {&widgets.cb_pm, &widgets.cbc_pm, &widgets.cbub_pm, &widgets.cbcb_pm,
                      &widgets.la_pm, &widgets.lap_pm, &widgets.ra_pm, &widgets.rap_pm})
        free_pixmap(p);
    // Zeroing must follow the freeing above, since it wipes the pixmap ids the mode buttons own.
    // The records are plain data, so all-zero bytes are a valid empty record.
    std::memset(widgets.buttons, 0, sizeof widgets.buttons);
    std::memset(widgets.mbuttons, 0, sizeof widgets.mbuttons);
    std::memset(widgets.cboxes, 0, sizeof widgets.cboxes);
    std::memset(widgets.sliders, 0, sizeof widgets.sliders);
    widgets.numb = widgets.numm = widgets.numc = widgets.nums = 0;
    widgets.cur_type = W_NONE;
    widgets.cur_num = 0;
    widgets.cur_but = -1;
    widgets.key_active = -1;
    widgets.keybuff[0] = '\0';
    widgets.key_dirty = 0;
    widgets.scan_flag = 0;
    widgets.notify_func = func;
    widgets.hooks = slider_hooks{nullptr, nullptr, nullptr};
    widgets.cb_pm = get_pixmap(box_bits, GLYPH, GLYPH);
    widgets.cbc_pm = get_pixmap(check_bits, GLYPH, GLYPH);
    widgets.cbub_pm = get_pixmap(unchecked_bits, GLYPH, GLYPH);
    widgets.cbcb_pm = get_pixmap(checked_bits, GLYPH, GLYPH);
    widgets.la_pm = get_pixmap(larr_bits, GLYPH, GLYPH);
    widgets.lap_pm = get_pixmap(liarr_bits, GLYPH, GLYPH);
    widgets.ra_pm = get_pixmap(rarr_bits, GLYPH, GLYPH);
    widgets.rap_pm = get_pixmap(riarr_bits, GLYPH, GLYPH);
}

void add_button(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label, int id)
{
    // A full table drops the widget without drawing it or telling the caller. The same holds for
    // the other add functions.
    if (widgets.numb >= WIDGET_MAX)
        return;
    button &b = widgets.buttons[widgets.numb++];
    place(b, win, x1, y1, x2, y2);
    b.id = id;
    copy_label(b.label, label);
    b.pressed = 0;
    double_outline(pm, x1, y1, x2, y2);
    int n = (int)std::strlen(b.label);
    // With x1 = 10, x2 = 70 and a label of 4 characters, the text starts at (80 - 24) / 2 = 28 and
    // ends at 52, 18 pixels from either edge.
    draw_text(pm, xres.drawgc, (x1 + x2 - CHAR_WID * n) / 2, (y1 + y2 + CHAR_HT) / 2, b.label);
}

void add_modebutton(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                    const unsigned char *bits, int pix_w, int pix_h, int value,
                    mbutton_choice chosen, char allow_off)
{
    if (widgets.numm >= WIDGET_MAX)
        return;
    mbutton &m = widgets.mbuttons[widgets.numm];
    place(m, win, x1, y1, x2, y2);
    m.value = value;
    copy_label(m.label, label);
    m.chosen = chosen;
    // The table owns this pixmap until the next init_widgets frees it.
    m.pix = get_pixmap(bits, pix_w, pix_h);
    m.pix_w = pix_w;
    m.pix_h = pix_h;
    m.armed = 0;
    m.allow_off = allow_off;
    // Counted before the drawing, because draw_modebutton turns away an index that is not below
    // numm.
    widgets.numm++;
    draw_modebutton(pm, widgets.numm - 1);
}

// An index outside a table names no widget: the calls below do nothing with
// it rather than read an empty record (a redraw before the panel exists).
static bool valid(int i, int count) { return i >= 0 && i < count; }

void draw_modebutton(Drawable pm, int i)
{
    if (!valid(i, widgets.numm))
        return;
    const mbutton &m = widgets.mbuttons[i];
    double_outline(pm, m.x1, m.y1, m.x2, m.y2);
    int n = (int)std::strlen(m.label);
    int px = m.x1 + (m.x2 - m.x1 - m.pix_w) / 2;
    if (n > 0) {
        // Picture and label are centred as one block, with 14 pixels set aside for the label. For
        // y1 = 100, y2 = 160 and a picture 32 high, py is 100 + (60 - 46) / 2 = 107, so the
        // picture ends at 139 and the label's baseline is at 156.
        int py = m.y1 + (m.y2 - m.y1 - (m.pix_h + 14)) / 2;
        s_copy_area(m.pix, pm, xres.drawgc, 0, 0, m.pix_w, m.pix_h, px, py);
        draw_text(pm, xres.drawgc, m.x1 + (m.x2 - m.x1 - CHAR_WID * n) / 2, m.y2 - 4, m.label);
    } else {
        int py = m.y1 + (m.y2 - m.y1 - m.pix_h) / 2;
        s_copy_area(m.pix, pm, xres.drawgc, 0, 0, m.pix_w, m.pix_h, px, py);
    }
}

void add_checkbox(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                  int id, const char *var)
{
    if (widgets.numc >= WIDGET_MAX)
        return;
    cbox &c = widgets.cboxes[widgets.numc++];
    place(c, win, x1, y1, x2, y2);
    c.id = id;
    copy_label(c.label, label);
    // The pointer is kept, so the flag must outlive the table entry; it is also read at once, on
    // the next line.
    c.var = var;
    // pending equal to the flag means that no change is under way; a release reports a click only
    // when the two differ.
    c.pending = *var;
    // The backing bitmap gets the cb_pm glyph whatever the flag says; update_checkbox puts the
    // real state on the window.
    s_copy_area(widgets.cb_pm, pm, xres.drawgc, 0, 0, GLYPH, GLYPH, x1, glyph_top(y1, y2));
    draw_text(pm, xres.drawgc, x1 + 20, (y1 + y2 + CHAR_HT) / 2 - 1, c.label);
}

void add_slider(Drawable pm, Window win, int x1, int y1, int x2, int y2, const char *label,
                const char *format, int id, const double *var)
{
    if (widgets.nums >= WIDGET_MAX)
        return;
    slider &s = widgets.sliders[widgets.nums++];
    place(s, win, x1, y1, x2, y2);
    s.id = id;
    copy_label(s.label, label);
    // The format must consume exactly one double, as update_slider_box passes it *var and nothing
    // else.
    copy_label(s.format, format);
    s.part = SP_NONE;
    s.shown = 0;
    s.var = var;
    int t = glyph_top(y1, y2);
    s_copy_area(widgets.la_pm, pm, xres.drawgc, 0, 0, GLYPH, GLYPH, x1, t);
    s_copy_area(widgets.ra_pm, pm, xres.drawgc, 0, 0, GLYPH, GLYPH, x1 + SLIDER_RIGHT_ARROW, t);
    // A double outline around the value box.
    int bx = x1 + SLIDER_BOX_X;
    s_rect(pm, xres.drawgc, bx, t, SLIDER_BOX_WID, SLIDER_BOX_HT);
    s_rect(pm, xres.drawgc, bx + 1, t + 1, SLIDER_BOX_WID - 2, SLIDER_BOX_HT - 2);
    draw_text(pm, xres.drawgc, x1 + SLIDER_LABEL_X, slider_label_baseline(y1, y2), s.label);
}

// Both searches cover the whole table and stop at the first match, so a value must be unique among
// all mode buttons, not just within its group. A value no button has, such as -1 for none, skips
// its half. Unlighting comes first, so equal old and new values leave the button lit.
void update_mbutton(int old_value, int new_value)
{
    for (int i = 0; i < widgets.numm; i++)
        if (widgets.mbuttons[i].value == old_value) {
            const mbutton &m = widgets.mbuttons[i];
            draw_lit(m.win, m.x1, m.y1, m.x2, m.y2, false);
            break;
        }
    for (int i = 0; i < widgets.numm; i++)
        if (widgets.mbuttons[i].value == new_value) {
            const mbutton &m = widgets.mbuttons[i];
            draw_lit(m.win, m.x1, m.y1, m.x2, m.y2, true);
            break;
        }
}

// Lit or unlit look of push button i.
void draw_button_state(int i, char lit)
{
    if (!valid(i, widgets.numb))
        return;
    // Only the look changes here; the caller keeps b.pressed in step.
    const button &b = widgets.buttons[i];
    draw_lit(b.win, b.x1, b.y1, b.x2, b.y2, lit);
}

void update_checkbox(int i, char highlighted)
{
    if (!valid(i, widgets.numc))
        return;
    const cbox &c = widgets.cboxes[i];
    Pixmap p;
    // While a press is on the box, pending holds the opposite of the flag. A flag of 0 thus has
    // pending 1 and takes cbub_pm, and a set flag has pending 0 and takes cbcb_pm.
    if (highlighted)
        p = c.pending ? widgets.cbub_pm : widgets.cbcb_pm;
    else
        p = *c.var ? widgets.cbc_pm : widgets.cb_pm;
    glyph(c.win, p, c.x1, glyph_top(c.y1, c.y2));
}

// The left or right arrow of slider i, pressed or not.
void draw_slider_arrow(int i, int part, char pressed)
{
    if (!valid(i, widgets.nums))
        return;
    const slider &s = widgets.sliders[i];
    int t = glyph_top(s.y1, s.y2);
    if (part == SP_LEFT)
        glyph(s.win, pressed ? widgets.lap_pm : widgets.la_pm, s.x1, t);
    else if (part == SP_RIGHT)
        glyph(s.win, pressed ? widgets.rap_pm : widgets.ra_pm, s.x1 + SLIDER_RIGHT_ARROW, t);
}

void update_slider_box(int i, int x1, int y1, int x2, int y2, char highlighted)
{
    (void)x2;
    if (!valid(i, widgets.nums))
        return;
    const slider &s = widgets.sliders[i];
    char text[FORMAT_BUF];
    // Until the first key of an entry key_dirty is 0, so the old value stays visible although the
    // slider is already in entry.
    if (widgets.key_active == i && widgets.key_dirty) {
        std::snprintf(text, sizeof text, "%s", widgets.keybuff);
    } else {
        std::snprintf(text, sizeof text, s.format, *s.var);
        // "%.3f" with 1234567890.5 gives 14 characters and is cut to "1234567890.5". For a shorter
        // text this byte lies behind the terminator and changes nothing.
        text[BOX_TEXT] = '\0';
    }
    int t = glyph_top(y1, y2);
    // Inside the double outline; the highlight one pixel further in.
    int bx = x1 + SLIDER_BOX_X;
    // The whole interior is cleared first, so that nothing of a longer earlier text remains beside
    // the new one.
    s_fill(s.win, xres.bggc, bx + 2, t + 2, SLIDER_BOX_WID - 3, SLIDER_BOX_HT - 3);
    if (highlighted)
        s_fill(s.win, xres.hlgc, bx + 3, t + 3, SLIDER_BOX_WID - 5, SLIDER_BOX_HT - 5);
    draw_text(s.win, highlighted ? xres.bggc : xres.fggc, bx + 2, slider_label_baseline(y1, y2),
              text);
}

void update_slider(int i)
{
    if (!valid(i, widgets.nums))
        return;
    const slider &s = widgets.sliders[i];
    // The highlight marks a slider in typed entry. A press on the box calls update_slider_box
    // directly instead, because key_active is set only at the release.
    update_slider_box(i, s.x1, s.y1, s.x2, s.y2, widgets.key_active == i);
}

void change_slider_var(int i, const double *var)
{
    // A null pointer leaves the old binding in place, since drawing reads through var without a
    // test.
    if (!valid(i, widgets.nums) || !var)
        return;
    widgets.sliders[i].var = var;
}

int slider_valno(int id)
{
    for (int i = 0; i < widgets.nums; i++)
        if (widgets.sliders[i].id == id)
            return i;
    // Passing this -1 on to update_slider or change_slider_var does nothing, as valid refuses it.
    return -1;
}

void redraw_widgets(char all)
{
    // With -1 as the old value nothing is unlit, so a button lit earlier and no longer chosen
    // keeps its look.
    if (all)
        for (int i = 0; i < widgets.numm; i++)
            if (widgets.mbuttons[i].chosen(widgets.mbuttons[i].value) == widgets.mbuttons[i].value)
                update_mbutton(-1, widgets.mbuttons[i].value);
    for (int i = 0; i < widgets.numc; i++)
        update_checkbox(i, 0);
    // A slider in typed entry keeps its highlight and typed text through this redraw.
    for (int i = 0; i < widgets.nums; i++)
        update_slider(i);
}
