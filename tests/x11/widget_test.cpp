// The widget toolkit on its own, with widgets of the test's making in the
// panel window: tables, hit testing and capture, mode buttons, check boxes,
// sliders with their stepping, keyboard entry and clamping, and the looks
// read back as pixels.
#include "widget_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/typed_value.h"
#include "widget/widget.h"

using qmtest::box_shows;
using qmtest::count_pixels;
using qmtest::pixel;

namespace {

std::vector<std::pair<int, int>> notes;
void record(int kind, int which) { notes.emplace_back(kind, which); }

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

class Widgets : public ::testing::Test {
protected:
    char flag = 0;
    int group = V0, other = -1;
    double v0 = 5, v1 = 1;

    void SetUp() override
    {
        notes.clear();
        XFillRectangle(xres.dpy, xres.acts_pm, xres.erasegc, 0, 0, ACTS_WID, ACTS_HT);
        XFillRectangle(xres.dpy, xres.acts_win, xres.bggc, 0, 0, ACTS_WID, ACTS_HT);
        init_widgets(record);
        add_button(xres.acts_pm, xres.acts_win, BUT.x1, BUT.y1, BUT.x2, BUT.y2, "Push", BUT_ID);
        add_checkbox(xres.acts_pm, xres.acts_win, CBX.x1, CBX.y1, CBX.x2, CBX.y2, "Flag", CBX_ID,
                     &flag);
        add_modebutton(xres.acts_pm, xres.acts_win, MB0.x1, MB0.y1, MB0.x2, MB0.y2, "", icon, 2, 1,
                       V0, &group, 0);
        add_modebutton(xres.acts_pm, xres.acts_win, MB1.x1, MB1.y1, MB1.x2, MB1.y2, "", icon, 2, 1,
                       V1, &group, 0);
        add_modebutton(xres.acts_pm, xres.acts_win, MB2.x1, MB2.y1, MB2.x2, MB2.y2, "", icon, 2, 1,
                       V2, &other, 1);
        add_slider(xres.acts_pm, xres.acts_win, SL0.x1, SL0.y1, SL0.x2, SL0.y2, "Zero", "%10.2lf",
                   SL0_ID, &v0, 10, 0, 0.5);
        add_slider(xres.acts_pm, xres.acts_win, SL1.x1, SL1.y1, SL1.x2, SL1.y2, "One", "%10.2lf",
                   SL1_ID, &v1, 100, -100, 1);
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
    int var = -1;
    double d = 0;
    for (int i = 0; i < WIDGET_SLOTS; i++) {
        add_button(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "b", 100 + i);
        add_checkbox(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "c", 100 + i, &f);
        add_modebutton(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "", icon, 2, 1, 100 + i, &var, 0);
        add_slider(xres.acts_pm, xres.acts_win, 0, 0, 5, 5, "s", "%f", 100 + i, &d, 1, 0, 1);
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
               long_label.c_str(), 99, &v0, 3, 1, 0.25);
    const slider &s = widgets.sliders[widgets.nums - 1];
    EXPECT_EQ(std::string(s.label), std::string(31, 'x'));
    EXPECT_EQ(std::string(s.format), std::string(31, 'x'));
    EXPECT_EQ(s.part, SP_NONE);
    EXPECT_EQ(s.shown, 0);
    EXPECT_EQ(s.min, 1);
    EXPECT_EQ(s.max, 3);
    EXPECT_EQ(s.step, 0.25);
    flag = 1;
    add_checkbox(xres.acts_pm, xres.acts_win, 0, 320, 10, 336, long_label.c_str(), 98, &flag);
    EXPECT_EQ(widgets.cboxes[widgets.numc - 1].pending, 1);
    EXPECT_EQ(std::string(widgets.cboxes[widgets.numc - 1].label).size(), 31u);
    EXPECT_EQ(widgets.cur_but, -1);
    EXPECT_EQ(widgets.key_active, -1);
}

TEST_F(Widgets, SliderLookupRebindingAndModeActivation)
{
    EXPECT_EQ(slider_valno(SL1_ID), 1);
    EXPECT_EQ(slider_valno(12345), -1);

    double w = 50;
    change_slider_parms(1, &w, 20, 10);
    EXPECT_EQ(widgets.sliders[1].var, &w);
    EXPECT_EQ(widgets.sliders[1].step, 1);
    EXPECT_EQ(w, 50);  // nothing happens until the redraw
    update_slider(1);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(v1, 1);

    activate_mbutton(&other, 1);
    EXPECT_EQ(other, V2);
    activate_mbutton(&other, 0);
    EXPECT_EQ(other, -1);
    activate_mbutton(&group, 0);
    EXPECT_EQ(group, -1);
    activate_mbutton(&group, 1);
    EXPECT_EQ(group, V0);  // the first button of the group
    int unbound = 42;
    activate_mbutton(&unbound, 1);
    EXPECT_EQ(unbound, 42);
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
    change_slider_parms(0, &w, 1, 0);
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
        double value_after_press;
    } probes[] = {
        {5, SP_LEFT, 1, 4.5},    {19, SP_LEFT, 1, 4.5}, {20, SP_NONE, 0, 5},
        {22, SP_NONE, 0, 5},     {23, SP_BOX, 1, 5},    {99, SP_BOX, 1, 5},
        {100, SP_NONE, 0, 5},    {104, SP_NONE, 0, 5},  {105, SP_RIGHT, 1, 5.5},
        {119, SP_RIGHT, 1, 5.5}, {120, SP_NONE, 0, 5},  {160, SP_NONE, 0, 5},
    };
    for (const part_probe &p : probes) {
        SCOPED_TRACE(testing::Message() << "press at x " << p.x);
        v0 = 5;
        ASSERT_EQ(press(p.x, T0 + 8), 1);
        EXPECT_EQ(widgets.sliders[0].part, p.part);
        EXPECT_EQ(widgets.sliders[0].shown, p.shown);
        EXPECT_EQ(v0, p.value_after_press);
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
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_BUTTON, BUT_ID}}));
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
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_BUTTON, BUT_ID}}));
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
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_CHECKBOX, CBX_ID}}));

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
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_MBUTTON, V1}}));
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
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_MBUTTON, V2}, {W_MBUTTON, V2}}));
    EXPECT_EQ(group, V0);
}

