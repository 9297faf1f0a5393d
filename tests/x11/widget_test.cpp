// The widget toolkit on its own, with widgets of the test's making in the
// panel window: tables, hit testing and capture, mode buttons, check boxes,
// sliders with their arrows' reports and keyboard entry, the state shown as
// the program keeps it, and the looks read back as pixels.
#include "widget_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "widget/widget.h"

using qmtest::box_shows;
using qmtest::count_pixels;
using qmtest::pixel;

namespace {

// Glyph with a single ink pixel, for widgets made only to fill tables.
const unsigned char icon[2] = {1, 0};

struct rect {
    int x1, y1, x2, y2;
};
constexpr rect BUT = {10, 10, 60, 30};
constexpr rect CBX = {10, 40, 80, 56};
constexpr rect MB0 = {10, 60, 40, 90}, MB1 = {50, 60, 80, 90}, MB2 = {90, 60, 120, 90};
constexpr rect SL0 = {4, 110, 194, 125}, SL1 = {4, 140, 194, 155};
constexpr int T0 = (SL0.y1 + SL0.y2 - 16) / 2;  // 109
constexpr int T1 = (SL1.y1 + SL1.y2 - 16) / 2;

enum { BUT_ID = 7, CBX_ID = 3, SL0_ID = 21, SL1_ID = 22, V0 = 11, V1 = 12, V2 = 13 };

// The state the widgets show, which the test's program owns and changes as
// the panel's program would when told what the user did: the flag, the two
// mode-button groups, the two sliders' values.
char flag;
int group, other;
double v0, v1;
// Whether the program applies what it hears (else the widgets must show
// the state unchanged), and whether it takes the typed texts.
bool applies, takes_text;

// Everything the widgets reported, in order, as text: "button 7",
// "check 3", "mode 11", "release 21" (a slider's arrow let go),
// "arrow 21 left 1" (part, button), "repeat 22 right 3 0.250" (part,
// button, seconds held), "commit 21 3.25" (the text).
std::vector<std::string> notes;
using texts = std::vector<std::string>;

const char *part_name(int part) { return part == SP_LEFT ? "left" : "right"; }

void record(int kind, int which)
{
    const char *what = kind == W_BUTTON     ? "button"
                       : kind == W_CHECKBOX ? "check"
                       : kind == W_MBUTTON  ? "mode"
                                            : "release";
    notes.push_back(std::string(what) + " " + std::to_string(which));
    if (!applies)
        return;
    if (kind == W_CHECKBOX && which == CBX_ID)
        flag = !flag;
    if (kind == W_MBUTTON && which == V2)
        other = other == V2 ? -1 : V2;
    else if (kind == W_MBUTTON)
        group = which;
}

// The value a slider shows after the program handled an arrow or a tick:
// the program's, whatever the widget would have made of it.
const double SET_BY_PROGRAM = 7.25;

void on_arrow(int id, int part, int button)
{
    notes.push_back("arrow " + std::to_string(id) + " " + part_name(part) + " " +
                    std::to_string(button));
    if (applies)
        (id == SL0_ID ? v0 : v1) = SET_BY_PROGRAM;
}

void on_repeat(int id, int part, int button, double held)
{
    char line[64];
    std::snprintf(line, sizeof line, "repeat %d %s %d %.3f", id, part_name(part), button, held);
    notes.push_back(line);
}

bool on_commit(int id, const char *text)
{
    notes.push_back("commit " + std::to_string(id) + " " + text);
    return takes_text;
}

int group_choice(int) { return group; }
int other_choice(int) { return other; }

class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        notes.clear();
        flag = 0;
        group = V0, other = -1;
        v0 = 5, v1 = 1;
        applies = true;
        takes_text = true;
        XFillRectangle(xres.dpy, xres.acts_pm, xres.erasegc, 0, 0, ACTS_WID, ACTS_HT);
        XFillRectangle(xres.dpy, xres.acts_win, xres.bggc, 0, 0, ACTS_WID, ACTS_HT);
        init_widgets(record);
        set_slider_hooks({on_arrow, on_repeat, on_commit});
        add_button(xres.acts_pm, xres.acts_win, BUT.x1, BUT.y1, BUT.x2, BUT.y2, "Push", BUT_ID);
        add_checkbox(xres.acts_pm, xres.acts_win, CBX.x1, CBX.y1, CBX.x2, CBX.y2, "Flag", CBX_ID,
                     &flag);
        add_modebutton(xres.acts_pm, xres.acts_win, MB0.x1, MB0.y1, MB0.x2, MB0.y2, "", icon, 2, 1,
                       V0, group_choice, 0);
        add_modebutton(xres.acts_pm, xres.acts_win, MB1.x1, MB1.y1, MB1.x2, MB1.y2, "", icon, 2, 1,
                       V1, group_choice, 0);
        add_modebutton(xres.acts_pm, xres.acts_win, MB2.x1, MB2.y1, MB2.x2, MB2.y2, "", icon, 2, 1,
                       V2, other_choice, 1);
        add_slider(xres.acts_pm, xres.acts_win, SL0.x1, SL0.y1, SL0.x2, SL0.y2, "Zero", "%10.2lf",
                   SL0_ID, &v0);
        add_slider(xres.acts_pm, xres.acts_win, SL1.x1, SL1.y1, SL1.x2, SL1.y2, "One", "%10.2lf",
                   SL1_ID, &v1);
        XCopyPlane(xres.dpy, xres.acts_pm, xres.acts_win, xres.fggc, 0, 0, ACTS_WID, ACTS_HT, 0, 0,
                   1);
        redraw_widgets(1);
    }

    static int press(int x, int y, int b = 1, Window w = xres.acts_win)
    {
        return check_widgets(w, x, y, b, CW_PRESS);
    }
    static int release(int x, int y, int b = 1, Window w = xres.acts_win)
    {
        return check_widgets(w, x, y, b, CW_RELEASE);
    }
    static void move(int x, int y, Window w = xres.acts_win)
    {
        check_widgets(w, x, y, 0, CW_MOTION);
    }
    static void tick() { check_widgets(xres.acts_win, 0, 0, 0, CW_REPEAT); }
    static void type(const char *s)
    {
        for (; *s; s++)
            key_widgets((unsigned char)*s, xres.acts_win);
    }
    // Keyboard entry on slider 0, begun as a user does: a click on its box.
    static void begin_entry(int y = T0 + 7)
    {
        ASSERT_EQ(press(60, y), 1);
        ASSERT_EQ(release(60, y), 1);
    }
};

