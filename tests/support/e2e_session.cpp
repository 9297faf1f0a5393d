/*
 * Runs the real program on a test X server and works it from outside, as a user would.
 * Session::start launches Program in a scratch folder with a controlled environment, then has
 * Driver find the program's windows; the other Driver calls that name those windows need that
 * attach to have succeeded. Input goes in through XTEST, and barrier() tells when the program has
 * caught up with it. Results are read back as window images, saved files, the exit status and the
 * captured standard error.
 */
#include "e2e_session.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text_file.h"

extern char **environ;

namespace e2e {

namespace {

// Reaps pid within timeout_ms; true with the raw wait status when it ended.
bool reap(pid_t pid, int timeout_ms, int *raw)
{
    long end = now_ms() + timeout_ms;
    for (;;) {
        pid_t r = waitpid(pid, raw, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0)
            return false;
        // Tested after waitpid, so a timeout of 0 still looks once; running() relies on that.
        if (now_ms() > end)
            return false;
        sleep_ms(10);
    }
}

// Xlib's default handler ends the process on a protocol error. With this one the failed request
// returns to its caller, which sees a null image or a zero result.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// Unsets every QUIVERMESH_* variable, so that a setting in the environment
// of whoever runs the tests cannot reach the program.  Names are copied
// first: unsetenv changes environ under the loop.
void clear_own_settings()
{
    std::vector<std::string> names;
    // The 11 characters compared include the underscore, so QUIVERMESHDIR does not match here;
    // Program sets that one itself.
    for (char **e = environ; *e; e++)
        if (!strncmp(*e, "QUIVERMESH_", 11))
            names.emplace_back(*e, strcspn(*e, "="));
    for (const std::string &n : names)
        unsetenv(n.c_str());
}

}  // namespace

// ---------------------------------------------------------------- Scratch

Scratch::Scratch() : scratch_dir("qm-e2e")
{
    if (path_.empty())
        return;
    for (const char *sub : {"home", "state"})
        if (mkdir(file(sub).c_str(), 0755) != 0) {
            // When "state" fails, "home" already exists and has to go before its parent can be
            // removed. The cleared path is what Session::start reports as a missing scratch
            // folder.
            rmdir(file("home").c_str());
            rmdir(path_.c_str());
            path_.clear();
            return;
        }
}

// ---------------------------------------------------------------- Program

Program::Program(const XServer &server, const Scratch &scratch, std::vector<std::string> args)
{
    err_path_ = scratch.file("stderr.txt");
    // A fixed size and position keep window coordinates the same from run to run, and black, white
    // and green are among the colours Driver looks up by name. The caller's arguments follow
    // these.
    std::vector<std::string> argv = {QM_PROGRAM, "-geometry", "843x565+0+0", "-fg",  "black",
                                     "-bg",      "white",     "-hl",         "green"};
    argv.insert(argv.end(), args.begin(), args.end());
    // A failed fork leaves -1 in pid_, which wait_exit, running and the destructor treat as no
    // process.
    pid_ = fork();
    if (pid_ == 0) {
        // The kernel kills the program if the test process dies first, so a crashed test leaves
        // none behind; the setting survives execv.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The dispositions a shell gives a program, whatever the test's are.
        signal(SIGPIPE, SIG_DFL);
        if (chdir(scratch.path().c_str()) != 0)
            _exit(126);
        // Goes before the setenv calls, so that the inherited settings are gone when the program's
        // own are put in place.
        clear_own_settings();
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("QUIVERMESHDIR", (scratch.path() + "/").c_str(), 1);
        setenv("HOME", scratch.file("home").c_str(), 1);
        setenv("XDG_STATE_HOME", scratch.file("state").c_str(), 1);
        // Standard error goes to the file that stderr_text() reads later, while input and output
        // go to /dev/null.
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        if (err >= 0)
            dup2(err, 2);
        std::vector<char *> cargv;
        for (auto &a : argv)
            cargv.push_back(const_cast<char *>(a.c_str()));
        cargv.push_back(nullptr);
        execv(QM_PROGRAM, cargv.data());
        // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process; wait_exit then reports 127.
        _exit(127);
    }
}

Program::~Program()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    // Otherwise the blocking wait after SIGKILL leaves no zombie.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int raw;
        waitpid(pid_, &raw, 0);
    }
}