// ---- sliders: pointer -------------------------------------------------------

TEST_F(Widgets, ButtonOneStepsOnceAtPressAndNotifiesAtReleaseAnywhere)
{
    const int left = T0 + 8;
    ASSERT_EQ(press(10, left), 1);
    EXPECT_EQ(v0, 4.5);
    EXPECT_EQ(widgets.scan_flag, 0);
    EXPECT_TRUE(notes.empty());
    tick();  // no repeat with button 1
    EXPECT_EQ(v0, 4.5);
    move(300, 400);
    EXPECT_EQ(widgets.sliders[0].shown, 0);
    release(300, 400);
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_SLIDER, SL0_ID}}));
    EXPECT_EQ(v0, 4.5);

    press(110, left);
    release(110, left);
    EXPECT_EQ(v0, 5);
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(Widgets, ButtonsTwoAndThreeRepeatByOneAndTenSteps)
{
    struct {
        int button, x;
        double per_tick;
    } cases[] = {
        {2, 110, 0.5},
        {3, 110, 5.0},
        {2, 10, -0.5},
        {3, 10, -5.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " at x " << c.x);
        v1 = 0;
        notes.clear();
        widgets.sliders[1].step = 0.5;
        const int y = T1 + 8;
        ASSERT_EQ(press(c.x, y, c.button), 1);
        EXPECT_EQ(v1, 0);  // no step at the press
        EXPECT_EQ(widgets.scan_flag, 1);
        tick();
        tick();
        EXPECT_DOUBLE_EQ(v1, 2 * c.per_tick);
        // Off the arrow the repeat stops; back on it resumes.
        move(c.x, y + 9);
        EXPECT_EQ(widgets.scan_flag, 0);
        tick();
        EXPECT_DOUBLE_EQ(v1, 2 * c.per_tick);
        move(c.x + 1, y);
        EXPECT_EQ(widgets.scan_flag, 1);
        tick();
        EXPECT_DOUBLE_EQ(v1, 3 * c.per_tick);
        EXPECT_TRUE(notes.empty());  // ticks do not notify
        release(c.x + 1, y, c.button);
        EXPECT_EQ(widgets.scan_flag, 0);
        EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_SLIDER, SL1_ID}}));
    }
}

// The clock a held arrow's repeat reads, driven by the test.
double now;
double test_clock() { return now; }

