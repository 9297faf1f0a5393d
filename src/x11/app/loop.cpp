// One turn of the main loop: a single X event, or the idle work (auto-repeat
// tick, the blocking wait while stopped, one animation step).
#include "app/loop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/filename_line.h"
#include "app/graphs_window.h"
#include "app/keypress.h"
#include "app/lab_overlay.h"
#include "app/mouse.h"
#include "app/panel.h"
#include "app/run.h"
#include "app/strip.h"
#include "core/pacing.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

loop_state loop;

static const long REPEAT_US = 30000;  // auto-repeat period of a held arrow
static const long FRAME_US = 20000;   // wall time between animation redraws
static const long MIN_STEP_US = 100;  // least time charged to a counted step

extern "C" void note_signal(int sig)
{
    int saved = errno;
    loop.caught_signal = sig;
    if (loop.wake_pipe[1] >= 0) {
        ssize_t r = write(loop.wake_pipe[1], "", 1);
        (void)r;
    }
    errno = saved;
}

void watch_signals()
{
    if (loop.wake_pipe[0] < 0 && pipe(loop.wake_pipe) == 0) {
        for (int fd : loop.wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa = {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

int ending_signal() { return loop.caught_signal; }

static long usec_between(const timeval &a, const timeval &b)
{
    return (b.tv_sec - a.tv_sec) * 1000000L + (b.tv_usec - a.tv_usec);
}

bool ignored_key(unsigned long ks)
{
    return (ks >= XK_Shift_L && ks <= XK_Hyper_R) || ks == XK_Mode_switch || ks == XK_Num_Lock ||
           ks == XK_Multi_key;
}

static void handle_key(XKeyEvent &e)
{
    char buf[1] = {0};
    KeySym ks = NoSymbol;
    int n = XLookupString(&e, buf, 1, &ks, nullptr);
    if (ignored_key(ks))
        return;
    strip_dismiss();
    dismiss_help();
    key_press(n > 0 ? (unsigned char)buf[0] : 0, ks, e.window);
}

// Pointer positions reach the widgets and the editing in world pixels.
static void to_world(int &x, int &y)
{
    x /= xres.scale_k;
    y /= xres.scale_k;
}

static void handle_press(XButtonEvent &e)
{
    to_world(e.x, e.y);
    strip_dismiss();
    dismiss_help();
    if (check_widgets(e.window, e.x, e.y, e.button, CW_PRESS))
        return;
    if (e.window == xres.draw_win) {
        // Ctrl and the first button measure with the ruler instead of
        // editing.
        if (ruler_dragging())
            return;
        if (e.button == Button1 && (e.state & ControlMask) && !mouse_gesture_active()) {
            ruler_press(e.x, e.y);
            return;
        }
        for (motion_sample &s : loop.mprev)
            s = motion_sample{0, 0, 0};
        mouse_event(ME_PRESS, e.x, e.y, e.button, (e.state & ShiftMask) ? 1 : 0);
    } else if (graphs_window_is(e.window)) {
        graphs_click(e.x, e.y, e.button);
    } else if (e.window == xres.acts_win && e.x >= TITLE_X && e.x < TITLE_X + TITLE_WID &&
               e.y >= TITLE_Y && e.y < TITLE_Y + TITLE_HT) {
        draw_startup_picture();
        view_system();
    }
}

static void handle_release(XButtonEvent &e)
{
    to_world(e.x, e.y);
    if (check_widgets(e.window, e.x, e.y, e.button, CW_RELEASE))
        return;
    if (e.window == xres.draw_win) {
        if (ruler_dragging())
            ruler_release(e.x, e.y);
        else
            mouse_event(ME_RELEASE, e.x, e.y, e.button, 0);
    }
}

static void handle_motion(XEvent &ev)
{
    // Only the latest queued motion of this window matters.
    while (XCheckTypedWindowEvent(xres.dpy, ev.xmotion.window, MotionNotify, &ev))
        ;
    XMotionEvent &e = ev.xmotion;
    to_world(e.x, e.y);
    if (!(e.state & (Button1Mask | Button2Mask | Button3Mask)))
        return;
    if (check_widgets(e.window, e.x, e.y, 0, CW_MOTION))
        return;
    loop.mprev[loop.moffset] = motion_sample{e.x, e.y, (int)e.time};
    loop.moffset = (loop.moffset + 1) % MPREV_NUM;
    if (e.window == xres.draw_win) {
        if (ruler_dragging())
            ruler_motion(e.x, e.y);
        else
            mouse_event(ME_MOTION, e.x, e.y, 0, 0);
    }
}

static void handle_expose(const XExposeEvent &e)
{
    bool graphs_too = graphs_window_is(e.window), main_too = !graphs_too;
    XEvent more;
    while (XCheckTypedEvent(xres.dpy, Expose, &more)) {
        bool g = graphs_window_is(more.xexpose.window);
        graphs_too = graphs_too || g;
        main_too = main_too || !g;
    }
    if (graphs_too)
        graphs_expose();
    if (!main_too)
        return;
    redisplay_widgets();
    view_system();
    lab_overlay_draw();
    mouse_event(ME_OVERLAY, 0, 0, 0, 0);
    disp_filename(0);
}

static void handle_configure(XConfigureEvent &e)
{
    if (e.window != xres.main_win || (e.width == xres.main_wid && e.height == xres.main_ht))
        return;
    xres.main_wid = e.width;
    xres.main_ht = e.height;
    // The window's drawing area and the world's, which the physics and the
    // file see, stay the same size.
    xres.draw_wid = draw_area_wid(xres.main_wid / xres.scale_k);
    xres.draw_ht = draw_area_ht(xres.main_ht / xres.scale_k);
    World &world = app_world();
    world.draw_wid = xres.draw_wid;
    world.draw_ht = xres.draw_ht;
    reset_bbox();
    if (xres.draw_pm != None)
        XFreePixmap(xres.dpy, xres.draw_pm);
    make_draw_pm();
    if (help_shown())
        draw_help_picture();
    else
        review_system(1);
    // X refuses empty windows: while there is no room they keep one pixel.
    int w = xres.draw_wid > 0 ? xres.draw_wid : 1, h = xres.draw_ht > 0 ? xres.draw_ht : 1;
    s_move_resize(xres.text_win, DRAW_X, (xres.draw_ht > 0 ? xres.draw_ht : 0) + 1, w, TEXT_HT);
    s_move_resize(xres.draw_win, DRAW_X, 0, w, h);
}

static void handle_client_message(XClientMessageEvent &e)
{
    if (loop.protocols == None)
        loop.protocols = XInternAtom(xres.dpy, "WM_PROTOCOLS", False);
    if (e.message_type == loop.protocols && e.format == 32 &&
        (Atom)e.data.l[0] == xres.wm_delete_window) {
        // Closing the graphs window leaves the program running.
        if (graphs_window_is(e.window))
            graphs_close();
        else
            panel.quitting = 1;
    }
}

static void handle_event(XEvent &ev)
{
    switch (ev.type) {
    case KeyPress: handle_key(ev.xkey); break;
    case ButtonPress: handle_press(ev.xbutton); break;
    case ButtonRelease: handle_release(ev.xbutton); break;
    case MotionNotify: handle_motion(ev); break;
    case Expose: handle_expose(ev.xexpose); break;
    case ConfigureNotify: handle_configure(ev.xconfigure); break;
    case ClientMessage: handle_client_message(ev.xclient); break;
    default: break;
    }
}

// Waits until the server sends something, a signal comes, the strip's
// message is due to go, or the given time-out (seconds; negative: none)
// passes.
static void wait_for_server(double timeout)
{
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(xres.xfd, &fds);
    int top = xres.xfd;
    if (loop.wake_pipe[0] >= 0) {
        FD_SET(loop.wake_pipe[0], &fds);
        if (loop.wake_pipe[0] > top)
            top = loop.wake_pipe[0];
    }
    timeval left;
    bool timed = strip_time_left(&left);
    if (timeout >= 0) {
        timeval t;
        pace_timeout(timeout, t);
        if (!timed || t.tv_sec < left.tv_sec ||
            (t.tv_sec == left.tv_sec && t.tv_usec < left.tv_usec))
            left = t;
        timed = true;
    }
    // An interrupted wait just ends this turn; the next one looks again.
    select(top + 1, &fds, nullptr, nullptr, timed ? &left : nullptr);
    if (loop.wake_pipe[0] >= 0 && FD_ISSET(loop.wake_pipe[0], &fds)) {
        char drain[16];
        while (read(loop.wake_pipe[0], drain, sizeof drain) > 0)
            ;
    }
}

// While stopped and idle, the work goes to the recovery file now and then;
// the wait wakes for it at least this often.
static const double AUTOSAVE_WAKE = RECOVERY_INTERVAL;
// The write waits for a pause in the user's input, so that it never delays
// the answer to a click in a burst of editing.
static const double AUTOSAVE_PAUSE = 1.0;

// The time-out of the stopped wait: short while a write waits for the pause.
static double autosave()
{
    if (mouse_gesture_active() || widgets.cur_but >= 0)
        return AUTOSAVE_WAKE;
    const World &w = app_world();
    double now = pace_clock();
    if (!recovery_due(w, now))
        return AUTOSAVE_WAKE;
    double quiet = now - loop.last_input;
    if (quiet < AUTOSAVE_PAUSE)
        return AUTOSAVE_PAUSE - quiet;
    recovery_autosave(w, now);
    return AUTOSAVE_WAKE;
}

// The bounding-box refresh of the running animation, and a wait until the
// server has drawn it so that the simulation does not run ahead of the picture.
static void redraw_animation()
{
    review_system(0);
    show_status();
    graphs_follow();
    XSync(xres.dpy, False);
}

bool x_event()
{
    if (panel.quitting || loop.caught_signal)
        return false;
    strip_expire();
    XFlush(xres.dpy);
    if (XPending(xres.dpy)) {
        XEvent ev;
        XNextEvent(xres.dpy, &ev);
        handle_event(ev);
        loop.status_due = true;
        loop.last_input = pace_clock();
        XFlush(xres.dpy);
        return true;
    }

    // Stopped, the status line follows every change, once the events that
    // came together are handled: its energy sums run over the whole store.
    if (loop.status_due && panel.action == ACTION_STOPPED) {
        show_status();
        graphs_follow();
    }
    loop.status_due = false;

    // A redraw that input overtook is made now, before any other idle work.
    if (loop.redraw_due) {
        loop.redraw_due = false;
        redraw_animation();
        return true;
    }

    if (widgets.scan_flag) {
        if (loop.repeat_tpo.tv_sec == 0)
            gettimeofday(&loop.repeat_tpo, nullptr);
        gettimeofday(&loop.repeat_tp, nullptr);
        if (usec_between(loop.repeat_tpo, loop.repeat_tp) > REPEAT_US) {
            loop.repeat_tpo = loop.repeat_tp;
            check_widgets(xres.acts_win, 0, 0, 0, CW_REPEAT);
        }
    } else if (panel.action == ACTION_STOPPED) {
        wait_for_server(autosave());
    }

    if (panel.action == ACTION_STOPPED)
        return true;

    // A paced run waits in the select, so that events are handled the
    // moment they come; a held arrow keeps polling for its repeat instead.
    bool paced = run_speed() != SPEED_UNPACED;
    if (paced) {
        double wait = run_wait();
        if (wait > 0) {
            if (!widgets.scan_flag)
                wait_for_server(wait);
            return true;
        }
    }

    // Unpaced, the frame clock counts the steps after which a redraw is
    // due; paced, every step counts, as each can be far apart.
    if (run_step() || paced) {
        if (!loop.started) {
            gettimeofday(&loop.frame_last, nullptr);
            loop.started = true;
        }
        loop.frame_prev = loop.frame_last;
        gettimeofday(&loop.frame_last, nullptr);
        long d = usec_between(loop.frame_prev, loop.frame_last);
        if (d < MIN_STEP_US)
            d = MIN_STEP_US;
        loop.totaldiff += d;
        if (loop.totaldiff > FRAME_US) {
            loop.totaldiff = 0;
            // With a big structure a step and a redraw each take tens of
            // milliseconds; input that came in during the step is handled
            // first, so that a click waits for at most one step.
            if (XPending(xres.dpy))
                loop.redraw_due = true;
            else
                redraw_animation();
        }
    }
    return true;
}