// ---- tables ---------------------------------------------------------------

TEST_F(Widgets, EachTableRefusesItsSixteenthAdd)
{
    init_widgets(record);
    char f = 0;
    double d = 0;
    for (int i = 0; i < WIDGET_SLOTS; i++) {
        add_button(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "b", 100 + i);
        add_checkbox(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "c", 100 + i, &f);
        add_modebutton(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "", icon, 2, 1, 100 + i,
                       group_choice, 0);
        add_slider(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "s", "%f", 100 + i, &d);
    }
    EXPECT_EQ(widgets.numb, WIDGET_MAX);
    EXPECT_EQ(widgets.numc, WIDGET_MAX);
    EXPECT_EQ(widgets.numm, WIDGET_MAX);
    EXPECT_EQ(widgets.nums, WIDGET_MAX);
    EXPECT_EQ(widgets.buttons[WIDGET_MAX].id, 0);
    EXPECT_EQ(widgets.cboxes[WIDGET_MAX].id, 0);
    EXPECT_EQ(widgets.mbuttons[WIDGET_MAX].value, 0);
    EXPECT_EQ(widgets.mbuttons[WIDGET_MAX].pix, 0u);
    EXPECT_EQ(widgets.sliders[WIDGET_MAX].id, 0);
    EXPECT_EQ(slider_valno(100 + WIDGET_MAX), -1);
    EXPECT_EQ(slider_valno(100 + WIDGET_MAX - 1), WIDGET_MAX - 1);
}

TEST_F(Widgets, RecordsStartAsAddedWithLongTextsCut)
{
    std::string long_label(40, 'x');
    add_slider(xres.acts_pm, xres.acts_win, 0, 300, 100, 315, long_label.c_str(),
               long_label.c_str(), 99, &v0);
    const slider &s = widgets.sliders[widgets.nums - 1];
    EXPECT_EQ(std::string(s.label), std::string(31, 'x'));
    EXPECT_EQ(std::string(s.format), std::string(31, 'x'));
    EXPECT_EQ(s.part, SP_NONE);
    EXPECT_EQ(s.shown, 0);
    EXPECT_EQ(s.var, &v0);
    flag = 1;
    add_checkbox(xres.acts_pm, xres.acts_win, 0, 320, 10, 336, long_label.c_str(), 98, &flag);
    EXPECT_EQ(widgets.cboxes[widgets.numc - 1].pending, 1);
    EXPECT_EQ(std::string(widgets.cboxes[widgets.numc - 1].label).size(), 31u);
    EXPECT_EQ(widgets.cur_but, -1);
    EXPECT_EQ(widgets.key_active, -1);
}

TEST_F(Widgets, SliderLookupAndRebinding)
{
    EXPECT_EQ(slider_valno(SL1_ID), 1);
    EXPECT_EQ(slider_valno(12345), -1);

    // A slider bound to another value shows it as it is at the next update,
    // past any range: the range is the program's.
    double w = 50;
    change_slider_var(1, &w);
    EXPECT_EQ(widgets.sliders[1].var, &w);
    EXPECT_TRUE(box_shows(1, "      1.00"));  // nothing happens until the update
    update_slider(1);
    EXPECT_TRUE(box_shows(1, "     50.00"));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(v1, 1);
    change_slider_var(1, nullptr);  // no value: the binding stays
    EXPECT_EQ(widgets.sliders[1].var, &w);
}

