// The recovery file: every way the program is closed or killed, and a
// request the server refuses, leave the work in
// $XDG_STATE_HOME/quivermesh/recovery.qmf, -recover brings it back, a folder
// that cannot be written costs one line and nothing else, and two instances
// never share the file.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

using namespace e2e;

namespace {

const char k_recovery[] = "state/quivermesh/recovery.qmf";

// Three masses and a spring, saved with Save File for comparison.
std::string build_and_save(Session &s)
{
    Driver &d = s.drv;
    Window dw = d.drawing();
    s.panel_click(panel::mass);
    d.click(dw, 120, 100);
    d.click(dw, 220, 140);
    d.click(dw, 320, 100);
    s.panel_click(panel::spring);
    d.drag(dw, 120, 100, 220, 140, 1);
    s.file_command(panel::save_file, s.scratch.file("saved"));
    return s.scratch.read("saved.qmf");
}

void close_window(Driver &d)
{
    Display *x = d.display();
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = d.main_win();
    ev.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(x, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, d.main_win(), False, NoEventMask, &ev);
    XFlush(x);
}

// Another client destroys the strip's window and asks for a redraw: the
// program's next request on the strip is refused, as any request the server
// rejects would be.
void refuse_a_request(Driver &d)
{
    Display *x = d.display();
    XDestroyWindow(x, d.text());
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xexpose.type = Expose;
    ev.xexpose.window = d.panel();
    ev.xexpose.width = ev.xexpose.height = 1;
    XSendEvent(x, d.panel(), False, ExposureMask, &ev);
    XFlush(x);
}

struct Ending {
    const char *name;
    int status;        // the exit status the ending gives
    const char *said;  // on standard error, or null for nothing asked of it
};

class RecoveryEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(RecoveryEnding, LeavesTheWorkInTheRecoveryFile)
{
    Session s;
    ASSERT_EQ(s.start(), "");
    std::string saved = build_and_save(s);
    ASSERT_EQ(parse_qmf(saved).masses.size(), 3u);
    std::string how = GetParam().name;
    if (how == "WindowClose") {
        close_window(s.drv);
    } else if (how == "CapitalQ") {
        s.drv.move(s.drv.drawing(), 400, 300);
        s.drv.type("Q");
    } else if (how == "RefusedRequest") {
        refuse_a_request(s.drv);
    } else {
        kill(s.prog->pid(), SIGTERM);
    }
    int status = -1;
    ASSERT_TRUE(s.prog->wait_exit(10000, &status)) << "the program did not end";
    EXPECT_EQ(status, GetParam().status);
    EXPECT_FALSE(has_runtime_report(s.prog->stderr_text())) << s.prog->stderr_text();
    if (const char *said = GetParam().said) {
        EXPECT_NE(s.prog->stderr_text().find(said), std::string::npos) << s.prog->stderr_text();
    }
    // The same writer wrote both: the same bytes.
    EXPECT_EQ(s.scratch.read(k_recovery), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RecoveryEnding,
    ::testing::Values(Ending{"WindowClose", 0, nullptr}, Ending{"CapitalQ", 255, nullptr},
                      Ending{"SigTerm", 128 + SIGTERM, nullptr},
                      Ending{"RefusedRequest", 1, "the X server refused a request: BadDrawable"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(Recovery, RecoverLoadsTheFileAtStartUp)
{
    Session s;
    ASSERT_EQ(mkdir(s.scratch.file("state/quivermesh").c_str(), 0700), 0);
    std::string text = make_qmf({{1, 150, 200}, {2, 250, 200}}, {{1, 1, 2}});
    s.scratch.write(k_recovery, text);
    ASSERT_EQ(s.start({"-recover"}), "");
    Driver &d = s.drv;
    int h = d.draw_height();
    EXPECT_TRUE(d.wait_drawing([&](const Image &img) {
        return d.ink_near(img, 150, h - 200, 1) == 9 && d.ink_near(img, 250, h - 200, 1) == 9;
    })) << "the recovered masses are not drawn";
    s.file_command(panel::save_file, s.scratch.file("out"));
    qmf_file f = parse_qmf(s.scratch.read("out.qmf"));
    ASSERT_EQ(f.masses.size(), 2u);
    EXPECT_EQ(f.springs.size(), 1u);
    EXPECT_TRUE(s.quits_cleanly());
}

TEST(Recovery, AnUnwritableFolderCostsOneLineAndNotTheExitStatus)
{
    Session s;
    // The state folder is a plain file: nothing can be made inside it,
    // whoever runs the test.
    ASSERT_EQ(rmdir(s.scratch.file("state").c_str()), 0);
    s.scratch.write("state", "not a folder\n");
    ASSERT_EQ(s.start(), "");
    build_and_save(s);
    EXPECT_EQ(s.quit(), 0);
    std::string err = s.prog->stderr_text();
    EXPECT_FALSE(has_runtime_report(err)) << err;
    int lines = 0;
    for (char c : err)
        lines += c == '\n';
    EXPECT_EQ(lines, 1) << err;
    EXPECT_NE(err.find("recovery"), std::string::npos) << err;
}

TEST(Recovery, ASecondInstanceWritesAFileOfItsOwn)
{
    Session s;
    ASSERT_EQ(s.start(), "");
    std::string saved = build_and_save(s);
    Program second(s.server, s.scratch);
    // Its start-up says, once, where it writes instead.
    long end = now_ms() + 10000;
    while (second.stderr_text().find("in use") == std::string::npos && now_ms() < end)
        sleep_ms(20);
    ASSERT_NE(second.stderr_text().find("in use"), std::string::npos) << second.stderr_text();
    kill(second.pid(), SIGTERM);
    int status = -1;
    ASSERT_TRUE(second.wait_exit(10000, &status));
    EXPECT_EQ(status, 128 + SIGTERM);
    std::string own = "state/quivermesh/recovery-" + std::to_string(second.pid()) + ".qmf";
    EXPECT_TRUE(s.scratch.exists(own)) << second.stderr_text();
    EXPECT_EQ(parse_qmf(s.scratch.read(own)).masses.size(), 0u)
        << "the second wrote the first's work";
    // The first still writes the shared file.
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(s.scratch.read(k_recovery), saved);
}

TEST(Recovery, ALostServerStillLeavesTheFile)
{
    XServer server;
    Scratch scratch;
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(mkdir(scratch.file("state/quivermesh").c_str(), 0700), 0);
    scratch.write(k_recovery, make_qmf({{1, 150, 200}, {2, 250, 200}, {3, 350, 200}}, {}));
    Program prog(server, scratch, {"-recover"});
    long end = now_ms() + 10000;
    while (!scratch.exists("state/quivermesh/recovery.lock") && now_ms() < end)
        sleep_ms(20);
    ASSERT_TRUE(scratch.exists("state/quivermesh/recovery.lock")) << prog.stderr_text();
    sleep_ms(500);  // the load follows the lock at once
    ASSERT_EQ(unlink(scratch.file(k_recovery).c_str()), 0);
    server.stop();
    int status = -1;
    ASSERT_TRUE(prog.wait_exit(10000, &status)) << "the program did not end";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(parse_qmf(scratch.read(k_recovery)).masses.size(), 3u) << prog.stderr_text();
    EXPECT_NE(prog.stderr_text().find("connection"), std::string::npos) << prog.stderr_text();
}

}  // namespace
