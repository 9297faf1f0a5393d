// The strip below the drawing area, in-process on a private Xvfb: what a
// file command leaves there, how long a message stays, and which event
// takes it away.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/filename_line.h"
#include "app/keypress.h"
#include "app/run.h"
#include "app/strip.h"
#include "core/file.h"
#include "display_support.h"
#include "widget_fixture.h"

using namespace qmtest;

namespace {

class StripTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bring_up(true); }
    void SetUp() override
    {
        ASSERT_NE(xres.dpy, nullptr);
        fresh_store();
        panel.quitting = 0;
        file_line.file_op = F_NONE;
        strip_dismiss();
        pump();
        char tmpl[] = "/tmp/qm-strip-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        file_line.file_op = F_NONE;
        strip_dismiss();
        std::filesystem::remove_all(dir_);
    }

    // Types Return on the file-name line of the given operation.
    void run_command(int op, const std::string &name)
    {
        file_line.file_op = op;
        std::snprintf(file_line.filename, sizeof file_line.filename, "%s", name.c_str());
        file_line.cursor_pos = (int)name.size();
        key_press(13, XK_Return, xres.draw_win);
        XSync(xres.dpy, False);
    }

    // The strip shows exactly text from its left margin, and nothing else.
    static ::testing::AssertionResult strip_shows(const std::string &text)
    {
        int w = std::min<int>(xres.draw_wid, 6 * (int)text.size() + 3);
        ::testing::AssertionResult r =
            shows_text(xres.text_win, 3, 10, text.c_str(), xres.fcolor, 0, 0, w, TEXT_HT);
        if (!r)
            return r;
        int beyond = count_pixels(xres.text_win, w, 0, xres.draw_wid - w, TEXT_HT, xres.fcolor);
        if (beyond)
            return ::testing::AssertionFailure() << beyond << " pixels of ink past the text";
        return ::testing::AssertionSuccess();
    }

    static std::string read_file(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void send_key(KeySym ks)
    {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = KeyPress;
        ev.xkey.keycode = XKeysymToKeycode(xres.dpy, ks);
        ev.xkey.root = DefaultRootWindow(xres.dpy);
        ev.xkey.same_screen = True;
        ev.xany.window = xres.draw_win;
        ev.xany.display = xres.dpy;
        XSendEvent(xres.dpy, xres.draw_win, False, KeyPressMask, &ev);
    }

    std::string dir_;
};

TEST_F(StripTest, FailedLoadSaysWhyAndLeavesTheStructure)
{
    World &w = app_world();
    int a = add_mass(w, 100, 100), b = add_mass(w, 200, 150);
    add_spring(w, a, b);
    w.masses[a].status |= S_SELECTED;
    review_system(1);
    pump();
    image before = grab_win();
    int masses_before = w.num_mass, springs_before = w.num_spring;

    struct Row {
        const char *name;
        std::string file;  // created by make, then named on the line
        const char *reason;
    } rows[] = {
        {"a folder", dir_ + "/folder", "Is a directory"},
        {"a pipe", dir_ + "/pipe", "not a regular file"},
        {"not a data file", dir_ + "/text", "not a Quivermesh data file"},
        {"missing", dir_ + "/missing", "No such file or directory"},
    };
    ASSERT_EQ(mkdir((dir_ + "/folder.qmf").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir_ + "/pipe.qmf").c_str(), 0644), 0);
    std::ofstream(dir_ + "/text.qmf") << "hello\n";
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        strip_dismiss();
        run_command(F_LOAD, r.file);
        std::string want = "Cannot load " + r.file + ".qmf: " + r.reason;
        EXPECT_EQ(strip_text(), want);
        EXPECT_TRUE(strip_shows(want));
        EXPECT_EQ(w.num_mass, masses_before);
        EXPECT_EQ(w.num_spring, springs_before);
        EXPECT_TRUE(w.masses[a].status & S_SELECTED);
        pump();
        EXPECT_EQ(grab_win().px, before.px) << "the drawing changed";
    }
}