// The widgets show the program's state and change none of it: told of a
// click the program ignores, every widget shows the state unchanged.
TEST_F(Widgets, TheWidgetsChangeNoStateOfTheirOwn)
{
    auto lit = [](const rect &r) {
        return pixel(xres.acts_win, r.x1 + 4, r.y1 + 4) == xres.hcolor;
    };
    const int t = (CBX.y1 + CBX.y2 - 16) / 2;
    auto cross = [&] { return pixel(xres.acts_win, CBX.x1 + 7, t + 7); };
    applies = false;
    takes_text = true;
    press(12, 48);
    release(12, 48);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(cross(), xres.bcolor);
    press(65, 75);
    release(65, 75);
    EXPECT_EQ(group, V0);
    press(105, 75);
    release(105, 75);
    EXPECT_EQ(other, -1);
    redraw_widgets(1);
    EXPECT_TRUE(lit(MB0));
    EXPECT_FALSE(lit(MB2));
    press(110, T0 + 8);
    release(110, T0 + 8);
    begin_entry();
    type("3");
    key_widgets(KW_ENTER, xres.acts_win);
    EXPECT_EQ(v0, 5);
    EXPECT_TRUE(box_shows(0, "      5.00"));
    EXPECT_EQ(notes, (texts{"check 3", "mode 12", "mode 13", "arrow 21 right 1", "release 21",
                            "commit 21 3"}));
    // The program's state shows whatever it is.
    flag = 1;
    other = V2;
    v0 = -12345.5;
    redraw_widgets(1);
    EXPECT_EQ(cross(), xres.fcolor);
    EXPECT_TRUE(lit(MB2));
    EXPECT_TRUE(box_shows(0, " -12345.50"));
}

TEST_F(Widgets, StaticLooksGoIntoTheBackingBitmap)
{
    auto ink = [](int x, int y) { return pixel(xres.acts_pm, x, y) == 1; };
    // Button: two outlines, paper inside them.
    EXPECT_TRUE(ink(BUT.x1, BUT.y1 + 5));
    EXPECT_TRUE(ink(BUT.x1 + 1, BUT.y1 + 5));
    EXPECT_FALSE(ink(BUT.x1 + 2, BUT.y1 + 5));
    EXPECT_TRUE(ink(BUT.x2, BUT.y2));  // width x2 - x1 + 1 reaches x2 + 1
    EXPECT_TRUE(ink(BUT.x2 + 1, BUT.y2 + 1));
    EXPECT_FALSE(ink(BUT.x2 + 2, BUT.y2));
    // Label centred on 6 pixels a character: "Push" spans 23..46.
    EXPECT_EQ(count_pixels(xres.acts_pm, BUT.x1 + 2, BUT.y1 + 2, 23 - BUT.x1 - 2, 17, 1), 0);
    EXPECT_GT(count_pixels(xres.acts_pm, 23, BUT.y1 + 2, 24, 17, 1), 20);
    // Slider: left arrow at x1, box outlines from x1 + 18, right arrow at x1 + 100.
    EXPECT_TRUE(ink(SL0.x1 + 18, T0 + 7));
    EXPECT_TRUE(ink(SL0.x1 + 19, T0 + 7));
    EXPECT_TRUE(ink(SL0.x1 + 96, T0 + 7));
    EXPECT_TRUE(ink(SL0.x1 + 18 + 78, T0 + 14));
    EXPECT_GT(count_pixels(xres.acts_pm, SL0.x1, T0, 16, 16, 1), 40);
    EXPECT_GT(count_pixels(xres.acts_pm, SL0.x1 + 100, T0, 16, 16, 1), 40);
    EXPECT_EQ(count_pixels(xres.acts_pm, SL0.x1 + 116, T0, 4, 16, 1), 0);
    EXPECT_GT(count_pixels(xres.acts_pm, SL0.x1 + 120, T0, 24, 16, 1), 20);  // "Zero"
    // Check box: always drawn empty, label from x1 + 20.
    const int t = (CBX.y1 + CBX.y2 - 16) / 2;
    EXPECT_TRUE(ink(CBX.x1 + 1, t + 7));
    EXPECT_FALSE(ink(CBX.x1 + 7, t + 7));
    EXPECT_GT(count_pixels(xres.acts_pm, CBX.x1 + 20, CBX.y1, 24, 16, 1), 20);
}

TEST_F(Widgets, IndexesOutsideTheTablesDrawAndChangeNothing)
{
    init_widgets(record);  // empty tables, as before the panel is built
    XFillRectangle(xres.dpy, xres.acts_win, xres.bggc, 0, 0, ACTS_WID, ACTS_HT);
    double w = 99;
    update_slider(0);
    update_slider(-1);
    update_slider_box(3, 0, 0, 100, 16, 1);
    change_slider_var(0, &w);
    update_checkbox(0, 1);
    draw_modebutton(xres.acts_pm, 0);
    EXPECT_EQ(widgets.sliders[0].var, nullptr);
    EXPECT_EQ(w, 99);
    EXPECT_EQ(count_pixels(xres.acts_win, 0, 0, ACTS_WID, 40, xres.bcolor), ACTS_WID * 40);
}

// ---- hit testing and capture ----------------------------------------------