// Held for 2 s an arrow keeps its first speed; then the step grows ten-fold
// for each further second, up to a hundredth of the range per tick; a new
// press starts at the first speed again.
TEST_F(Widgets, HeldArrowSpeedsUpAfterTwoSecondsUpToAHundredthOfTheRange)
{
    struct {
        int button, x;
        double held;      // seconds since the press at the tick
        double per_tick;  // the change of the value
    } cases[] = {
        {3, 110, 0.0, 0.1},       {3, 110, 1.0, 0.1},     {3, 110, 1.999, 0.1},
        {3, 110, 2.0, 1.0},       {3, 110, 2.999, 1.0},   {3, 110, 3.0, 10.0},
        {3, 110, 4.5, 100.0},     {3, 110, 6.0, 10000.0}, {3, 110, 7.0, 100000.0},
        {3, 110, 60.0, 100000.0},  // a hundredth of 0 to 10000000
        {2, 110, 1.5, 0.01},      {2, 110, 2.5, 0.1},     {2, 110, 9.0, 100000.0},
        {3, 10, 2.5, -1.0},  // the left arrow alike
    };
    set_repeat_clock(test_clock);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "button " << c.button << " at x " << c.x << ", held " << c.held << " s");
        v1 = 5000000;
        change_slider_parms(1, &v1, 10000000, 0);
        widgets.sliders[1].step = 0.01;
        const int y = T1 + 8;
        now = 100;
        ASSERT_EQ(press(c.x, y, c.button), 1);
        now = 100 + c.held;
        tick();
        EXPECT_NEAR(v1 - 5000000, c.per_tick, 1e-6);
        release(c.x, y, c.button);
    }
    // Released and pressed again, the arrow starts at its first speed.
    v1 = 0;
    now = 200;
    press(110, T1 + 8, 3);
    now = 207;
    tick();
    release(110, T1 + 8, 3);
    EXPECT_NEAR(v1, 100000.0, 1e-9);
    now = 206;
    press(110, T1 + 8, 3);
    tick();
    release(110, T1 + 8, 3);
    EXPECT_NEAR(v1, 100000.1, 1e-6);
    // A narrow range caps the step at its hundredth, never below the first speed.
    v1 = 0;
    change_slider_parms(1, &v1, 5, 0);
    widgets.sliders[1].step = 0.01;
    now = 300;
    press(110, T1 + 8, 3);
    now = 303;
    tick();
    EXPECT_NEAR(v1, 0.1, 1e-12) << "the first speed stays where it is above the cap";
    release(110, T1 + 8, 3);
    set_repeat_clock(nullptr);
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

// What the entry hook heard: the slider, the text and how it was read.
struct entry_note {
    int slider;
    std::string text;
    typed_kind kind;
};
std::vector<entry_note> entry_notes;
void record_entry(int i, const char *text, const typed_value &r)
{
    entry_notes.push_back({i, text, r.kind});
}

TEST_F(Widgets, TypedTextCommitsOrCancels)
{
    enum { CLOSED, OPEN };
    struct {
        const char *typed;  // as keys: characters that are no part of a number are not taken
        int last_key;
        double value;
        bool notified;
        int entry;         // whether the entry stays open
        const char *hook;  // the text the entry hook heard, or null
        typed_kind kind;   // how the hook heard it
    } cases[] = {
        {"3.25", KW_ENTER, 3.25, true, CLOSED, nullptr, TYPED_NUMBER},
        {"7", KW_CANCEL, 5, false, CLOSED, nullptr, TYPED_NUMBER},
        {"", KW_ENTER, 5, true, CLOSED, nullptr, TYPED_NUMBER},  // empty Enter: unchanged, notifies
        {"abc", KW_ENTER, 5, true, CLOSED, nullptr, TYPED_NUMBER},    // no letter was taken
        {"2,5", KW_ENTER, 2.5, true, CLOSED, nullptr, TYPED_NUMBER},  // a decimal comma
        {"2.5xyz", KW_ENTER, 2.5, true, CLOSED, nullptr, TYPED_NUMBER},
        {"25", KW_ENTER, 10, true, CLOSED, "25", TYPED_ABOVE},
        {"1e999", KW_ENTER, 10, true, CLOSED, "1e999", TYPED_ABOVE},
        {"-3", KW_ENTER, 0, true, CLOSED, "-3", TYPED_BELOW},
        {"-inf", KW_ENTER, 5, false, OPEN, "-", TYPED_NOT_NUMBER},  // refused, left open
        {"1.2.3", KW_ENTER, 5, false, OPEN, "1.2.3", TYPED_NOT_NUMBER},
        {"1,5.2", KW_ENTER, 5, false, OPEN, "1,5.2", TYPED_NOT_NUMBER},
    };
    set_entry_hook(record_entry);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        v0 = 5;
        notes.clear();
        entry_notes.clear();
        begin_entry();
        type(c.typed);
        EXPECT_EQ(v0, 5);  // nothing is stored while typing
        EXPECT_EQ(key_widgets(c.last_key, xres.acts_win), 1);
        EXPECT_EQ(widgets.key_active, c.entry == OPEN ? 0 : -1);
        EXPECT_EQ(v0, c.value);
        EXPECT_EQ(notes.size(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(notes[0], std::make_pair(int(W_SLIDER), int(SL0_ID)));
        }
        if (c.hook) {
            ASSERT_EQ(entry_notes.size(), 1u);
            EXPECT_EQ(entry_notes[0].slider, 0);
            EXPECT_EQ(entry_notes[0].text, c.hook);
            EXPECT_EQ(entry_notes[0].kind, c.kind);
        } else {
            EXPECT_TRUE(entry_notes.empty());
        }
        if (c.entry == OPEN) {
            // The text stays for a correction, which the next Enter takes.
            EXPECT_TRUE(box_shows(0, widgets.keybuff, true));
            for (size_t n = std::strlen(widgets.keybuff); n > 0; n--)
                key_widgets(KW_ERASE, xres.acts_win);
            type("4");
            key_widgets(KW_ENTER, xres.acts_win);
            EXPECT_EQ(widgets.key_active, -1);
            EXPECT_EQ(v0, 4);
        }
    }
    set_entry_hook(nullptr);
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
    EXPECT_EQ(v0, 10);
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
    EXPECT_EQ(v1, 2);
    // So does a push button.
    press(30, 20);
    release(30, 20);
    EXPECT_EQ(widgets.key_active, 0);
    // The other slider's box commits it (and starts an entry there).
    notes.clear();
    press(60, T1 + 8);
    EXPECT_EQ(widgets.key_active, -1);
    EXPECT_EQ(v0, 8);
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_SLIDER, SL0_ID}}));
    release(60, T1 + 8);
    EXPECT_EQ(widgets.key_active, 1);
    key_widgets(KW_CANCEL, xres.acts_win);
    // An arrow of the same slider commits first, then steps.
    begin_entry();
    type("3");
    notes.clear();
    press(110, T0 + 8);
    EXPECT_EQ(v0, 3.5);
    release(110, T0 + 8);
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{W_SLIDER, SL0_ID}, {W_SLIDER, SL0_ID}}));
    EXPECT_EQ(widgets.key_active, -1);
}

