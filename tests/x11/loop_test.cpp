// The event loop driven by real events from the server: exposure merging,
// resizing (including to no room at all), moves, keys, the title click, the
// pointer-sample ring and the window manager's close message.
#include <X11/keysym.h>

#include <cstring>
#include <string>

#include "app/filename_line.h"
#include "app/mouse.h"
#include "core/file.h"
#include "core/pacing.h"
#include "core/phys.h"
#include "display_support.h"

using namespace qmtest;

namespace {

// Sends synthetic and server-made X events to the program's own windows and lets x_event handle
// them, then checks the windows, the pixmap, the world and the loop's state. Where a test counts
// calls it runs XSync first, so that the events are queued, and calls x_event itself; elsewhere
// pump works the queue off. The fixture restores the window size and the quit flag around each
// test, because all of them share one display connection and one set of windows. The later tests
// switch panel.action to running and let x_event advance the simulation.
class LoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bring_up(); }
    // The queue is worked off before restore_size, which compares the size the program has
    // recorded; with a resize still pending that record would be out of date. The quit flag is
    // cleared first because x_event returns false while it is set.
    void SetUp() override
    {
        ASSERT_NE(xres.dpy, nullptr);
        fresh_store();
        panel.quitting = 0;
        pump();
        restore_size();
    }
    void TearDown() override { restore_size(); }

    // The request alone does not change xres. The program learns its new size from the event, so
    // pump has to run before any caller looks at the fields.
    static void resize_main(int w, int h)
    {
        XResizeWindow(xres.dpy, xres.main_win, w, h);
        pump();
    }
    static void restore_size()
    {
        if (xres.main_wid != MAIN_WID || xres.main_ht != MAIN_HT)
            resize_main(MAIN_WID, MAIN_HT);
    }
    // XGetGeometry insists on places for the root window, the border and the depth, which are of
    // no use to the callers. It asks the server, so the result is independent of what xres has
    // recorded.
    static void geometry(Drawable d, int *x, int *y, unsigned *w, unsigned *h)
    {
        Window root;
        unsigned border, depth;
        XGetGeometry(xres.dpy, d, &root, x, y, w, h, &border, &depth);
    }
    // The event is a copy, so callers can change a field and send theirs again. With a mask of 0
    // the server delivers to the client that created the window, which is how the protocol
    // messages below arrive. Nothing is flushed at this point; the caller's XSync or pump does
    // that.
    static void send(Window w, XEvent ev, long mask)
    {
        ev.xany.window = w;
        ev.xany.display = xres.dpy;
        XSendEvent(xres.dpy, w, False, mask, &ev);
    }
};

TEST_F(LoopTest, QuittingEndsTheLoopAtOnce)
{
    panel.quitting = 1;
    EXPECT_FALSE(x_event());
    panel.quitting = 0;
}

// Exposures of all three windows are handled by one call, which redraws the
// drawing area from its pixmap.
TEST_F(LoopTest, BurstOfExposuresGivesOneRedraw)
{
    review_system(1);
    pump();
    // These 20 x 10 = 200 pixels go into the pixmap alone. They can reach the window just by a
    // copy, which makes them the proof of the redraw.
    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 50, 60, 20, 10);
    // A width and height of 0 clear the whole window, and the final True asks for Expose events.
    // Four such calls explain the minimum of four pending events below.
    XClearArea(xres.dpy, xres.draw_win, 0, 0, 0, 0, True);
    XClearArea(xres.dpy, xres.draw_win, 10, 10, 5, 5, True);
    XClearArea(xres.dpy, xres.acts_win, 0, 0, 0, 0, True);
    XClearArea(xres.dpy, xres.text_win, 0, 0, 0, 0, True);
    XSync(xres.dpy, False);
    ASSERT_GE(XPending(xres.dpy), 4);
    EXPECT_EQ(grab_win().count(50, 60, 69, 69), 0) << "cleared";

    ASSERT_TRUE(x_event());
    XSync(xres.dpy, False);
    XEvent ev;
    // An Expose left in the queue would mean that a further call, and a further redraw, was still
    // to come.
    EXPECT_FALSE(XCheckTypedEvent(xres.dpy, Expose, &ev)) << "every exposure taken by one call";
    EXPECT_EQ(grab_win().count(50, 60, 69, 69), 200) << "the area copied from its pixmap";
}