TEST_F(Widgets, PressesHitOnlyStrictlyInsideTheirWidget)
{
    struct probe {
        int x, y;
        Window win;  // 0: the panel
        int taken, kind, index;
    } probes[] = {
        // push button (10,10)-(60,30)
        {11, 11, 0, 1, W_BUTTON, 0},
        {59, 29, 0, 1, W_BUTTON, 0},
        {10, 20, 0, 0, W_NONE, 0},
        {60, 20, 0, 0, W_NONE, 0},
        {30, 10, 0, 0, W_NONE, 0},
        {30, 30, 0, 0, W_NONE, 0},
        // check box (10,40)-(80,56)
        {11, 41, 0, 1, W_CHECKBOX, 0},
        {79, 55, 0, 1, W_CHECKBOX, 0},
        {10, 48, 0, 0, W_NONE, 0},
        {80, 48, 0, 0, W_NONE, 0},
        {40, 56, 0, 0, W_NONE, 0},
        // mode button 1 (50,60)-(80,90), not chosen
        {51, 61, 0, 1, W_MBUTTON, 1},
        {79, 89, 0, 1, W_MBUTTON, 1},
        {50, 75, 0, 0, W_NONE, 0},
        {65, 90, 0, 0, W_NONE, 0},
        // slider 0: row x > 4, 109 < y < 125, no right bound
        {5, 117, 0, 1, W_SLIDER, 0},
        {199, 117, 0, 1, W_SLIDER, 0},
        {4, 117, 0, 0, W_NONE, 0},
        {60, T0, 0, 0, W_NONE, 0},
        {60, T0 + 1, 0, 1, W_SLIDER, 0},
        {60, T0 + 15, 0, 1, W_SLIDER, 0},
        {60, T0 + 16, 0, 0, W_NONE, 0},
        // the right place in the wrong window
        {30, 20, 1, 0, W_NONE, 0},
        {60, 117, 1, 0, W_NONE, 0},
    };
    for (const probe &p : probes) {
        SCOPED_TRACE(testing::Message() << "press at " << p.x << "," << p.y);
        Window w = p.win ? xres.draw_win : xres.acts_win;
        EXPECT_EQ(press(p.x, p.y, 1, w), p.taken);
        EXPECT_EQ(widgets.cur_type, p.kind);
        EXPECT_EQ(widgets.cur_num, p.index);
        EXPECT_EQ(widgets.cur_but, p.taken ? 1 : -1);
        EXPECT_EQ(release(p.x, p.y, 1, w), p.taken);
        EXPECT_EQ(widgets.cur_but, -1);
        if (p.kind == W_SLIDER)  // a click on the box begins keyboard entry
            key_widgets(KW_CANCEL, xres.acts_win);
        group = V0;
    }
}

TEST_F(Widgets, SliderRowPartsFollowTheGlyphs)
{
    struct part_probe {
        int x, part, shown;
        const char *reported;  // at the press, or null
    } probes[] = {
        {5, SP_LEFT, 1, "arrow 21 left 1"},
        {19, SP_LEFT, 1, "arrow 21 left 1"},
        {20, SP_NONE, 0, nullptr},
        {22, SP_NONE, 0, nullptr},
        {23, SP_BOX, 1, nullptr},
        {99, SP_BOX, 1, nullptr},
        {100, SP_NONE, 0, nullptr},
        {104, SP_NONE, 0, nullptr},
        {105, SP_RIGHT, 1, "arrow 21 right 1"},
        {119, SP_RIGHT, 1, "arrow 21 right 1"},
        {120, SP_NONE, 0, nullptr},
        {160, SP_NONE, 0, nullptr},
    };
    for (const part_probe &p : probes) {
        SCOPED_TRACE(testing::Message() << "press at x " << p.x);
        notes.clear();
        ASSERT_EQ(press(p.x, T0 + 8), 1);
        EXPECT_EQ(widgets.sliders[0].part, p.part);
        EXPECT_EQ(widgets.sliders[0].shown, p.shown);
        EXPECT_EQ(notes, p.reported ? texts{p.reported} : texts{});
        release(p.x, T0 + 8);
        key_widgets(KW_CANCEL, xres.acts_win);
    }
}

TEST_F(Widgets, PressOutsideTheSliderPartsIsTakenButInert)
{
    // An earlier click on the box must not make a click on the label type.
    begin_entry();
    key_widgets(KW_CANCEL, xres.acts_win);
    notes.clear();
    ASSERT_EQ(press(150, T0 + 8), 1);
    EXPECT_EQ(widgets.cur_type, W_SLIDER);
    move(60, T0 + 8);
    EXPECT_EQ(widgets.sliders[0].shown, 0);
    EXPECT_EQ(release(60, T0 + 8), 1);
    EXPECT_EQ(widgets.key_active, -1);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(v0, 5);
}

