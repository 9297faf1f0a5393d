// The control panel as a user drives it: clicks and typed values delivered
// to the toolkit, the actions they run on the store and the parameters, and
// what the panel and the file-name line then show, read back as pixels.
#include "widget_fixture.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/draw.h"
#include "app/filename_line.h"
#include "app/loop.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "app/strip.h"
#include "bitmaps/bitmaps.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/select.h"
#include "core/world.h"
#include "scratch_dir.h"
#include "widget/widget.h"

using qmtest::add_mass;
using qmtest::add_spring;
using qmtest::box_shows;
using qmtest::count_pixels;
using qmtest::pixel;
using qmtest::shows_text;

namespace {

// Panel coordinates in pixels, in the same space as the x and y handed to check_widgets.
struct point {
    int x, y;
};
// Middles of the panel's widgets.
constexpr point EDIT = {147, 29}, MASS = {52, 79}, SPRING = {147, 79}, GO = {163, 243};
constexpr point SET_RESTLEN = {57, 207}, SET_CENTER = {155, 207}, DELETE = {148, 422},
                SELECT_ALL = {148, 447}, SAVE_STATE = {49, 474}, RESTORE_STATE = {148, 474},
                DUPLICATE = {49, 499}, INSERT_FILE = {148, 499}, LOAD_FILE = {49, 524},
                SAVE_FILE = {148, 524}, RESET = {49, 549}, QUIT = {148, 549};
constexpr point FIXED_MASS = {10, 186}, SHOW_SPRINGS = {106, 186};
// Force buttons sit 28 pixels apart in one row, so button 0 has its middle at x 18 and button 2 at
// x 74.
point force_button(int f) { return {18 + 28 * f, 243}; }

// The row middle of slider index i, and its parts.
int slider_y(int i) { return (widgets.sliders[i].y1 + widgets.sliders[i].y2) / 2; }
int box_x(int i) { return widgets.sliders[i].x1 + 50; }
int left_x(int i) { return widgets.sliders[i].x1 + 6; }

void click(point p, int button = 1)
{
    check_widgets(xres.acts_win, p.x, p.y, button, CW_PRESS);
    check_widgets(xres.acts_win, p.x, p.y, button, CW_RELEASE);
}

// Types text into slider i as a user does: a click on its box, the keys, Enter.
void enter_value(int i, const char *text)
{
    click({box_x(i), slider_y(i)});
    ASSERT_EQ(widgets.key_active, i);
    for (const char *c = text; *c; c++)
        key_widgets((unsigned char)*c, xres.acts_win);
    key_widgets(KW_ENTER, xres.acts_win);
}

// A lit button's interior is drawn reversed: its paper in the highlight.
bool lit_at(int x, int y) { return pixel(xres.acts_win, x, y) == xres.hcolor; }

bool shows_names(const char *first, const char *second)
{
    return shows_text(xres.acts_win, 124, 275, first, xres.fcolor, 124, 266, 75, 12) &&
           shows_text(xres.acts_win, 124, 292, second, xres.fcolor, 124, 283, 75, 12);
}

bool underlined(int f)
{
    int x = 28 * f + 4;
    return count_pixels(xres.acts_win, x, 228, 30, 1, xres.fcolor) == 30 &&
           count_pixels(xres.acts_win, x, 259, 30, 1, xres.fcolor) == 30;
}

void rebuild_panel()
{
    XFillRectangle(xres.dpy, xres.acts_pm, xres.erasegc, 0, 0, ACTS_WID, ACTS_HT);
    init_widgets(widget_notify);
    make_widgets();
    redisplay_widgets();
}

class Panel : public ::testing::Test {
protected:
    // As at start-up: the program's world, whose live and saved parameters
    // hold the defaults.
    static void SetUpTestSuite() { qmtest::program_world(); }
    void SetUp() override
    {
        World &w = app_world();
        w.params = default_params;
        w.saved_params = default_params;
        w.chosen_force = FR_GRAV;
        panel.mode = M_EDIT;
        panel.action = ACTION_STOPPED;
        panel.quitting = 0;
        file_line.file_op = F_NONE;
        file_line.filename[0] = '\0';
        file_line.cursor_pos = 0;
        delete_all(w);
        init_objects(w);
        rebuild_panel();
    }
};

// ---- what the user sees after start-up --------------------------------------------

TEST_F(Panel, StartsWithGravityCurrentAndEveryForceOff)
{
    World &w = app_world();
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 1;
    w.chosen_force = FR_WALL;
    rebuild_panel();
    for (int f = 0; f < BF_NUM; f++)
        EXPECT_EQ(w.params.force_on[f], 0) << f;
    EXPECT_EQ(w.chosen_force, FR_GRAV);
    EXPECT_TRUE(underlined(0));
    for (int f = 1; f < BF_NUM; f++)
        EXPECT_FALSE(underlined(f)) << f;
    EXPECT_TRUE(shows_names("Gravity", "Direction"));
    EXPECT_TRUE(box_shows(SL_FORCE1, "     10.00"));
    EXPECT_TRUE(box_shows(SL_FORCE2, "      0.00"));
    EXPECT_TRUE(box_shows(SL_DT, "    0.0250"));
    EXPECT_TRUE(box_shows(SL_GSNAP, "        20"));
    EXPECT_EQ(panel.slid_dt_num, SL_DT);
    EXPECT_EQ(widgets.sliders[SL_PREC].id, 10);
    EXPECT_EQ(widgets.sliders[SL_GSNAP].id, 9);
}

TEST_F(Panel, BackingBitmapHoldsTheTitleLinesAndWallPicture)
{
    // The title, bit for bit.
    XSync(xres.dpy, False);
    XImage *img = XGetImage(xres.dpy, xres.acts_pm, 4, 4, 96, 48, 1, ZPixmap);
    ASSERT_NE(img, nullptr);
    int wrong = 0, inked = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 96; x++) {
            bool bit = title_bits[y * 12 + x / 8] >> (x % 8) & 1;
            inked += bit;
            wrong += bit != (XGetPixel(img, x, y) != 0);
        }
    XDestroyImage(img);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 200);
    for (int y : {224, 299, 336, 390, 461})
        EXPECT_EQ(count_pixels(xres.acts_pm, 0, y, ACTS_WID, 1, 1), ACTS_WID) << y;
    // The wall rectangle's top edge, between the top box and the corners.
    EXPECT_EQ(count_pixels(xres.acts_pm, 20, 420, 18, 1, 1), 18);
    EXPECT_EQ(count_pixels(xres.acts_pm, 80, 425, 1, 3, 1), 3);
    // And the window shows the bitmap after a redisplay.
    EXPECT_EQ(count_pixels(xres.acts_win, 0, 299, ACTS_WID, 1, xres.fcolor), ACTS_WID);
}