TEST_F(StripTest, FailedSaveSaysWhyAndLeavesTheFile)
{
    World &w = app_world();
    add_mass(w, 100, 100);
    std::string locked = dir_ + "/locked.qmf";
    std::ofstream(locked) << "do not touch\n";
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    run_command(F_SAVE, dir_ + "/locked");
    std::string want = "Cannot save " + locked + ": Permission denied";
    EXPECT_EQ(strip_text(), want);
    EXPECT_TRUE(strip_shows(want));
    EXPECT_EQ(read_file(locked), "do not touch\n");

    strip_dismiss();
    run_command(F_SAVE, dir_ + "/no/such/folder/x");
    want = "Cannot save " + dir_ + "/no/such/folder/x.qmf: No such file or directory";
    EXPECT_EQ(strip_text(), want);
    EXPECT_TRUE(strip_shows(want));
}

// Save File over a file this run did not just save there: the line asks
// once; Escape keeps the file and says so, Return replaces it, and a save
// to the name just saved does not ask.
TEST_F(StripTest, SaveOverAnotherFileAsksOnce)
{
    World &w = app_world();
    add_mass(w, 100, 100);
    std::string theirs = dir_ + "/theirs.qmf";
    std::ofstream(theirs) << "#1.0 *** Quivermesh data file\n";
    const std::string question = theirs + " exists: Return replaces it, Escape keeps it";

    run_command(F_SAVE, dir_ + "/theirs");
    EXPECT_EQ(file_line.file_op, F_SAVE);
    EXPECT_TRUE(strip_shows(question));
    key_press(27, XK_Escape, xres.draw_win);
    EXPECT_EQ(file_line.file_op, F_NONE);
    EXPECT_TRUE(strip_shows("Not saved: " + theirs + " is kept as it was"));
    EXPECT_EQ(read_file(theirs), "#1.0 *** Quivermesh data file\n");

    run_command(F_SAVE, dir_ + "/theirs");
    EXPECT_TRUE(strip_shows(question));
    // A modifier waits; Return replaces the file.
    key_press(0, XK_Shift_L, xres.draw_win);
    EXPECT_TRUE(strip_shows(question));
    key_press(13, XK_Return, xres.draw_win);
    XSync(xres.dpy, False);
    EXPECT_EQ(file_line.file_op, F_NONE);
    EXPECT_TRUE(strip_shows("Saved " + theirs));
    EXPECT_NE(read_file(theirs).find("mass "), std::string::npos);

    strip_dismiss();
    run_command(F_SAVE, dir_ + "/theirs");
    EXPECT_EQ(file_line.file_op, F_NONE) << "asked again about the file it had just saved";
    EXPECT_TRUE(strip_shows("Saved " + theirs));

    // Any other key goes back to the name and edits it.
    std::ofstream(dir_ + "/other.qmf") << "#1.0 *** Quivermesh data file\n";
    run_command(F_SAVE, dir_ + "/other");
    EXPECT_TRUE(strip_shows(dir_ + "/other.qmf exists: Return replaces it, Escape keeps it"));
    key_press('2', XK_2, xres.draw_win);
    EXPECT_EQ(std::string(file_line.filename), dir_ + "/other2");
    EXPECT_EQ(file_line.file_op, F_SAVE);
    key_press(13, XK_Return, xres.draw_win);
    EXPECT_EQ(file_line.file_op, F_NONE);
    EXPECT_TRUE(strip_shows("Saved " + dir_ + "/other2.qmf"));
}

TEST_F(StripTest, SuccessIsConfirmedAndWarningsCounted)
{
    World &w = app_world();
    add_mass(w, 100, 100);
    std::string p = dir_ + "/ok";
    run_command(F_SAVE, p);
    EXPECT_EQ(strip_text(), "Saved " + p + ".qmf");
    EXPECT_TRUE(strip_shows("Saved " + p + ".qmf"));

    std::ofstream(p + "1.qmf") << "#1.0\nxyzw\nmass 1 10 10 0 0 1 1\nspng 0 1 7 1 1 1\nabcd\n";
    std::ofstream(p + "2.qmf") << "#1.0\nqqqq\n";
    struct Row {
        int op;
        std::string file;
        std::string want;
    } rows[] = {
        {F_LOAD, p + "1", "Loaded " + p + "1.qmf with 3 warnings (see standard error)"},
        {F_LOAD, p + "2", "Loaded " + p + "2.qmf with 1 warning (see standard error)"},
        // Inserting passes parameter words by: only the loose spring counts.
        {F_INSERT, p + "1", "Inserted " + p + "1.qmf with 1 warning (see standard error)"},
        {F_LOAD, p, "Loaded " + p + ".qmf"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.want);
        strip_dismiss();
        run_command(r.op, r.file);
        EXPECT_EQ(strip_text(), r.want);
    }
}