TEST_F(Widgets, CaptureIgnoresOtherPressesAndOtherButtonsReleases)
{
    ASSERT_EQ(press(30, 20, 1), 1);
    // Another press anywhere, even on a widget, is not taken.
    EXPECT_EQ(press(30, 48, 2), 0);
    EXPECT_EQ(press(30, 48, 1), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(widgets.cboxes[0].pending, 0);
    // A release of another mouse button is not taken and keeps the capture.
    EXPECT_EQ(release(30, 20, 3), 0);
    EXPECT_EQ(widgets.cur_type, W_BUTTON);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(release(30, 20, 1), 1);
    EXPECT_EQ(notes, texts{"button 7"});
    EXPECT_EQ(widgets.cur_type, W_NONE);
    // A release without any capture is not taken either.
    EXPECT_EQ(release(30, 20, 1), 0);
}

// ---- push buttons and check boxes ------------------------------------------

TEST_F(Widgets, ButtonNotifiesOnlyWhenReleasedInside)
{
    // Pressed, dragged out: unlit and silent.
    press(30, 20, 2);
    EXPECT_EQ(widgets.buttons[0].pressed, 1);
    EXPECT_EQ(pixel(xres.acts_win, 20, 14), xres.hcolor);
    move(30, 40);
    EXPECT_EQ(widgets.buttons[0].pressed, 0);
    EXPECT_EQ(pixel(xres.acts_win, 20, 14), xres.bcolor);
    release(30, 40, 2);
    EXPECT_TRUE(notes.empty());
    // Dragged out and back in: notifies.
    press(30, 20, 2);
    move(100, 20);
    move(30, 21);
    EXPECT_EQ(widgets.buttons[0].pressed, 1);
    release(30, 21, 2);
    EXPECT_EQ(notes, texts{"button 7"});
    EXPECT_EQ(widgets.buttons[0].pressed, 0);
    EXPECT_EQ(pixel(xres.acts_win, 20, 14), xres.bcolor);
}

TEST_F(Widgets, CheckBoxFlipsOnReleaseInside)
{
    press(12, 48);
    EXPECT_EQ(widgets.cboxes[0].pending, 1);
    EXPECT_EQ(flag, 0);
    move(200, 48, xres.draw_win);  // another window is outside
    EXPECT_EQ(widgets.cboxes[0].pending, 0);
    release(200, 48);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(notes.empty());

    press(12, 48);
    move(100, 100);
    move(12, 47);
    EXPECT_EQ(widgets.cboxes[0].pending, 1);
    release(12, 47);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(widgets.cboxes[0].pending, 1);
    EXPECT_EQ(notes, texts{"check 3"});

    press(12, 48);
    release(12, 48);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(Widgets, CheckBoxPicturesShowStateAndHeldPress)
{
    const int x = CBX.x1, t = (CBX.y1 + CBX.y2 - 16) / 2;
    auto cross = [&] { return pixel(xres.acts_win, x + 7, t + 7); };  // on a diagonal
    auto heavy = [&] { return pixel(xres.acts_win, x + 2, t + 7); };  // second outline pixel
    auto outline = [&] { return pixel(xres.acts_win, x + 1, t + 7); };
    EXPECT_EQ(outline(), xres.fcolor);
    EXPECT_EQ(cross(), xres.bcolor);
    EXPECT_EQ(heavy(), xres.bcolor);
    press(12, 48);  // held: still off, heavy outline
    EXPECT_EQ(cross(), xres.bcolor);
    EXPECT_EQ(heavy(), xres.fcolor);
    release(12, 48);
    EXPECT_EQ(cross(), xres.fcolor);
    EXPECT_EQ(heavy(), xres.bcolor);
    press(12, 48);  // held: still on, heavy outline with the cross
    EXPECT_EQ(cross(), xres.fcolor);
    EXPECT_EQ(heavy(), xres.fcolor);
    release(12, 48);
    EXPECT_EQ(cross(), xres.bcolor);
    flag = 1;
    redraw_widgets(0);
    EXPECT_EQ(cross(), xres.fcolor);
}

// ---- mode buttons -----------------------------------------------------------

TEST_F(Widgets, ChosenButtonWithoutAllowOffIsIgnored)
{
    EXPECT_EQ(press(25, 75), 0);
    EXPECT_EQ(widgets.cur_but, -1);
    EXPECT_EQ(widgets.mbuttons[0].armed, 0);
    EXPECT_EQ(release(25, 75), 0);
    EXPECT_EQ(group, V0);
    EXPECT_TRUE(notes.empty());
}

TEST_F(Widgets, ModeButtonChoosesAtReleaseAndDrawsTheChoice)
{
    auto lit = [](const rect &r) {
        return pixel(xres.acts_win, r.x1 + 4, r.y1 + 4) == xres.hcolor;
    };
    EXPECT_TRUE(lit(MB0));
    EXPECT_FALSE(lit(MB1));
    ASSERT_EQ(press(65, 75), 1);
    EXPECT_EQ(group, V0);  // tentative only
    EXPECT_EQ(widgets.mbuttons[1].armed, 1);
    EXPECT_FALSE(lit(MB0));
    EXPECT_TRUE(lit(MB1));
    // Out: the real choice is shown again; back in: tentative again.
    move(65, 100);
    EXPECT_EQ(widgets.mbuttons[1].armed, 0);
    EXPECT_TRUE(lit(MB0));
    EXPECT_FALSE(lit(MB1));
    move(65, 76);
    EXPECT_EQ(widgets.mbuttons[1].armed, 1);
    EXPECT_TRUE(lit(MB1));
    release(65, 76);
    EXPECT_EQ(group, V1);
    EXPECT_EQ(widgets.mbuttons[1].armed, 0);
    EXPECT_EQ(notes, texts{"mode 12"});
    EXPECT_FALSE(lit(MB0));
    EXPECT_TRUE(lit(MB1));

    // Released outside: nothing changes.
    press(25, 75);
    move(25, 120);
    release(25, 120);
    EXPECT_EQ(group, V1);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_TRUE(lit(MB1));
    EXPECT_FALSE(lit(MB0));
}

TEST_F(Widgets, AllowOffButtonSwitchesItsGroupOnAndOff)
{
    auto lit = [] { return pixel(xres.acts_win, MB2.x1 + 4, MB2.y1 + 4) == xres.hcolor; };
    press(105, 75, 3);
    release(105, 75, 3);
    EXPECT_EQ(other, V2);
    EXPECT_TRUE(lit());
    ASSERT_EQ(press(105, 75), 1);  // the chosen one: tentatively off
    EXPECT_FALSE(lit());
    release(105, 75);
    EXPECT_EQ(other, -1);
    EXPECT_FALSE(lit());
    EXPECT_EQ(notes, (texts{"mode 13", "mode 13"}));
    EXPECT_EQ(group, V0);
}

// ---- sliders: pointer -------------------------------------------------------

TEST_F(Widgets, ButtonOneReportsThePressThenTheReleaseAnywhere)
{
    const int left = T0 + 8;
    ASSERT_EQ(press(10, left), 1);
    EXPECT_EQ(notes, texts{"arrow 21 left 1"});
    EXPECT_EQ(widgets.scan_flag, 0);
    // The box shows what the program made of the press.
    EXPECT_TRUE(box_shows(0, "      7.25"));
    tick();  // no repeat with button 1
    EXPECT_EQ(notes.size(), 1u);
    move(300, 400);
    EXPECT_EQ(widgets.sliders[0].shown, 0);
    release(300, 400);
    EXPECT_EQ(notes, (texts{"arrow 21 left 1", "release 21"}));

    notes.clear();
    press(110, left);
    release(110, left);
    EXPECT_EQ(notes, (texts{"arrow 21 right 1", "release 21"}));
}

TEST_F(Widgets, ButtonsTwoAndThreeRepeatWhileThePointerIsOnTheArrow)
{
    struct {
        int button, x;
        const char *part;
    } cases[] = {
        {2, 110, "right"},
        {3, 110, "right"},
        {2, 10, "left"},
        {3, 10, "left"},
    };
    set_repeat_clock([] { return 0.0; });
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " at x " << c.x);
        notes.clear();
        const int y = T1 + 8;
        std::string arrow = std::string("22 ") + c.part + " " + std::to_string(c.button);
        std::string tick_note = "repeat " + arrow + " 0.000";
        ASSERT_EQ(press(c.x, y, c.button), 1);
        EXPECT_EQ(notes, texts{"arrow " + arrow});
        EXPECT_EQ(widgets.scan_flag, 1);
        tick();
        tick();
        EXPECT_EQ(notes, (texts{"arrow " + arrow, tick_note, tick_note}));
        // Off the arrow the repeat stops; back on it resumes.
        move(c.x, y + 9);
        EXPECT_EQ(widgets.scan_flag, 0);
        tick();
        EXPECT_EQ(notes.size(), 3u);
        move(c.x + 1, y);
        EXPECT_EQ(widgets.scan_flag, 1);
        tick();
        EXPECT_EQ(notes.size(), 4u);
        release(c.x + 1, y, c.button);
        EXPECT_EQ(widgets.scan_flag, 0);
        tick();
        EXPECT_EQ(notes, (texts{"arrow " + arrow, tick_note, tick_note, tick_note, "release 22"}));
    }
    set_repeat_clock(nullptr);
}