TEST_F(Panel, ChosenModeButtonIsReversedAndCheckMarksFollowTheFlags)
{
    World &w = app_world();
    EXPECT_TRUE(lit_at(104, 8));     // Edit
    EXPECT_FALSE(lit_at(8, 58));     // Mass
    EXPECT_FALSE(lit_at(136, 233));  // Go: stopped
    // Show Springs is on (cross at the box's middle), Fixed Mass off.
    EXPECT_EQ(pixel(xres.acts_win, 107, 185), xres.fcolor);
    EXPECT_EQ(pixel(xres.acts_win, 11, 185), xres.bcolor);

    click(MASS);
    EXPECT_EQ(panel.mode, M_MASS);
    EXPECT_TRUE(lit_at(8, 58));
    EXPECT_FALSE(lit_at(104, 8));
    click(MASS);  // the chosen mode is not switched off
    EXPECT_EQ(panel.mode, M_MASS);
    EXPECT_TRUE(lit_at(8, 58));
    click(SPRING);
    EXPECT_EQ(panel.mode, M_SPRING);
    click(EDIT);
    EXPECT_EQ(panel.mode, M_EDIT);

    click(GO);
    EXPECT_EQ(panel.action, ACTION_RUNNING);
    EXPECT_TRUE(lit_at(136, 233));
    click(GO);
    EXPECT_EQ(panel.action, ACTION_STOPPED);
    EXPECT_FALSE(lit_at(136, 233));

    click(SHOW_SPRINGS);
    EXPECT_EQ(w.params.show_spring, 0);
    EXPECT_EQ(pixel(xres.acts_win, 107, 185), xres.bcolor);
    // A redisplay keeps the looks.
    w.params.fix_mass = 1;
    redisplay_widgets();
    EXPECT_EQ(pixel(xres.acts_win, 11, 185), xres.fcolor);
    EXPECT_TRUE(lit_at(104, 8));
}

// ---- force selection --------------------------------------------------------------