bool Program::wait_exit(int timeout_ms, int *status)
{
    if (pid_ <= 0)
        return false;
    // waitpid hands out a child's status once, so it is kept and later calls answer from status_.
    if (!reaped_) {
        int raw = 0;
        if (!reap(pid_, timeout_ms, &raw))
            return false;
        reaped_ = true;
        // Follows the shell's convention: exit(3) gives 3, and death by SIGKILL (9) gives 137.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    *status = status_;
    return true;
}

bool Program::running()
{
    int status;
    // This may reap the program, but the status is cached, so a later wait_exit still gets it.
    return pid_ > 0 && !wait_exit(0, &status);
}

std::string Program::stderr_text() const { return qmtest::read_text(err_path_); }

bool has_runtime_report(const std::string &text)
{
    // UndefinedBehaviorSanitizer by default prints "runtime error:" and lets the program go on, so
    // an exit status of 0 does not rule out a report; hence the search of the text.
    static const char *const marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                        "runtime error:", "SUMMARY: AddressSanitizer",
                                        "SUMMARY: UndefinedBehaviorSanitizer"};
    for (const char *m : marks)
        if (text.find(m) != std::string::npos)
            return true;
    return false;
}

// ---------------------------------------------------------------- Image

Image::Image(XImage *img) : img_(img) {}

// An Image owns its XImage. Moving takes the pointer and leaves null in the source, so each one is
// destroyed once.
Image::~Image()
{
    if (img_)
        XDestroyImage(img_);
}

Image::Image(Image &&o) noexcept : img_(o.img_) { o.img_ = nullptr; }

Image &Image::operator=(Image &&o) noexcept
{
    if (this != &o) {
        if (img_)
            XDestroyImage(img_);
        img_ = o.img_;
        o.img_ = nullptr;
    }
    return *this;
}

int Image::width() const { return img_ ? img_->width : 0; }

int Image::height() const { return img_ ? img_->height : 0; }

unsigned long Image::pixel(int x, int y) const
{
    // A missing image or a point outside it gives 0, which can also be a real pixel value, so 0
    // does not signal an error.
    if (!img_ || x < 0 || y < 0 || x >= img_->width || y >= img_->height)
        return 0;
    return XGetPixel(img_, x, y);
}

int Image::count(unsigned long value, int x0, int y0, int x1, int y1) const
{
    if (!img_)
        return 0;
    // Both corners are inclusive: x0 = 0 and x1 = 2 cover three columns. The rectangle is clipped
    // to the image, and one wholly outside ends up with its bounds crossed and counts 0.
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 >= img_->width)
        x1 = img_->width - 1;
    if (y1 >= img_->height)
        y1 = img_->height - 1;
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (XGetPixel(img_, x, y) == value)
                n++;
    return n;
}

bool Image::same_as(const Image &o) const
{
    // Two missing images do not count as the same, so a failed grab cannot pass for a match.
    if (!img_ || !o.img_ || img_->width != o.img_->width || img_->height != o.img_->height)
        return false;
    for (int y = 0; y < img_->height; y++)
        for (int x = 0; x < img_->width; x++)
            if (XGetPixel(img_, x, y) != XGetPixel(o.img_, x, y))
                return false;
    return true;
}

bool Image::save_ppm(const std::string &path) const
{
    if (!img_)
        return false;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "P6\n%d %d\n255\n", img_->width, img_->height);
    for (int y = 0; y < img_->height; y++)
        for (int x = 0; x < img_->width; x++) {
            unsigned long p = XGetPixel(img_, x, y);
            // The shifts fit a visual with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7: pixel 0x123456 is written as 0x12, 0x34, 0x56.
            unsigned char rgb[3] = {(unsigned char)((p & img_->red_mask) >> 16),
                                    (unsigned char)((p & img_->green_mask) >> 8),
                                    (unsigned char)(p & img_->blue_mask)};
            fwrite(rgb, 1, 3, f);
        }
    // fclose writes out what is still buffered, so a failure at that point is reported too.
    return fclose(f) == 0;
}