// The clock a held arrow's repeat reads, driven by the test.
double now;
double test_clock() { return now; }

// Each tick tells how long the arrow has been held (the program speeds the
// repeat up by it), from the press that began the repeat.
TEST_F(Widgets, EachTickTellsHowLongTheArrowHasBeenHeld)
{
    set_repeat_clock(test_clock);
    now = 100;
    ASSERT_EQ(press(110, T1 + 8, 3), 1);
    for (double t : {100.0, 101.5, 102.0, 107.25}) {
        now = t;
        tick();
    }
    release(110, T1 + 8, 3);
    // Released and pressed again, the time starts over.
    now = 200;
    press(10, T1 + 8, 2);
    now = 200.5;
    tick();
    release(10, T1 + 8, 2);
    set_repeat_clock(nullptr);
    EXPECT_EQ(notes,
              (texts{"arrow 22 right 3", "repeat 22 right 3 0.000", "repeat 22 right 3 1.500",
                     "repeat 22 right 3 2.000", "repeat 22 right 3 7.250", "release 22",
                     "arrow 22 left 2", "repeat 22 left 2 0.500", "release 22"}));
}

TEST_F(Widgets, PressedArrowIsDrawnInvertedWhileThePointerIsOnIt)
{
    // Pixel (3, 3) of the right arrow is paper beside the triangle in the
    // normal picture and ink in the inverted one.
    auto inside = [] { return pixel(xres.acts_win, SL0.x1 + 100 + 3, T0 + 3); };
    EXPECT_EQ(inside(), xres.bcolor);
    press(110, T0 + 8, 2);
    EXPECT_EQ(inside(), xres.fcolor);
    move(110, T0 + 20);
    EXPECT_EQ(inside(), xres.bcolor);
    move(110, T0 + 8);
    EXPECT_EQ(inside(), xres.fcolor);
    release(110, T0 + 8, 2);
    EXPECT_EQ(inside(), xres.bcolor);
}