TEST_F(Panel, SwitchingAForceOnMakesItCurrentAndOffLeavesIt)
{
    World &w = app_world();
    click(force_button(FR_WALL));
    EXPECT_EQ(w.params.force_on[FR_WALL], 1);
    EXPECT_EQ(w.chosen_force, FR_WALL);
    EXPECT_EQ(widgets.sliders[SL_FORCE1].var, &w.params.cur_grav_val[FR_WALL]);
    EXPECT_EQ(widgets.sliders[SL_FORCE2].var, &w.params.cur_misc_val[FR_WALL]);
    EXPECT_TRUE(underlined(FR_WALL));
    EXPECT_FALSE(underlined(FR_GRAV));
    EXPECT_TRUE(shows_names("Magnitude", "Exponent"));
    EXPECT_TRUE(box_shows(SL_FORCE1, "  10000.00"));
    EXPECT_TRUE(box_shows(SL_FORCE2, "      1.00"));
    EXPECT_TRUE(lit_at(force_button(FR_WALL).x - 8, 233));

    click(force_button(FR_WALL));
    EXPECT_EQ(w.params.force_on[FR_WALL], 0);
    EXPECT_EQ(w.chosen_force, FR_WALL);
    EXPECT_TRUE(underlined(FR_WALL));
    EXPECT_TRUE(shows_names("Magnitude", "Exponent"));
    EXPECT_FALSE(lit_at(force_button(FR_WALL).x - 8, 233));

    // Gravity on again: its values come back unchanged.
    w.params.cur_grav_val[FR_GRAV] = 12.5;
    click(force_button(FR_GRAV));
    EXPECT_EQ(w.chosen_force, FR_GRAV);
    EXPECT_TRUE(shows_names("Gravity", "Direction"));
    EXPECT_TRUE(box_shows(SL_FORCE1, "     12.50"));

    // Switching off another force that is on keeps the current one.
    click(force_button(FR_CENTER));
    ASSERT_EQ(w.chosen_force, FR_CENTER);
    click(force_button(FR_GRAV));
    ASSERT_EQ(w.params.force_on[FR_GRAV], 0);
    EXPECT_EQ(w.chosen_force, FR_CENTER);
    EXPECT_TRUE(underlined(FR_CENTER));
    EXPECT_TRUE(shows_names("Magnitude", "Exponent"));
}

TEST_F(Panel, SelectingAForceClampsItsStoredValuesOnly)
{
    World &w = app_world();
    w.params.cur_grav_val[FR_CMASS] = 2e7;
    w.params.cur_misc_val[FR_CMASS] = -5;
    w.params.cur_grav_val[FR_CENTER] = 3e7;
    redisplay_widgets();  // not bound yet: untouched
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], 2e7);
    click(force_button(FR_CMASS));
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], 1e7);
    EXPECT_EQ(w.params.cur_misc_val[FR_CMASS], 0);
    EXPECT_EQ(w.params.cur_grav_val[FR_CENTER], 3e7);
    EXPECT_TRUE(box_shows(SL_FORCE1, "10000000.00"));
    EXPECT_TRUE(shows_names("Magnitude", "Damping"));
}

TEST_F(Panel, WallExponentClampsToANegativeZeroShownAsSuch)
{
    World &w = app_world();
    click(force_button(FR_WALL));
    enter_value(SL_FORCE2, "-3");
    EXPECT_EQ(w.params.cur_misc_val[FR_WALL], 0);
    EXPECT_TRUE(std::signbit(w.params.cur_misc_val[FR_WALL]));
    EXPECT_TRUE(box_shows(SL_FORCE2, "     -0.00"));
    // Stepping down from a positive zero lands there too.
    w.params.cur_misc_val[FR_WALL] = 0.0;
    click({left_x(SL_FORCE2), slider_y(SL_FORCE2)});
    EXPECT_TRUE(std::signbit(w.params.cur_misc_val[FR_WALL]));
    EXPECT_TRUE(box_shows(SL_FORCE2, "     -0.00"));
}

// ---- applying values to the selection ---------------------------------------------