// ---------------------------------------------------------------- Driver

Driver::Driver(const XServer &server)
{
    if (!server.ok())
        return;
    dpy_ = XOpenDisplay(server.display().c_str());
    if (!dpy_)
        return;
    // The program's windows can vanish under us when it ends.
    XSetErrorHandler(ignore_x_errors);
    int ev, er, maj, min;
    xtest_ = XTestQueryExtension(dpy_, &ev, &er, &maj, &min);
    Colormap cmap = DefaultColormap(dpy_, DefaultScreen(dpy_));
    // Gives the server's pixel value for a colour name, to be compared with grabbed pixels, or 0
    // when the colour cannot be allocated.
    auto alloc = [&](const char *name) {
        XColor c, exact;
        if (XAllocNamedColor(dpy_, cmap, name, &c, &exact))
            return c.pixel;
        return 0UL;
    };
    black_ = alloc("black");
    white_ = alloc("white");
    green_ = alloc("green");
    red_ = alloc("red");
    gc_ = XCreateGC(dpy_, DefaultRootWindow(dpy_), 0, nullptr);
}

Driver::~Driver()
{
    if (dpy_) {
        if (gc_)
            XFreeGC(dpy_, gc_);
        XCloseDisplay(dpy_);
    }
}

bool Driver::attach(int timeout_ms)
{
    if (!dpy_)
        return false;
    long end = now_ms() + timeout_ms;
    // Each pass searches again from the root, since windows appear one by one while the program
    // starts. The main window is looked for among the root's direct children, by its title.
    while (now_ms() <= end) {
        Window root_ret, parent, *kids = nullptr;
        unsigned nkids = 0;
        main_ = 0;
        if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_ret, &parent, &kids, &nkids)) {
            for (unsigned i = 0; i < nkids && !main_; i++) {
                char *name = nullptr;
                if (XFetchName(dpy_, kids[i], &name) && name) {
                    if (!strcmp(name, "Quivermesh"))
                        main_ = kids[i];
                    XFree(name);
                }
            }
            if (kids)
                XFree(kids);
        }
        if (main_) {
            Window *sub = nullptr;
            unsigned nsub = 0;
            acts_ = draw_ = text_ = 0;
            if (XQueryTree(dpy_, main_, &root_ret, &parent, &sub, &nsub)) {
                for (unsigned i = 0; i < nsub; i++) {
                    XWindowAttributes a;
                    if (!XGetWindowAttributes(dpy_, sub[i], &a) || a.map_state != IsViewable)
                        continue;
                    // The subwindows are told apart by geometry: the panel at the origin, the
                    // drawing area at the top from x = 201 times the scale, and the strip in that
                    // same column but lower, 14 times the scale high.
                    if (a.x == 0 && a.y == 0) {
                        acts_ = sub[i];
                    } else if (a.x == 201 * scale_ && a.y == 0) {
                        draw_ = sub[i];
                        draw_w_ = a.width;
                        draw_h_ = a.height;
                    } else if (a.x == 201 * scale_ && a.height == 14 * scale_) {
                        text_ = sub[i];
                    }
                }
                if (sub)
                    XFree(sub);
            }
            // Mapped windows do not prove that the program handles events yet, so a barrier has to
            // pass as well. It gets the time that is left, at least 1 ms.
            if (acts_ && draw_ && text_ && barrier(end - now_ms() > 0 ? end - now_ms() : 1))
                return true;
        }
        sleep_ms(20);
    }
    return false;
}

void Driver::move(Window w, int x, int y)
{
    int rx, ry;
    Window child;
    // XTEST takes root coordinates, so the window's own are translated first; -1 means the screen
    // the pointer is on. XSync waits for the server, not for the program: use barrier() for that.
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, -1, rx, ry, CurrentTime);
    XSync(dpy_, False);
}

void Driver::press(int button)
{
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    XSync(dpy_, False);
}

void Driver::release(int button)
{
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    XSync(dpy_, False);
}