TEST_F(Widgets, NumberBoxHighlightFollowsThePointer)
{
    auto hl = [] { return count_pixels(xres.acts_win, SL0.x1 + 21, T0 + 3, 73, 9, xres.hcolor); };
    EXPECT_EQ(hl(), 0);
    press(60, T0 + 8);
    EXPECT_GT(hl(), 300);
    move(60, T0 + 14);  // below the box proper, still in the press row
    EXPECT_EQ(widgets.sliders[0].shown, 0);
    EXPECT_EQ(hl(), 0);
    move(60, T0 + 13);
    EXPECT_EQ(widgets.sliders[0].shown, 1);
    move(60, T0 + 14);
    release(60, T0 + 14);  // released off the box: no keyboard entry
    EXPECT_EQ(widgets.key_active, -1);
    EXPECT_EQ(hl(), 0);
    begin_entry();
    EXPECT_EQ(widgets.key_active, 0);
    EXPECT_EQ(widgets.key_dirty, 0);
    EXPECT_GT(hl(), 300);
    EXPECT_TRUE(box_shows(0, "      5.00", true));
    EXPECT_TRUE(notes.empty());
}

// ---- sliders: keyboard entry --------------------------------------------------

TEST_F(Widgets, KeysGoOnlyToTheSliderInEntryInItsWindow)
{
    EXPECT_EQ(key_widgets('1', xres.acts_win), 0);
    begin_entry();
    EXPECT_EQ(key_widgets('1', xres.draw_win), 0);
    EXPECT_EQ(widgets.key_dirty, 0);
    EXPECT_EQ(key_widgets('1', xres.acts_win), 1);
    EXPECT_EQ(std::string(widgets.keybuff), "1");
}