TEST_F(StripTest, LongLineIsCutAtTheRightEdgeKeepingItsStart)
{
    std::string name = dir_ + "/" + std::string(150, 'x');
    run_command(F_LOAD, name);
    std::string want = "Cannot load " + name + ".qmf: No such file or directory";
    ASSERT_GT(6 * (int)want.size(), xres.draw_wid);
    EXPECT_EQ(strip_text(), want);
    // The start as it would be drawn, the end past the edge.
    int fit = (xres.draw_wid - 3) / 6;
    std::string start = want.substr(0, fit);
    EXPECT_TRUE(
        shows_text(xres.text_win, 3, 10, start.c_str(), xres.fcolor, 0, 0, 6 * fit + 3, TEXT_HT));
}

// A message covers the status line for five seconds, then goes by itself.
TEST_F(StripTest, AMessageStaysFiveSecondsThenTheStatusLineIsBack)
{
    show_status();
    const std::string status = strip_text();
    ASSERT_EQ(status.rfind("t ", 0), 0u) << status;
    strip_message("Something happened");
    timeval left;
    ASSERT_TRUE(strip_time_left(&left));
    const long us = left.tv_sec * 1000000L + left.tv_usec;
    ASSERT_GT(us, 4500000L);
    ASSERT_LE(us, 5000000L);

    // The loop expires messages at every turn: not yet this one.
    strip_expire();
    XSync(xres.dpy, False);
    EXPECT_TRUE(strip_shows("Something happened"));

    // Once the time is up it goes.
    std::this_thread::sleep_for(std::chrono::microseconds(us + 1000));
    strip_expire();
    XSync(xres.dpy, False);
    EXPECT_FALSE(strip_time_left(&left));
    EXPECT_EQ(strip_text(), status);
    EXPECT_TRUE(strip_shows(status));
}

TEST_F(StripTest, TheFileNameLineGoesFirstAndAKeyOrClickTakesTheMessageAway)
{
    strip_message("Something happened");
    XSync(xres.dpy, False);
    EXPECT_TRUE(strip_shows("Something happened"));
    timeval left;
    ASSERT_TRUE(strip_time_left(&left));
    EXPECT_GT(left.tv_sec * 1000000L + left.tv_usec, 0);

    // A pending file operation has the strip; the message is hidden.
    file_line.file_op = F_LOAD;
    std::strcpy(file_line.filename, "abc");
    disp_filename(1);
    XSync(xres.dpy, False);
    EXPECT_TRUE(
        shows_text(xres.text_win, 3, 10, "Load file: abc", xres.fcolor, 0, 0, 6 * 14 + 3, TEXT_HT));
    file_line.file_op = F_NONE;
    disp_filename(0);
    XSync(xres.dpy, False);
    EXPECT_TRUE(strip_shows("Something happened"));

    // A key through the loop dismisses it; the status line is back (the
    // loop's next idle turn writes it).
    send_key(XK_a);
    pump();
    show_status();
    std::string status = strip_text();
    EXPECT_EQ(status.rfind("t 0.000  dt ", 0), 0u) << status;
    EXPECT_FALSE(strip_time_left(&left));
    XSync(xres.dpy, False);
    EXPECT_TRUE(strip_shows(status.c_str()));

    // A click in the drawing area too.
    strip_message("Another");
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = ButtonPress;
    ev.xbutton.button = 1;
    ev.xbutton.x = 300;
    ev.xbutton.y = 300;
    ev.xbutton.same_screen = True;
    ev.xany.window = xres.draw_win;
    ev.xany.display = xres.dpy;
    XSendEvent(xres.dpy, xres.draw_win, False, ButtonPressMask, &ev);
    ev.type = ButtonRelease;
    XSendEvent(xres.dpy, xres.draw_win, False, ButtonReleaseMask, &ev);
    pump();
    EXPECT_EQ(strip_text(), status);

    // The status line shows when there is no message.
    strip_status("status here");
    XSync(xres.dpy, False);
    EXPECT_TRUE(strip_shows("status here"));
    strip_message("over it");
    EXPECT_STREQ(strip_text(), "over it");
    strip_dismiss();
    EXPECT_STREQ(strip_text(), "status here");
    strip_status("");
}

}  // namespace