void Driver::click(Window w, int x, int y, int button)
{
    // Returns without waiting for the program to act on the click; panel_click adds that wait.
    move(w, x, y);
    press(button);
    release(button);
}

void Driver::drag(Window w, int x0, int y0, int x1, int y1, int button, int steps)
{
    move(w, x0, y0);
    press(button);
    for (int i = 1; i <= steps; i++) {
        // Distinct server times between samples, so a throw sees a speed.
        sleep_ms(5);
        // Multiplying before dividing makes the last sample land exactly on the end point: from
        // 100 to 200 in 3 steps gives 133, 166 and 200.
        move(w, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    release(button);
}

void Driver::modifier(KeySym sym, bool down)
{
    // A key pressed here stays down until the matching call with down false. A keysym the keyboard
    // lacks sends nothing.
    KeyCode kc = XKeysymToKeycode(dpy_, sym);
    if (kc)
        XTestFakeKeyEvent(dpy_, kc, down, CurrentTime);
    XSync(dpy_, False);
}

void Driver::key(KeySym sym, bool control)
{
    KeyCode kc = XKeysymToKeycode(dpy_, sym);
    if (!kc)
        return;
    // Shift is added when the symbol sits on the key's second level and not its first: "A" needs
    // it, "a" does not. A Shift the caller already holds is left alone for "a", since the release
    // below depends on this same flag.
    bool shift =
        XkbKeycodeToKeysym(dpy_, kc, 0, 0) != sym && XkbKeycodeToKeysym(dpy_, kc, 0, 1) == sym;
    if (control)
        modifier(XK_Control_L, true);
    if (shift)
        modifier(XK_Shift_L, true);
    XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
    XSync(dpy_, False);
    // Released in the reverse order of pressing, so that no modifier is left down for the next
    // input.
    if (shift)
        modifier(XK_Shift_L, false);
    if (control)
        modifier(XK_Control_L, false);
}

void Driver::type(const std::string &text)
{
    // The unsigned type keeps characters above 127 from becoming negative, and so wrong keysyms. A
    // newline is not its own keysym, hence the case for Return.
    for (unsigned char c : text) {
        KeySym sym = c;  // Latin-1 keysyms equal their characters
        if (c == '\n')
            sym = XK_Return;
        key(sym);
    }
}

bool Driver::barrier(int timeout_ms)
{
    // A spot of the panel's margin, painted in a colour the program never
    // uses; its exposure redraw paints it over.
    const int mx = 1, my = 300, mw = 2, mh = 2;
    // Works by queue order: the Expose sent below lands behind the input already delivered to the
    // program, so once the spot is repainted, a program that takes its events in order has been
    // through that input.
    XSetForeground(dpy_, gc_, red_);
    XFillRectangle(dpy_, acts_, gc_, mx, my, mw, mh);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    // Drawing into a window raises no exposure by itself, so the event asking for the repaint is
    // made by hand and covers just the painted spot.
    ev.xexpose.type = Expose;
    ev.xexpose.display = dpy_;
    ev.xexpose.window = acts_;
    ev.xexpose.x = mx;
    ev.xexpose.y = my;
    ev.xexpose.width = mw;
    ev.xexpose.height = mh;
    XSendEvent(dpy_, acts_, False, ExposureMask, &ev);
    XSync(dpy_, False);
    long end = now_ms() + timeout_ms;
    for (;;) {
        // No image comes back if the window has gone; the loop then tries on until the timeout and
        // returns false.
        XImage *img = XGetImage(dpy_, acts_, mx, my, 1, 1, AllPlanes, ZPixmap);
        if (img) {
            unsigned long p = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            if (p != red_)
                return true;
        }
        if (now_ms() > end)
            return false;
        sleep_ms(5);
    }
}

Image Driver::grab(Window w)
{
    XWindowAttributes a;
    // A window that has vanished gives an empty Image, whose size, pixels and counts read as 0.
    if (!XGetWindowAttributes(dpy_, w, &a))
        return Image();
    return Image(XGetImage(dpy_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap));
}

bool Driver::strip_starts_with(const std::string &text)
{
    Display *x = dpy_;
    // A left margin of 3 pixels plus 6 for each character: 25 characters make 153 columns. Nothing
    // right of that is compared, which is what makes this a test of the beginning.
    int w = 3 + 6 * (int)text.size(), sh = 14;
    int screen = DefaultScreen(x);
    Pixmap pm = XCreatePixmap(x, text_, w, sh, DefaultDepth(x, screen));
    XGCValues v;
    v.foreground = WhitePixel(x, screen);
    v.font = XLoadFont(x, "6x10");
    GC gc = XCreateGC(x, pm, GCForeground | GCFont, &v);
    // A new pixmap's contents are undefined, so the background is filled before the text is drawn.
    XFillRectangle(x, pm, gc, 0, 0, w, sh);
    XSetForeground(x, gc, BlackPixel(x, screen));
    XDrawString(x, pm, gc, 3, 10, text.c_str(), (int)text.size());
    Image want(XGetImage(x, pm, 0, 0, w, sh, AllPlanes, ZPixmap));
    XFreeGC(x, gc);
    XFreePixmap(x, pm);
    Image got = grab(text_);
    // The server draws the expected text in the same font, so the shapes can be compared pixel by
    // pixel. What counts is black or not black; other colours in the strip make no difference.
    if (!want.ok() || !got.ok())
        return false;
    // The rows of the characters' cells; the strip's last row is left out,
    // as the window edge below can cover it.
    for (int yy = 0; yy < 12; yy++)
        for (int xx = 0; xx < w; xx++)
            if ((want.pixel(xx, yy) == BlackPixel(x, screen)) != (got.pixel(xx, yy) == black_))
                return false;
    return true;
}

int Driver::ink_near(const Image &img, int x, int y, int half) const
{
    // Looks at a square of 2 * half + 1 pixels a side, so half = 2 covers 25 pixels, fewer at the
    // image's edge.
    return img.count(black_, x - half, y - half, x + half, y + half);
}

// ---------------------------------------------------------------- Session

std::string Session::start(std::vector<std::string> args)
{
    // Gives an empty string on success, otherwise the reason. The checks come before the launch,
    // so a program is not started without a server, folder or input to drive it.
    if (!server.ok())
        return "Xvfb did not start";
    if (scratch.path().empty())
        return "no scratch folder";
    if (!drv.connected())
        return "cannot connect to the test server";
    if (!drv.has_xtest())
        return "the server has no XTEST extension";
    prog.reset(new Program(server, scratch, std::move(args)));
    // The program's standard error goes into the message because a failed start often explains
    // itself there.
    if (!drv.attach())
        return "the program's window did not appear; its stderr: " + prog->stderr_text();
    return "";
}

int Session::quit(int timeout_ms)
{
    // Clicks without a barrier: the panel may be gone before it could repaint, and the wait for
    // the exit takes the barrier's place.
    drv.click_panel(panel::quit);
    int status = -1;
    if (!prog->wait_exit(timeout_ms, &status))
        return -1;
    return status;
}

::testing::AssertionResult Session::quits_cleanly(int timeout_ms)
{
    int status = quit(timeout_ms);
    // Read after the exit, so that reports written while the program shuts down, such as those of
    // LeakSanitizer, are included.
    std::string err = prog->stderr_text();
    if (status != 0)
        return ::testing::AssertionFailure()
               << "Quit gave status " << status << " (-1: still running); stderr:\n"
               << err;
    if (has_runtime_report(err))
        return ::testing::AssertionFailure() << "a runtime report on stderr:\n" << err;
    return ::testing::AssertionSuccess();
}

void Session::file_command(Point button, const std::string &name)
{
    panel_click(button);
    // The keys are sent with the pointer in the middle of the drawing area, whatever its size.
    drv.move(drv.drawing(), drv.draw_width() / 2, drv.draw_height() / 2);
    drv.key(XK_u, true);
    drv.type(name);
    drv.key(XK_Return);
    // Waits until the program has got past Return, so that a caller can go on to read the file
    // just saved.
    drv.barrier();
}

void Session::panel_click(Point p, int button)
{
    drv.click_panel(p, button);
    drv.barrier();
}

}  // namespace e2e