TEST_F(LoopTest, ResizeRecreatesPixmapAndMovesTextWindow)
{
    add_mass(app_world(), 100, 100);
    Pixmap old = xres.draw_pm;
    resize_main(700, 600);
    EXPECT_EQ(xres.main_wid, 700);
    EXPECT_EQ(xres.main_ht, 600);
    EXPECT_EQ(xres.draw_wid, 499);
    // The drawing area is the window less 201 columns and 15 rows: 700 - 201 = 499 and 600 - 15 =
    // 585. The text window starts one row below it, at 586.
    EXPECT_EQ(xres.draw_ht, 585);
    EXPECT_EQ(app_world().draw_wid, 499) << "the world's area follows the window";
    EXPECT_EQ(app_world().draw_ht, 585);
    ASSERT_NE(xres.draw_pm, (Pixmap)None);
    (void)old;  // the server may hand out the freed id again
    int x, y;
    unsigned w, h;
    geometry(xres.draw_pm, &x, &y, &w, &h);
    EXPECT_EQ(w, 499u);
    EXPECT_EQ(h, 585u);
    geometry(xres.text_win, &x, &y, &w, &h);
    EXPECT_EQ(x, DRAW_X);
    EXPECT_EQ(y, 586);
    EXPECT_EQ(w, 499u);
    EXPECT_EQ(h, (unsigned)TEXT_HT);
    geometry(xres.draw_win, &x, &y, &w, &h);
    EXPECT_EQ(x, DRAW_X);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 499u);
    EXPECT_EQ(h, 585u);
    // Redrawn in full: the mass sits at its row from the new bottom edge.
    EXPECT_EQ(grab_pm().at(100, 585 - 100), 1);
    // The box's last column and row are one less than the size, 499 - 1 and 585 - 1, so the
    // refresh covered the entire new area.
    EXPECT_EQ(drawing.bb_lrx, 498);
    EXPECT_EQ(drawing.bb_lry, 584);
}

TEST_F(LoopTest, MoveWithoutResizeChangesNothing)
{
    review_system(1);
    Pixmap pm = xres.draw_pm;
    // The 8 x 8 = 64 pixels are a marker in the pixmap. Recreating or refreshing it would wipe
    // them, so finding all 64 afterwards shows that the move caused neither.
    XFillRectangle(xres.dpy, xres.draw_pm, xres.drawgc, 0, 0, 8, 8);  // not part of any refresh
    XMoveWindow(xres.dpy, xres.main_win, 30, 40);
    pump();
    EXPECT_EQ(xres.draw_pm, pm);
    EXPECT_EQ(xres.main_wid, MAIN_WID);
    EXPECT_EQ(xres.draw_wid, MAIN_WID - DRAW_X);
    EXPECT_EQ(app_world().draw_wid, MAIN_WID - DRAW_X);
    EXPECT_EQ(grab_pm().count(0, 0, 7, 7), 64) << "no refresh happened";
    // Puts the window back, since restore_size corrects the size but not the position.
    XMoveWindow(xres.dpy, xres.main_win, 0, 0);
    pump();
}

// A window manager may ignore the minimum size; with no room the program
// draws nothing and comes back when there is room again.
TEST_F(LoopTest, NoRoomDrawsNothingUntilThereIsRoom)
{
    World &w = app_world();
    add_mass(w, 100, 100);
    // With 201 columns and 15 rows taken off, the rows cover no width (150 - 201 = -51), no height
    // (10 - 15 = -5), exactly zero in both, and negative in both.
    const int sizes[][2] = {{150, 400}, {400, 10}, {201, 15}, {100, 5}};
    for (auto &s : sizes) {
        resize_main(s[0], s[1]);
        EXPECT_EQ(xres.main_wid, s[0]);
        EXPECT_LE(xres.draw_wid <= 0 || xres.draw_ht <= 0, true);
        EXPECT_EQ(xres.draw_pm, (Pixmap)None) << s[0] << "x" << s[1];
        // Each drawing routine is called directly while there is no pixmap. None may issue a
        // request on it, and the exposure that follows must be survived as well.
        review_system(1);
        review_system(0);
        draw_startup_picture();
        view_system();
        view_subsystem(0, 0, 10, 10);
        XClearArea(xres.dpy, xres.draw_win, 0, 0, 0, 0, True);
        pump();
    }
    resize_main(MAIN_WID, MAIN_HT);
    ASSERT_NE(xres.draw_pm, (Pixmap)None);
    EXPECT_EQ(xres.draw_wid, 642);
    EXPECT_EQ(app_world().draw_wid, 642);
    // The mass added before the window shrank is drawn again, so the world was kept throughout
    // although nothing could be shown.
    EXPECT_EQ(grab_pm().at(100, wy(100)), 1);
}