TEST_F(Panel, SlidersApplyTheirValueToTheSelectionOnly)
{
    World &w = app_world();
    int a = add_mass(w, 100, 100).elastic(0.5);
    int b = add_mass(w, 200, 100).elastic(0.5);
    int s = add_spring(w, a, b).k(2, 2), t = add_spring(w, b, a).k(2, 2);
    w.masses[a].status |= S_SELECTED;
    w.springs[s].status |= S_SELECTED;
    struct {
        int slider;
        const char *text;
        double mst_value;
    } cases[] = {
        {SL_MASS, "7", 7},      {SL_ELAST, "0.25", 0.25}, {SL_KSPRING, "40", 40},
        {SL_KDAMP, "3.5", 3.5}, {SL_MASS, "0", 0.01},  // clamped before it is applied
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        enter_value(c.slider, c.text);
        EXPECT_EQ(*slider_var(w.params, c.slider, w.chosen_force), c.mst_value);
        switch (c.slider) {
        case SL_MASS:
            EXPECT_EQ(w.masses[a].mass_val, c.mst_value);
            EXPECT_EQ(w.masses[a].radius, mass_radius(w, c.mst_value));
            EXPECT_EQ(w.masses[b].mass_val, 1);
            break;
        case SL_ELAST:
            EXPECT_EQ(w.masses[a].elastic, c.mst_value);
            EXPECT_EQ(w.masses[b].elastic, 0.5);
            break;
        case SL_KSPRING:
            EXPECT_EQ(w.springs[s].ks, c.mst_value);
            EXPECT_EQ(w.springs[t].ks, 2);
            break;
        case SL_KDAMP:
            EXPECT_EQ(w.springs[s].kd, c.mst_value);
            EXPECT_EQ(w.springs[t].kd, 2);
            break;
        }
    }
    // An arrow click applies at its release as well.
    click({widgets.sliders[SL_MASS].x1 + 108, slider_y(SL_MASS)});
    EXPECT_DOUBLE_EQ(w.masses[a].mass_val, 0.02);
}