// A press that commits an entry holding no number gives the message and
// ends the entry: the press goes on to do what it does.
TEST_F(Widgets, APressCommittingANonNumberEndsTheEntry)
{
    set_entry_hook(record_entry);
    struct {
        const char *what;
        int x, y;
        double v0, v1;
        int entry_after_release;
    } cases[] = {
        {"its own arrow", 110, T0 + 8, 5.5, 1, -1},
        {"another box", 60, T1 + 8, 5, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        v0 = 5, v1 = 1;
        entry_notes.clear();
        begin_entry();
        type("1..2");
        press(c.x, c.y);
        EXPECT_NE(widgets.key_active, 0);
        ASSERT_EQ(entry_notes.size(), 1u);
        EXPECT_EQ(entry_notes[0].kind, TYPED_NOT_NUMBER);
        release(c.x, c.y);
        EXPECT_EQ(v0, c.v0);
        EXPECT_EQ(v1, c.v1);
        EXPECT_EQ(widgets.key_active, c.entry_after_release);
        EXPECT_TRUE(box_shows(0, c.v0 == 5 ? "      5.00" : "      5.50"));
        key_widgets(KW_CANCEL, xres.acts_win);
    }
    set_entry_hook(nullptr);
}

// ---- clamping and what the box shows ------------------------------------------

TEST_F(Widgets, RedrawClampsWithTheMinimumFirst)
{
    struct {
        double value, min, max, want;
    } cases[] = {
        {-1, 0, 10, 0}, {11, 0, 10, 10}, {3, 0, 10, 3},
        {0, 0, 10, 0},  {10, 0, 10, 10}, {1, 5, 2, 5},  // min > max: below min goes to min
        {7, 5, 2, 2},                                   // above both: not below min, so max
    };
    for (const auto &c : cases) {
        v0 = c.value;
        change_slider_parms(0, &v0, c.max, c.min);
        update_slider(0);
        EXPECT_EQ(v0, c.want) << c.value << " in [" << c.min << ", " << c.max << "]";
    }
    // Stepping below a negative-zero minimum stores the negative zero.
    v0 = 0;
    change_slider_parms(0, &v0, 1000, -0.0);
    press(10, T0 + 8);
    release(10, T0 + 8);
    EXPECT_EQ(v0, 0);
    EXPECT_TRUE(std::signbit(v0));
    EXPECT_TRUE(box_shows(0, "     -0.00"));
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