struct key_case {
    unsigned long keysym;
    bool ignored;
};

// The bare numbers are the neighbours of the ignored keysyms: 0xFFE0 and 0xFFEF lie just outside
// Shift_L to Hyper_R, 0xFF7D and 0xFF80 just outside Mode_switch and Num_Lock. They catch a range
// that is one too wide. ignored_key takes nothing but a keysym, so no fixture is used.
TEST(KeyFilter, ModifierKeysNeverReachKeyHandling)
{
    const key_case cases[] = {
        {XK_Shift_L, true},    {XK_Shift_R, true},    {XK_Control_L, true},   {XK_Control_R, true},
        {XK_Caps_Lock, true},  {XK_Shift_Lock, true}, {XK_Meta_L, true},      {XK_Meta_R, true},
        {XK_Alt_L, true},      {XK_Alt_R, true},      {XK_Super_L, true},     {XK_Super_R, true},
        {XK_Hyper_L, true},    {XK_Hyper_R, true},    {XK_Mode_switch, true}, {XK_Num_Lock, true},
        {XK_Multi_key, true},  {0xFFE0, false},       {0xFFEF, false},        {0xFF7D, false},
        {0xFF80, false},       {XK_a, false},         {XK_Q, false},          {XK_Return, false},
        {XK_BackSpace, false}, {XK_Left, false},      {XK_Escape, false},     {NoSymbol, false},
    };
    for (const key_case &c : cases)
        EXPECT_EQ(ignored_key(c.keysym), c.ignored) << std::hex << c.keysym;
}

// Real key events reach the file-name line, modifiers in between or not.
TEST_F(LoopTest, KeysReachKeyHandling)
{
    // Opening the line by hand gives the typed letters somewhere visible to go; without it there
    // would be no text to check.
    file_line.file_op = F_LOAD;
    file_line.filename[0] = '\0';
    file_line.cursor_pos = 0;
    // The modifier presses carry no modifier state into the next event, so b after Control_L is
    // still a plain letter and must be appended.
    const KeySym keys[] = {XK_a, XK_Shift_L, XK_Num_Lock, XK_Control_L, XK_b};
    for (KeySym ks : keys) {
        XEvent ev;
        memset(&ev, 0, sizeof ev);
        ev.type = KeyPress;
        ev.xkey.keycode = XKeysymToKeycode(xres.dpy, ks);
        ev.xkey.root = DefaultRootWindow(xres.dpy);
        ev.xkey.same_screen = True;
        // A keycode of 0 means that the server's keyboard has no such key. That is acceptable for
        // a modifier; if a or b were missing, the comparison below would fail.
        if (ev.xkey.keycode == 0)
            continue;
        send(xres.text_win, ev, KeyPressMask);
    }
    pump();
    EXPECT_STREQ(file_line.filename, "ab");
    file_line.file_op = F_NONE;
}

TEST_F(LoopTest, TitleClickShowsTheStartupPicture)
{
    World &w = app_world();
    add_mass(w, 100, 100).radius(5);  // clear of where the picture goes
    review_system(1);
    EXPECT_EQ(grab_win().at(100, wy(100)), 1);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = ButtonPress;
    ev.xbutton.x = 50;
    ev.xbutton.y = 30;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    send(xres.acts_win, ev, ButtonPressMask);
    // The release reuses the press event, so both have the same position and count as a click.
    ev.type = ButtonRelease;
    send(xres.acts_win, ev, ButtonReleaseMask);
    pump();
    image win = grab_win();
    // The picture is centred in the drawing area. The checks below want ink inside its box, none
    // in the columns to its left, and the mass gone from where it was just seen.
    int x0 = (xres.draw_wid - STARTUP_WID) / 2, y0 = (xres.draw_ht - STARTUP_HT) / 2;
    EXPECT_EQ(win.at(100, wy(100)), 0) << "the structure is cleared away";
    EXPECT_GT(win.count(x0, y0, x0 + STARTUP_WID - 1, y0 + STARTUP_HT - 1), 500);
    EXPECT_EQ(win.count(0, 0, x0 - 1, xres.draw_ht - 1), 0);
}