TEST_F(Widgets, TypedTextIsReportedAtReturnOrDroppedAtEscape)
{
    struct {
        const char *typed;  // as keys: characters that are no part of a number are not taken
        int last_key;
        const char *reported;  // the text the program heard, or null
    } cases[] = {
        {"3.25", KW_ENTER, "3.25"},   {"7", KW_CANCEL, nullptr}, {"", KW_ENTER, ""},
        {"abc", KW_ENTER, ""},        {"2,5", KW_ENTER, "2,5"},  {"2.5xyz", KW_ENTER, "2.5"},
        {"1e999", KW_ENTER, "1e999"}, {"-inf", KW_ENTER, "-"},   {"1.2.3", KW_ENTER, "1.2.3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        notes.clear();
        begin_entry();
        type(c.typed);
        EXPECT_EQ(key_widgets(c.last_key, xres.acts_win), 1);
        EXPECT_EQ(widgets.key_active, -1);
        EXPECT_EQ(notes, c.reported ? texts{std::string("commit 21 ") + c.reported} : texts{});
        EXPECT_EQ(v0, 5);  // the widget stores nothing
        EXPECT_TRUE(box_shows(0, "      5.00"));
    }
}

// A text the program refuses stays in the open entry for a correction,
// which the next Return reports.
TEST_F(Widgets, ARefusedTextStaysForACorrection)
{
    takes_text = false;
    begin_entry();
    type("1..2");
    EXPECT_EQ(key_widgets(KW_ENTER, xres.acts_win), 1);
    EXPECT_EQ(widgets.key_active, 0);
    EXPECT_TRUE(box_shows(0, "1..2", true));
    for (size_t n = std::strlen(widgets.keybuff); n > 0; n--)
        key_widgets(KW_ERASE, xres.acts_win);
    type("4");
    takes_text = true;
    key_widgets(KW_ENTER, xres.acts_win);
    EXPECT_EQ(widgets.key_active, -1);
    EXPECT_EQ(notes, (texts{"commit 21 1..2", "commit 21 4"}));
    EXPECT_TRUE(box_shows(0, "      5.00"));
}

// Arrows and other keys without a character, and letters, leave the entry
// as it was: the box keeps what it showed.
TEST_F(Widgets, KeysThatAreNoPartOfANumberChangeNothing)
{
    begin_entry();
    for (int key : {0, int('x'), int(' '), int('/'), int('F')})
        EXPECT_EQ(key_widgets(key, xres.acts_win), 1) << key;
    EXPECT_EQ(widgets.key_dirty, 0);
    EXPECT_TRUE(box_shows(0, "      5.00", true));
    type("1a2");
    key_widgets(0, xres.acts_win);
    EXPECT_EQ(std::string(widgets.keybuff), "12");
    EXPECT_TRUE(box_shows(0, "12", true));
    key_widgets(KW_ENTER, xres.acts_win);
    EXPECT_EQ(notes, texts{"commit 21 12"});
}

TEST_F(Widgets, TypingKeepsElevenCharactersAndErases)
{
    begin_entry();
    key_widgets(KW_ERASE, xres.acts_win);  // erasing nothing does nothing
    EXPECT_EQ(std::string(widgets.keybuff), "");
    EXPECT_EQ(widgets.key_dirty, 1);
    type("123456789012");
    EXPECT_EQ(std::string(widgets.keybuff), "12345678901");
    // The box shows the typed text whole, highlighted.
    EXPECT_TRUE(box_shows(0, "12345678901", true));
    key_widgets(KW_ERASE, xres.acts_win);
    key_widgets(KW_ERASE, xres.acts_win);
    EXPECT_EQ(std::string(widgets.keybuff), "123456789");
    key_widgets(0, xres.acts_win);  // a key without a character
    EXPECT_EQ(std::string(widgets.keybuff), "123456789");
    EXPECT_EQ(key_widgets(KW_CANCEL, xres.acts_win), 1);
    EXPECT_EQ(v0, 5);
    EXPECT_TRUE(box_shows(0, "      5.00"));
    EXPECT_EQ(count_pixels(xres.acts_win, SL0.x1 + 21, T0 + 3, 73, 9, xres.hcolor), 0);
}

TEST_F(Widgets, PressesThatCommitAnEntryAndPressesThatDoNot)
{
    // An arrow of another slider leaves the entry running.
    begin_entry();
    type("8");
    press(110, T1 + 8);
    release(110, T1 + 8);
    EXPECT_EQ(widgets.key_active, 0);
    EXPECT_EQ(notes, (texts{"arrow 22 right 1", "release 22"}));
    // So does a push button.
    press(30, 20);
    release(30, 20);
    EXPECT_EQ(widgets.key_active, 0);
    // The other slider's box commits it (and starts an entry there).
    notes.clear();
    press(60, T1 + 8);
    EXPECT_EQ(widgets.key_active, -1);
    EXPECT_EQ(notes, texts{"commit 21 8"});
    release(60, T1 + 8);
    EXPECT_EQ(widgets.key_active, 1);
    key_widgets(KW_CANCEL, xres.acts_win);
    // An arrow of the same slider commits first, then steps.
    begin_entry();
    type("3");
    notes.clear();
    press(110, T0 + 8);
    release(110, T0 + 8);
    EXPECT_EQ(notes, (texts{"commit 21 3", "arrow 21 right 1", "release 21"}));
    EXPECT_EQ(widgets.key_active, -1);
}

// A press that commits an entry the program refuses ends the entry (the
// program has said why): the press goes on to do what it does.
TEST_F(Widgets, APressCommittingARefusedTextEndsTheEntry)
{
    struct {
        const char *what;
        int x, y;
        const char *then;  // what the press itself reports, or null
        int entry_after_release;
    } cases[] = {
        {"its own arrow", 110, T0 + 8, "arrow 21 right 1", -1},
        {"another box", 60, T1 + 8, nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        notes.clear();
        v0 = 5;
        update_slider(0);
        takes_text = false;
        begin_entry();
        type("1..2");
        press(c.x, c.y);
        EXPECT_NE(widgets.key_active, 0);
        texts want = {"commit 21 1..2"};
        if (c.then)
            want.push_back(c.then);
        EXPECT_EQ(notes, want);
        takes_text = true;
        release(c.x, c.y);
        EXPECT_EQ(widgets.key_active, c.entry_after_release);
        EXPECT_TRUE(box_shows(0, c.then ? "      7.25" : "      5.00"));
        key_widgets(KW_CANCEL, xres.acts_win);
    }
}

// ---- what the box shows ---------------------------------------------------------

// The box shows the value as it is, whatever it is: keeping it within a
// range is the program's.
TEST_F(Widgets, TheBoxShowsTheValueAsItIs)
{
    struct {
        double value;
        const char *shown;
    } cases[] = {
        {-1, "     -1.00"}, {11, "     11.00"}, {-0.0, "     -0.00"}, {1e7, "10000000.00"}};
    for (const auto &c : cases) {
        v0 = c.value;
        update_slider(0);
        EXPECT_TRUE(box_shows(0, c.shown)) << c.value;
        EXPECT_EQ(std::signbit(v0), std::signbit(c.value));
        EXPECT_EQ(v0, c.value);
    }
}

TEST_F(Widgets, BoxShowsTheFirstTwelveCharactersOfTheFormat)
{
    std::snprintf(widgets.sliders[0].format, LABEL_SIZE, "%s", "%20.3lf");
    v0 = 1.5;
    update_slider(0);
    EXPECT_TRUE(box_shows(0, "            "));
    std::snprintf(widgets.sliders[0].format, LABEL_SIZE, "%s", "%015.3lf");
    update_slider(0);
    EXPECT_TRUE(box_shows(0, "00000000001."));
}

}  // namespace