TEST_F(Panel, FixedMassFixesAndFreesTheSelectedMasses)
{
    World &w = app_world();
    int a = add_mass(w, 100, 100).elastic(0.5);
    int b = add_mass(w, 200, 100).elastic(0.5);
    int c = add_mass(w, 300, 100).elastic(0.5);
    w.masses[a].status |= S_SELECTED | S_FIXED | S_TEMPFIXED;  // fixed only for a drag
    w.masses[b].status |= S_SELECTED;
    click(FIXED_MASS);
    EXPECT_EQ(w.params.fix_mass, 1);
    EXPECT_EQ(w.masses[a].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    EXPECT_EQ(w.masses[b].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    EXPECT_EQ(w.masses[c].status & S_FIXED, 0);
    w.masses[a].status |= S_TEMPFIXED;
    w.masses[c].status |= S_FIXED;
    click(FIXED_MASS);
    EXPECT_EQ(w.params.fix_mass, 0);
    EXPECT_EQ(w.masses[a].status & (S_FIXED | S_TEMPFIXED), 0);
    EXPECT_EQ(w.masses[b].status & S_FIXED, 0);
    EXPECT_EQ(w.masses[c].status & S_FIXED, S_FIXED);
}

// ---- command buttons ----------------------------------------------------------------

TEST_F(Panel, SaveAndRestoreStateBringBackObjectsParametersAndCenter)
{
    World &w = app_world();
    int a = add_mass(w, 100, 100).weight(2).elastic(0.5).radius_from_weight();
    int b = add_mass(w, 200, 150).weight(2).elastic(0.5).radius_from_weight();
    add_spring(w, a, b).k(2, 2);
    w.masses[b].status |= S_SELECTED;
    click(SET_CENTER);
    ASSERT_EQ(w.params.center_id, b);
    w.params.cur_visc = 3;
    click(SAVE_STATE);
    EXPECT_EQ(w.saved_params.center_id, b);

    w.masses[a].x = 400;
    w.params.cur_visc = 9;
    w.params.cur_dt = 0.5;
    delete_mass(w, b);  // takes the centre with it
    ASSERT_EQ(w.params.center_id, -1);
    click(RESTORE_STATE);
    EXPECT_EQ(w.params.center_id, b);
    EXPECT_TRUE(w.masses[b].status & S_ALIVE);
    EXPECT_EQ(w.masses[a].x, 100);
    EXPECT_EQ(w.params.cur_visc, 3);
    EXPECT_EQ(w.params.cur_dt, 0.025);
    EXPECT_TRUE(box_shows(SL_VISC, "      3.00"));
    EXPECT_TRUE(box_shows(SL_DT, "    0.0250"));
}

TEST_F(Panel, ResetAfterAChangeRestoresTheDefaultsAndEmptiesTheStore)
{
    World &w = app_world();
    add_mass(w, 100, 100).weight(2).elastic(0.5).radius_from_weight();
    add_mass(w, 120, 100).weight(2).elastic(0.5).radius_from_weight();
    click(force_button(FR_CENTER));
    click(force_button(FR_GRAV));
    click(force_button(FR_WALL));
    ASSERT_EQ(w.chosen_force, FR_WALL);
    enter_value(SL_KSPRING, "55");
    w.params.grid_snap = 1;
    click(RESET);
    for (int f = 0; f < BF_NUM; f++)
        EXPECT_EQ(w.params.force_on[f], 0) << f;
    EXPECT_EQ(w.params.cur_ks, 1);
    EXPECT_EQ(w.params.grid_snap, 0);
    EXPECT_EQ(std::memcmp(&w.params.cur_grav_val, &default_params.cur_grav_val,
                          sizeof w.params.cur_grav_val),
              0);
    int alive = 0;
    for (int i = 0; i < w.num_mass; i++)
        alive += (w.masses[i].status & S_ALIVE) != 0;
    EXPECT_EQ(alive, 0);
    // The force selection stays; the panel shows the defaults.
    EXPECT_EQ(w.chosen_force, FR_WALL);
    EXPECT_TRUE(underlined(FR_WALL));
    EXPECT_TRUE(box_shows(SL_KSPRING, "      1.00"));
    EXPECT_TRUE(box_shows(SL_FORCE1, "  10000.00"));
    EXPECT_FALSE(lit_at(force_button(FR_WALL).x - 8, 233));
}

TEST_F(Panel, SelectionCommandsActOnTheStore)
{
    World &w = app_world();
    int a = add_mass(w, 100, 100).weight(3).elastic(0.5).radius_from_weight();
    int b = add_mass(w, 200, 100).weight(3).elastic(0.5).radius_from_weight();
    int s = add_spring(w, a, b).k(2, 2);
    w.springs[s].restlen = 5;
    click(SELECT_ALL);
    EXPECT_TRUE(w.masses[a].status & S_SELECTED);
    EXPECT_TRUE(w.springs[s].status & S_SELECTED);
    EXPECT_EQ(w.params.cur_mass, 3);  // the shared value is reported to the panel
    EXPECT_TRUE(box_shows(SL_MASS, "      3.00"));
    click(SET_RESTLEN);
    EXPECT_DOUBLE_EQ(w.springs[s].restlen, 100);
    int before = w.num_mass;
    click(DUPLICATE);
    EXPECT_EQ(w.num_mass, before + 2);
    click(DELETE);
    int alive = 0;
    for (int i = 0; i < w.num_mass; i++)
        alive += (w.masses[i].status & S_ALIVE) != 0;
    EXPECT_LT(alive, 4);
}

// A click in the drawing area that selects a mass shows the values it
// brings in the panel, within the sliders' ranges.
TEST_F(Panel, ASelectionByAClickShowsItsValues)
{
    World &w = app_world();
    int a = add_mass(w, 100, 100).weight(3).radius_from_weight();
    int b = add_mass(w, 300, 100).weight(0.001).radius_from_weight();
    int y = w.draw_ht - 100;
    mouse_event(ME_PRESS, 100, y, 1, 0);
    mouse_event(ME_RELEASE, 100, y, 1, 0);
    ASSERT_TRUE(w.masses[a].status & S_SELECTED);
    EXPECT_TRUE(box_shows(SL_MASS, "      3.00"));
    mouse_event(ME_PRESS, 300, y, 1, 0);
    mouse_event(ME_RELEASE, 300, y, 1, 0);
    ASSERT_TRUE(w.masses[b].status & S_SELECTED);
    EXPECT_EQ(w.params.cur_mass, 0.01);
    EXPECT_TRUE(box_shows(SL_MASS, "      0.01"));
}

// Each redraw of the drawing area shows the time step an adaptive run left,
// brought within its slider's range; the help over the drawing included.
TEST_F(Panel, RedrawsShowTheAdaptiveStepWithinItsSlider)
{
    World &w = app_world();
    w.params.adaptive_step = 1;
    w.params.cur_dt = 3;
    review_system(1);
    EXPECT_EQ(w.params.cur_dt, 1.0);
    EXPECT_TRUE(box_shows(SL_DT, "    1.0000"));
    draw_help_picture();
    w.params.cur_dt = 0.00001;
    review_system(0);  // the running animation's, the help staying
    EXPECT_TRUE(help_shown());
    EXPECT_EQ(w.params.cur_dt, 0.0001);
    EXPECT_TRUE(box_shows(SL_DT, "    0.0001"));
    // A fixed step is the user's and stays as it is.
    w.params.adaptive_step = 0;
    w.params.cur_dt = 3;
    review_system(1);
    EXPECT_EQ(w.params.cur_dt, 3);
}

TEST_F(Panel, QuitEndsTheEventLoop)
{
    click(QUIT);
    EXPECT_EQ(panel.quitting, 1);
    EXPECT_FALSE(x_event());
}

// ---- real events through the event loop -------------------------------------------

void send_button(int type, point p, int button)
{
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = xres.dpy;
    e.xbutton.window = xres.acts_win;
    e.xbutton.root = DefaultRootWindow(xres.dpy);
    e.xbutton.x = p.x;
    e.xbutton.y = p.y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    XSendEvent(xres.dpy, xres.acts_win, False,
               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

void send_key(KeySym ks)
{
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = xres.dpy;
    e.xkey.window = xres.acts_win;
    e.xkey.root = DefaultRootWindow(xres.dpy);
    e.xkey.keycode = XKeysymToKeycode(xres.dpy, ks);
    e.xkey.same_screen = True;
    XSendEvent(xres.dpy, xres.acts_win, False, KeyPressMask, &e);
}

// Runs the event loop until every event sent so far has been handled, or
// until a Quit has ended it (events queued behind the Quit stay unread).
void drain()
{
    XSync(xres.dpy, False);
    while (!panel.quitting && XPending(xres.dpy))
        ASSERT_TRUE(x_event());
}

TEST_F(Panel, ClicksAndKeysReachThePanelThroughTheEventLoop)
{
    World &w = app_world();
    drain();  // the exposures of start-up
    send_button(ButtonPress, MASS, 1);
    send_button(ButtonRelease, MASS, 1);
    drain();
    EXPECT_EQ(panel.mode, M_MASS);
    EXPECT_TRUE(lit_at(8, 58));

    // A typed time step: click the box, keys, Return.
    point box = {box_x(SL_DT), slider_y(SL_DT)};
    send_button(ButtonPress, box, 1);
    send_button(ButtonRelease, box, 1);
    for (KeySym ks : {XK_0, XK_period, XK_5})
        send_key(ks);
    drain();
    EXPECT_EQ(widgets.key_active, SL_DT);
    EXPECT_TRUE(box_shows(SL_DT, "0.5", true));
    send_key(XK_Return);
    drain();
    EXPECT_EQ(widgets.key_active, -1);
    EXPECT_EQ(w.params.cur_dt, 0.5);
    EXPECT_TRUE(box_shows(SL_DT, "    0.5000"));

    send_button(ButtonPress, QUIT, 1);
    send_button(ButtonRelease, QUIT, 1);
    drain();
    EXPECT_EQ(panel.quitting, 1);
    EXPECT_FALSE(x_event());
}

// Keys typed into Kspring's box as a user types them, Return at the end
// when the keys end with '!': '<', '>', '^' and '_' stand for the Left,
// Right, Up and Down arrows.
struct typed_case {
    const char *keys;
    double kspring;
    const char *message;  // the strip's message afterwards, "" for none
    bool stays_open;
    const char *box;  // what the box shows while it stays open
};

class TypedValues : public Panel, public ::testing::WithParamInterface<typed_case> {};

KeySym keysym_of(char c)
{
    switch (c) {
    case '<': return XK_Left;
    case '>': return XK_Right;
    case '^': return XK_Up;
    case '_': return XK_Down;
    case ',': return XK_comma;
    case '.': return XK_period;
    case '-': return XK_minus;
    default: return XStringToKeysym(std::string(1, c).c_str());
    }
}

TEST_P(TypedValues, AreReadClampedOrRefusedWithAMessage)
{
    World &w = app_world();
    const typed_case &c = GetParam();
    drain();
    point box = {box_x(SL_KSPRING), slider_y(SL_KSPRING)};
    send_button(ButtonPress, box, 1);
    send_button(ButtonRelease, box, 1);
    for (const char *k = c.keys; *k; k++)
        send_key(*k == '!' ? XK_Return : keysym_of(*k));
    drain();
    EXPECT_EQ(w.params.cur_ks, c.kspring);
    std::string shown = strip_text();
    if (c.message[0])
        EXPECT_EQ(shown, c.message);
    else
        EXPECT_EQ(shown.find("Kspring:"), std::string::npos) << shown;
    EXPECT_EQ(widgets.key_active, c.stays_open ? SL_KSPRING : -1);
    if (c.stays_open) {
        EXPECT_TRUE(box_shows(SL_KSPRING, c.box, true));
        send_key(XK_Escape);
        drain();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kspring, TypedValues,
    ::testing::Values(
        typed_case{"12,5!", 12.5, "", false, ""}, typed_case{"12.5!", 12.5, "", false, ""},
        typed_case{"1e9!", 10000000.0,
                   "Kspring: 1e9 is above the maximum 10000000.00; set to the maximum", false, ""},
        typed_case{"0!", 0.01, "Kspring: 0 is below the minimum 0.01; set to the minimum", false,
                   ""},
        typed_case{"1..2!", 1.0, "Kspring: 1..2 is not a number", true, "1..2"},
        typed_case{"1a2!", 12.0, "", false, ""},          // letters are not taken
        typed_case{"3^>4<_!", 34.0, "", false, ""},       // arrows leave the text
        typed_case{"^>", 1.0, "", true, "      1.00"}));  // nor do they empty the box

// A value past the range names the slider it was typed into, the grid
// spacing too, whose label on the panel is the Grid Snap box beside it.
TEST_F(Panel, ATypedValuePastTheRangeNamesItsSlider)
{
    for (int i = 0; i < SL_NUM; i++) {
        SCOPED_TRACE(i);
        drain();
        point box = {box_x(i), slider_y(i)};
        send_button(ButtonPress, box, 1);
        send_button(ButtonRelease, box, 1);
        for (const char *k = "1e9!"; *k; k++)
            send_key(*k == '!' ? XK_Return : keysym_of(*k));
        drain();
        std::string shown = strip_text();
        size_t at = shown.find(": 1e9 is above the maximum ");
        EXPECT_NE(at, std::string::npos) << shown;
        EXPECT_GT(at, 0u) << "no name before " << shown;
        if (i == SL_GSNAP) {
            EXPECT_EQ(shown, "Grid spacing: 1e9 is above the maximum 200; set to the maximum");
        }
    }
}

// The two force sliders hold the current force's values: a value typed past
// their range is set to that force's limit, and the message names that
// force's value and limit.
TEST_F(Panel, ATypedForceValuePastTheRangeTakesTheCurrentForcesLimit)
{
    World &w = app_world();
    struct Row {
        int force, slider;
        const char *keys;
        double value;
        const char *message;
    } rows[] = {
        {FR_GRAV, SL_FORCE1, "-1e9!", 0.0,
         "Gravity: -1e9 is below the minimum 0.00; set to the minimum"},
        {FR_GRAV, SL_FORCE2, "1e9!", 360.0,
         "Direction: 1e9 is above the maximum 360.00; set to the maximum"},
        {FR_CMASS, SL_FORCE1, "-1e9!", -10000000.0,
         "Magnitude: -1e9 is below the minimum -10000000.00; set to the minimum"},
        {FR_CMASS, SL_FORCE2, "1e9!", 10000000.0,
         "Damping: 1e9 is above the maximum 10000000.00; set to the maximum"},
        {FR_CENTER, SL_FORCE2, "1e9!", 1000.0,
         "Exponent: 1e9 is above the maximum 1000.00; set to the maximum"},
        {FR_WALL, SL_FORCE1, "1e9!", 10000000.0,
         "Magnitude: 1e9 is above the maximum 10000000.00; set to the maximum"},
        {FR_WALL, SL_FORCE2, "1e9!", 1000.0,
         "Exponent: 1e9 is above the maximum 1000.00; set to the maximum"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        w.params = default_params;
        w.chosen_force = FR_GRAV;
        rebuild_panel();
        drain();
        send_button(ButtonPress, force_button(r.force), 1);
        send_button(ButtonRelease, force_button(r.force), 1);
        drain();
        ASSERT_EQ(w.chosen_force, r.force);
        point box = {box_x(r.slider), slider_y(r.slider)};
        send_button(ButtonPress, box, 1);
        send_button(ButtonRelease, box, 1);
        for (const char *k = r.keys; *k; k++)
            send_key(*k == '!' ? XK_Return : keysym_of(*k));
        drain();
        EXPECT_EQ(*slider_var(w.params, r.slider, r.force), r.value);
        EXPECT_EQ(std::string(strip_text()), r.message);
    }
}

// ---- the file-name line ---------------------------------------------------------------

class FileLine : public Panel {
protected:
    static bool line_shows(const std::string &text)
    {
        return shows_text(xres.text_win, 3, 10, text.c_str(), xres.fcolor, 0, 0,
                          std::min<int>(xres.draw_wid, 6 * (int)text.size() + 3), TEXT_HT);
    }
    static int cursor_cells(int column)
    {
        return count_pixels(xres.text_win, 6 * column + 3, 1, 6, 10, xres.hcolor);
    }
};

TEST_F(FileLine, FileButtonsOpenThePromptWithTheCursorAtTheEnd)
{
    // The strip holds the status line, if anything.
    EXPECT_EQ(count_pixels(xres.text_win, 0, 0, xres.draw_wid, TEXT_HT, xres.hcolor), 0);
    std::string idle = strip_text();
    if (idle.empty())
        EXPECT_EQ(count_pixels(xres.text_win, 0, 0, xres.draw_wid, TEXT_HT, xres.fcolor), 0);
    else
        EXPECT_TRUE(line_shows(idle));
    std::strcpy(file_line.filename, "/data/");
    struct {
        point button;
        int op;
        const char *prompt;
    } cases[] = {
        {LOAD_FILE, F_LOAD, "Load file: "},
        {SAVE_FILE, F_SAVE, "Save file: "},
        {INSERT_FILE, F_INSERT, "Insert file: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prompt);
        file_line.cursor_pos = 1;
        click(c.button);
        EXPECT_EQ(file_line.file_op, c.op);
        EXPECT_EQ(file_line.cursor_pos, 6);
        std::string line = std::string(c.prompt) + file_line.filename;
        EXPECT_TRUE(line_shows(line));
        EXPECT_GT(cursor_cells((int)line.size()), 50);  // the block, nothing over it
        EXPECT_EQ(cursor_cells((int)line.size() - 1), 0);
    }
    // Closed again: the prompt and its cursor are gone, the idle line is back.
    file_line.file_op = F_NONE;
    disp_filename(0);
    if (idle.empty())
        EXPECT_EQ(count_pixels(xres.text_win, 0, 0, xres.draw_wid, TEXT_HT, xres.fcolor), 0);
    else
        EXPECT_TRUE(line_shows(idle));
    EXPECT_EQ(count_pixels(xres.text_win, 0, 0, xres.draw_wid, TEXT_HT, xres.hcolor), 0);
}

// A file button opens the line afresh while it asks whether to replace a
// file: the prompt with the name is back, the question gone, the file kept.
TEST_F(FileLine, AFileButtonTakesTheQuestionAway)
{
    qmtest::scratch_dir dir("qm-file-line-test");
    ASSERT_FALSE(dir.path().empty());
    const std::string theirs = "#1.0 *** Quivermesh data file\n";
    dir.write("theirs.qmf", theirs);
    const std::string name = dir.file("theirs");
    const std::string question = name + ".qmf exists: Return replaces it, Escape keeps it";
    struct {
        point button;
        int op;
        const char *prompt;
    } rows[] = {
        {SAVE_FILE, F_SAVE, "Save file: "},
        {LOAD_FILE, F_LOAD, "Load file: "},
        {INSERT_FILE, F_INSERT, "Insert file: "},
    };
    drain();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.prompt);
        std::snprintf(file_line.filename, sizeof file_line.filename, "%s", name.c_str());
        click(SAVE_FILE);
        send_key(XK_Return);
        drain();
        ASSERT_TRUE(line_shows(question));
        click(r.button);
        drain();
        EXPECT_EQ(file_line.file_op, r.op);
        EXPECT_TRUE(line_shows(r.prompt + name));
        EXPECT_EQ(dir.read("theirs.qmf"), theirs);
        file_line.file_op = F_NONE;
        disp_filename(0);
    }
}

TEST_F(FileLine, LongNamesScrollToKeepTheCursorCellVisible)
{
    std::string name;
    for (int i = 0; i < 200; i++)
        name += char('a' + i % 26);
    std::strcpy(file_line.filename, name.c_str());
    click(INSERT_FILE);
    const std::string line = "Insert file: " + name;
    const int m = (xres.draw_wid - 6) / 6;
    int L = (int)line.size();
    int s = L + 1 - m;
    ASSERT_GT(s, 13);  // the prompt has scrolled off
    EXPECT_TRUE(line_shows(line.substr(s, m - 1)));
    EXPECT_GT(cursor_cells(L - s), 50);
    EXPECT_EQ(cursor_cells(L - s - 1), 0);

    // The cursor in the middle of the name: the line starts so that the
    // cursor cell is the last visible one, and the text runs on over it.
    file_line.cursor_pos = 150;
    disp_filename(0);
    L = 13 + 150;
    s = L + 1 - m;
    EXPECT_TRUE(line_shows(line.substr(s, m - 1)));
    EXPECT_GT(cursor_cells(L - s), 10);
    EXPECT_LT(cursor_cells(L - s), 60);

    // Near the start nothing scrolls.
    file_line.cursor_pos = 0;
    disp_filename(0);
    EXPECT_TRUE(line_shows(line.substr(0, 13)));
    EXPECT_GT(cursor_cells(13), 10);
    EXPECT_EQ(cursor_cells(12), 0);
}

TEST_F(FileLine, ACursorBeyondTheNameIsKeptOnIt)
{
    std::strcpy(file_line.filename, "abc");
    file_line.file_op = F_SAVE;
    file_line.cursor_pos = 90;
    disp_filename(0);
    EXPECT_EQ(file_line.cursor_pos, 3);
    file_line.cursor_pos = -4;
    disp_filename(0);
    EXPECT_EQ(file_line.cursor_pos, 0);
    EXPECT_TRUE(line_shows("Save file: "));
}

}  // namespace