TEST_F(LoopTest, PressClearsSamplesAndMotionIsCompressed)
{
    // Non-zero values are planted so that the clearing by the press can be seen. The offset is set
    // to 2 to show that the press empties the samples but leaves the write position alone.
    for (motion_sample &s : loop.mprev)
        s = motion_sample{7, 8, 9};
    loop.moffset = 2;
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = ButtonPress;
    ev.xbutton.x = 400;
    ev.xbutton.y = 300;
    ev.xbutton.button = Button2;
    ev.xbutton.same_screen = True;
    send(xres.draw_win, ev, ButtonPressMask);
    XSync(xres.dpy, False);
    ASSERT_TRUE(x_event());
    for (const motion_sample &s : loop.mprev)
        EXPECT_TRUE(s.x == 0 && s.y == 0 && s.t == 0);
    EXPECT_EQ(loop.moffset, 2);
    drop_noexpose();

    // Three queued motions with a button held: one sample, the latest.
    for (int i = 1; i <= 3; i++) {
        XEvent m;
        memset(&m, 0, sizeof m);
        m.type = MotionNotify;
        m.xmotion.x = 400 + 10 * i;
        m.xmotion.y = 300 + i;
        m.xmotion.time = 1000 + i;
        m.xmotion.state = Button2Mask;
        m.xmotion.same_screen = True;
        send(xres.draw_win, m, Button2MotionMask);
    }
    // All three motions have to be in the queue before the single x_event call; handled one at a
    // time they would give three samples.
    XSync(xres.dpy, False);
    ASSERT_TRUE(x_event());
    EXPECT_EQ(loop.moffset, 3);
    // The sample is written at the old offset, 2, and the offset then moves to 3. It holds the
    // values for i = 3: x = 400 + 30, y = 300 + 3 and time 1003.
    EXPECT_EQ(loop.mprev[2].x, 430);
    EXPECT_EQ(loop.mprev[2].y, 303);
    EXPECT_EQ(loop.mprev[2].t, 1003);
    XEvent pending;
    EXPECT_FALSE(XCheckTypedEvent(xres.dpy, MotionNotify, &pending));

    // Motion without a button is not sampled.
    XEvent m;
    // The zeroed event has no button in its state, which is what keeps it out of the ring.
    memset(&m, 0, sizeof m);
    m.type = MotionNotify;
    m.xmotion.x = 5;
    m.xmotion.same_screen = True;
    send(xres.draw_win, m, Button2MotionMask);
    pump();
    EXPECT_EQ(loop.moffset, 3);

    ev.type = ButtonRelease;
    // In a release event the state still names the button being let go, as it describes the moment
    // before the event. The release also ends the press made above, so no button counts as held in
    // the next test.
    ev.xbutton.state = Button2Mask;
    send(xres.draw_win, ev, ButtonReleaseMask);
    pump();
}

TEST_F(LoopTest, CloseButtonQuits)
{
    Atom protocols = XInternAtom(xres.dpy, "WM_PROTOCOLS", False);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = ClientMessage;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    // Same message type with a different protocol in l[0], so the test fails if the program quits
    // on the type alone.
    ev.xclient.data.l[0] = (long)XInternAtom(xres.dpy, "WM_TAKE_FOCUS", False);
    send(xres.main_win, ev, 0);
    pump();
    EXPECT_FALSE(panel.quitting) << "another protocol message is not Quit";

    ev.xclient.data.l[0] = (long)xres.wm_delete_window;
    send(xres.main_win, ev, 0);
    XSync(xres.dpy, False);
    // The call that handles the close message still returns true; the flag it sets makes the next
    // call return false. The flag is cleared at the end so that later calls run again.
    ASSERT_TRUE(x_event());
    EXPECT_TRUE(panel.quitting);
    EXPECT_FALSE(x_event());
    panel.quitting = 0;
}

TEST_F(LoopTest, WindowPropertiesForTheWindowManager)
{
    Atom *protos = nullptr;
    int n = 0;
    // Xlib allocates the list of atoms and, further down, the name; the caller has to release both
    // with XFree.
    ASSERT_TRUE(XGetWMProtocols(xres.dpy, xres.main_win, &protos, &n));
    bool found = false;
    for (int i = 0; i < n; i++)
        found = found || protos[i] == xres.wm_delete_window;
    XFree(protos);
    EXPECT_TRUE(found);
    char *name = nullptr;
    ASSERT_TRUE(XFetchName(xres.dpy, xres.main_win, &name));
    EXPECT_STREQ(name, "Quivermesh");
    XFree(name);
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(xres.dpy, xres.main_win, &hints, &supplied));
    // The minimum fields of the hints mean something only when this flag is set, so it is checked
    // before them.
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, MAIN_MIN_WID);
    EXPECT_EQ(hints.min_height, MAIN_MIN_HT);
}

}  // namespace

namespace {

// While running, the loop never waits: each call without an event is one
// animation step, and since a counted step is charged at least 100
// microseconds, a redraw follows within 201 counted steps whatever the clock
// says.  (At most 9 calls pass between counted steps.)
TEST_F(LoopTest, RunningLoopStepsAndRedraws)
{
    World &w = app_world();
    // With forces, viscosity and walls off, the mass keeps its velocity in a straight line and
    // meets nothing, so its position depends on the number of steps alone. The fixed step of 0.025
    // makes the distance predictable.
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    w.params.cur_visc = 0;
    w.params.adaptive_step = 0;
    w.params.cur_dt = 0.025;
    w.params.w_top = w.params.w_left = w.params.w_right = w.params.w_bottom = 0;
    int m = add_mass(w, 100, 300).radius(1);
    w.masses[m].vx = 2.0;  // pixels per unit of simulated time: about 180 in all
    w.masses[m].mass_val = 1.0;
    review_system(1);
    pump();
    ASSERT_EQ(grab_win().at(100, wy(300)), 1);

    panel.action = ACTION_RUNNING;
    // 2 x 201 x 9 + 10 = 3628 calls: enough for two redraws at up to 9 calls per counted step, and
    // a few to spare. With one step a call the mass travels 3628 x 0.025 x 2, about 181 pixels, so
    // the bound of 120 below leaves ample room.
    for (int i = 0; i < 2 * 201 * 9 + 10; i++)
        ASSERT_TRUE(x_event());
    panel.action = ACTION_STOPPED;
    pump();

    EXPECT_GT(w.masses[m].x, 120.0) << "the mass moved";
    image win = grab_win();
    EXPECT_EQ(win.at(100, wy(300)), 0) << "redrawn since it left its start";
    EXPECT_GT(win.count(101, wy(300) - 2, win_last_x(), wy(300) + 2), 0) << "shown further on";
}

// The help shown while running stays over the frames that follow, with the
// run going on underneath, until a key or a click; then the structure is back.
struct help_case {
    const char *what;
    KeySym show;
    // Modifier bits for the key event, needed where the symbol is not the plain one on its key.
    unsigned show_state;
    bool dismiss_by_click;
};

// Adds events sent to the drawing window to the fixture. Both helpers merely queue them; nothing
// is handled until the test calls pump or x_event.
class HelpWhileRunning : public LoopTest, public ::testing::WithParamInterface<help_case> {
protected:
    void key(KeySym ks, unsigned state)
    {
        XEvent ev;
        memset(&ev, 0, sizeof ev);
        ev.type = KeyPress;
        ev.xkey.keycode = XKeysymToKeycode(xres.dpy, ks);
        ev.xkey.state = state;
        ev.xkey.root = DefaultRootWindow(xres.dpy);
        ev.xkey.same_screen = True;
        // A missing key fails the test, since the case cannot be tried without it. The assertion
        // returns from this helper and not from the test, so later checks may fail along with it.
        ASSERT_NE(ev.xkey.keycode, 0);
        send(xres.draw_win, ev, KeyPressMask);
    }
    void click(int x, int y)
    {
        XEvent ev;
        memset(&ev, 0, sizeof ev);
        ev.type = ButtonPress;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = Button1;
        ev.xbutton.same_screen = True;
        send(xres.draw_win, ev, ButtonPressMask);
        ev.type = ButtonRelease;
        send(xres.draw_win, ev, ButtonReleaseMask);
    }
};

TEST_P(HelpWhileRunning, StaysUntilTheNextKeyOrClick)
{
    World &w = app_world();
    const help_case &c = GetParam();
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    w.params.cur_visc = 0;
    w.params.adaptive_step = 0;
    w.params.cur_dt = 0.025;
    w.params.w_top = w.params.w_left = w.params.w_right = w.params.w_bottom = 0;
    int m = add_mass(w, 100, 300).radius(1);
    w.masses[m].vx = 2.0;
    w.masses[m].mass_val = 1.0;
    review_system(1);
    pump();

    panel.action = ACTION_RUNNING;
    key(c.show, c.show_state);
    pump();
    image help = grab_win();
    EXPECT_GT(help.count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1), 2000) << "the help is drawn";
    // The start is taken after the help is up, because the run is already on and the mass may have
    // moved while pump handled the key.
    double x0 = w.masses[m].x;
    for (int i = 0; i < 2 * 201 * 9 + 10; i++)
        ASSERT_TRUE(x_event());
    EXPECT_GT(w.masses[m].x, x0 + 10.0) << "the run went on";
    // Every pixel is compared with the snapshot taken before the 3628 calls. Redraws fall due in
    // that time, so a frame drawn over the help would show as a difference.
    EXPECT_TRUE(grab_win().px == help.px) << "the frames left the help on the screen";

    if (c.dismiss_by_click)
        click(xres.draw_wid - 20, 20);
    else
        key(XK_x, 0);
    pump();
    // The run is stopped and the queue worked off before the window is grabbed, so the position
    // read from the store belongs to the picture being checked.
    panel.action = ACTION_STOPPED;
    pump();
    image win = grab_win();
    // The cast drops the fraction; the box of two pixels to each side makes up for that and for
    // rounding in the drawing.
    int mx = (int)w.masses[m].x;
    EXPECT_GT(win.count(mx - 2, wy(300) - 2, mx + 2, wy(300) + 2), 0) << "the structure is back";
    EXPECT_LT(win.count(0, 0, xres.draw_wid - 1, xres.draw_ht - 1), 100) << "the help is gone";
}

// XKeysymToKeycode names a key, not a symbol. On common layouts the question mark shares its key
// with the slash, so the event needs ShiftMask to be read as a question mark.
INSTANTIATE_TEST_SUITE_P(Keys, HelpWhileRunning,
                         ::testing::Values(help_case{"F1_then_key", XK_F1, 0, false},
                                           help_case{"question_then_click", XK_question, ShiftMask,
                                                     true}),
                         [](const auto &p) { return std::string(p.param.what); });

// Simulated time gained by a running loop over wall seconds at a speed: one
// free mass, no forces, as the loop runs with nothing else to do.
double simulated_in(double seconds, double speed)
{
    World &w = app_world();
    w.params.adaptive_step = 0;
    w.params.cur_dt = 0.025;
    add_mass(w, 100, 300).radius(1);
    run_set_speed(speed);
    // The clock is zeroed just before the run starts, so the value returned at the end is the gain
    // itself.
    w.simulated_time = 0.0;
    panel.action = ACTION_RUNNING;
    double end = pace_clock() + seconds;
    while (pace_clock() < end)
        x_event();
    panel.action = ACTION_STOPPED;
    // The speed outlives this call, so it is put back to unpaced for the tests that count steps
    // and must not wait for the wall clock.
    run_set_speed(SPEED_UNPACED);
    return w.simulated_time;
}

// Loose bounds: a loaded machine may fall behind, never run ahead.
TEST_F(LoopTest, APacedRunAdvancesAtItsSpeed)
{
    // Two seconds at speed 10 ideally give 20 units of simulated time; the bounds are half and
    // double that.
    double t = simulated_in(2.0, 10.0);
    EXPECT_GE(t, 10.0);
    EXPECT_LE(t, 40.0);
}

// At 0.025 a step, 200 units take 8000 steps in two seconds, ten times what the paced run above
// aims for.
TEST_F(LoopTest, AnUnpacedRunGoesFarFaster) { EXPECT_GT(simulated_in(2.0, SPEED_UNPACED), 200.0); }

}  // namespace
