// The recovery file: every way the program is closed or killed, and a
// request the server refuses, leave the work in
// $XDG_STATE_HOME/quivermesh/recovery.qmf, -recover brings it back and says
// so, a plain restart keeps it for Ctrl-R, a folder that cannot be written
// costs one line and nothing else, and two instances never share the file.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

using namespace e2e;

namespace {

// Each test runs the program in a scratch folder of its own, ends it or takes something away from
// it, and then judges it by its exit status, its stderr and the files left on disk. build_and_save
// supplies the reference text where a test compares bytes. Folders and files that the program must
// find at start-up are prepared before it is launched. Paths like this one are relative to the
// scratch folder, whose state subfolder serves as XDG_STATE_HOME.
const char k_recovery[] = "state/quivermesh/recovery.qmf";

// The local time of a file's last change, as text in the given format.
std::string mtime_text(const std::string &path, const char *format)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "(no file)";
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Waits (bounded) until the named file of the scratch folder holds n masses.
bool wait_masses(const Scratch &scratch, const std::string &name, size_t n, int timeout_ms = 15000)
{
    long end = now_ms() + timeout_ms;
    while (now_ms() < end) {
        if (scratch.exists(name) && parse_qmf(scratch.read(name)).masses.size() == n)
            return true;
        sleep_ms(50);
    }
    return false;
}

// Waits (bounded) until the strip starts with text.
bool wait_strip(Driver &d, const std::string &text, int timeout_ms = 4000)
{
    long end = now_ms() + timeout_ms;
    while (!d.strip_starts_with(text)) {
        if (now_ms() > end)
            return false;
        sleep_ms(50);
    }
    return true;
}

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
    // The drag starts and ends exactly on the first two masses, so its release joins them; the
    // third mass stays free.
    d.drag(dw, 120, 100, 220, 140, 1);
    // The save comes after the last edit. An edit made later would make the recovery file differ
    // from the text returned here.
    s.file_command(panel::save_file, s.scratch.file("saved"));
    return s.scratch.read("saved.qmf");
}

// Sends the message a window manager sends for its close button, so no window manager has to run.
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
    // XSendEvent only queues the request; unflushed, it could stay in this client's buffer while
    // the caller waits for the exit.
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
    // mkdir makes one level only, so this relies on the session having made the state folder
    // already.
    ASSERT_EQ(mkdir(s.scratch.file("state/quivermesh").c_str(), 0700), 0);
    std::string text = make_qmf({{1, 150, 200}, {2, 250, 200}}, {{1, 1, 2}});
    s.scratch.write(k_recovery, text);
    ASSERT_EQ(s.start({"-recover"}), "");
    Driver &d = s.drv;
    int h = d.draw_height();
    EXPECT_TRUE(d.wait_drawing([&](const Image &img) {
        // File y counts upwards from the bottom, so y 200 is drawn at h - 200. Nine is the full 3
        // x 3 square around a centre.
        return d.ink_near(img, 150, h - 200, 1) == 9 && d.ink_near(img, 250, h - 200, 1) == 9;
    })) << "the recovered masses are not drawn";
    s.file_command(panel::save_file, s.scratch.file("out"));
    qmf_file f = parse_qmf(s.scratch.read("out.qmf"));
    ASSERT_EQ(f.masses.size(), 2u);
    EXPECT_EQ(f.springs.size(), 1u);
    EXPECT_TRUE(s.quits_cleanly());
}

TEST(Recovery, ARestartKeepsTheFileAKilledRunLeftAndCtrlROpensIt)
{
    Session s;
    Driver &d = s.drv;
    ASSERT_EQ(s.start(), "");
    s.panel_click(panel::mass);
    d.click(d.drawing(), 150, 100);
    d.click(d.drawing(), 250, 100);
    ASSERT_TRUE(d.barrier());
    // The autosave follows the first change once the input pauses.
    ASSERT_TRUE(wait_masses(s.scratch, k_recovery, 2)) << s.prog->stderr_text();
    const std::string crashed = s.scratch.read(k_recovery);
    kill(s.prog->pid(), SIGKILL);
    int status = -1;
    ASSERT_TRUE(s.prog->wait_exit(10000, &status));

    // A plain restart says the file is kept, and Quit without a change
    // leaves it as it was.
    const std::string file = s.scratch.file(k_recovery);
    const std::string stamp = mtime_text(file, "%Y%m%d-%H%M%S");
    ASSERT_EQ(s.start(), "");
    EXPECT_TRUE(wait_strip(d, "A recovery file from " + mtime_text(file, "%Y-%m-%d %H:%M:%S") +
                                  " is kept: Ctrl-R opens it (or start with -recover)"))
        << "the start-up does not say the file is kept";
    EXPECT_TRUE(s.quits_cleanly());
    EXPECT_EQ(s.scratch.read(k_recovery), crashed) << "a plain restart wrote over the file";

    // Once more, and Ctrl-R loads it as Load File would.
    ASSERT_EQ(s.start(), "");
    Window dw = d.drawing();
    auto drawn = [&](const Image &img) {
        return d.ink_near(img, 150, 100, 1) == 9 && d.ink_near(img, 250, 100, 1) == 9;
    };
    d.move(dw, 400, 300);
    d.key(XK_r, true);
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(d.wait_drawing(drawn)) << "Ctrl-R did not load the kept file";
    EXPECT_TRUE(wait_strip(d, "Loaded " + file));
    // The load is this run's first change: its write moves the kept file
    // aside under the time of its last change first.
    const std::string copy = "state/quivermesh/recovery-" + stamp + ".qmf";
    EXPECT_TRUE(wait_masses(s.scratch, copy, 2)) << s.prog->stderr_text();
    EXPECT_EQ(s.scratch.read(copy), crashed);
    // One undo step takes the load back.
    d.key(XK_z, true);
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(d.wait_drawing([&](const Image &img) { return d.ink_near(img, 150, 100, 1) == 0; }))
        << "Ctrl-Z did not undo the load";
    EXPECT_TRUE(s.quits_cleanly());
    EXPECT_EQ(parse_qmf(s.scratch.read(k_recovery)).masses.size(), 0u);
    EXPECT_EQ(s.scratch.read(copy), crashed);
}

// After this run's first change the kept file is a dated copy: Ctrl-R opens
// that copy, not the recovery file this run now writes, and one undo step
// brings this run's own work back.
TEST(Recovery, CtrlRAfterAChangeOpensTheKeptCopy)
{
    Session s;
    Driver &d = s.drv;
    ASSERT_EQ(mkdir(s.scratch.file("state/quivermesh").c_str(), 0700), 0);
    const std::string crashed = make_qmf({{1, 150, 200}, {2, 250, 200}}, {{1, 1, 2}});
    s.scratch.write(k_recovery, crashed);
    const std::string file = s.scratch.file(k_recovery);
    const std::string copy =
        "state/quivermesh/recovery-" + mtime_text(file, "%Y%m%d-%H%M%S") + ".qmf";
    ASSERT_EQ(s.start(), "");
    ASSERT_TRUE(wait_strip(d, "A recovery file from " + mtime_text(file, "%Y-%m-%d %H:%M:%S") +
                                  " is kept: Ctrl-R opens it (or start with -recover)"));
    Window dw = d.drawing();
    const int h = d.draw_height();
    s.panel_click(panel::mass);
    d.click(dw, 400, 100);
    ASSERT_TRUE(d.barrier());
    // The change's write moves the kept file aside, then holds this run's work.
    ASSERT_TRUE(wait_masses(s.scratch, k_recovery, 1)) << s.prog->stderr_text();
    ASSERT_EQ(s.scratch.read(copy), crashed);

    auto crashed_drawn = [&](const Image &img) {
        return d.ink_near(img, 150, h - 200, 1) == 9 && d.ink_near(img, 250, h - 200, 1) == 9 &&
               d.ink_near(img, 400, 100, 1) == 0;
    };
    d.move(dw, 500, 300);
    d.key(XK_r, true);
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(wait_strip(d, "Loaded " + s.scratch.file(copy)));
    EXPECT_TRUE(d.wait_drawing(crashed_drawn)) << "Ctrl-R did not load the kept copy";
    d.key(XK_z, true);
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(d.wait_drawing([&](const Image &img) {
        return d.ink_near(img, 400, 100, 1) == 9 && d.ink_near(img, 150, h - 200, 1) == 0;
    })) << "Ctrl-Z did not bring this run's work back";
    EXPECT_TRUE(s.quits_cleanly());
    EXPECT_EQ(parse_qmf(s.scratch.read(k_recovery)).masses.size(), 1u);
    EXPECT_EQ(s.scratch.read(copy), crashed);
}

// Ctrl-R with nothing it can open says why and changes nothing: no undo
// step, so the quit leaves the folder as the start found it.
TEST(Recovery, CtrlRThatOpensNothingChangesNothing)
{
    const std::string folder = "state/quivermesh";
    struct Row {
        const char *name;
        const char *there;  // the recovery file at the start, or null
        std::string said;   // the strip's start, the path of the file after "@"
    } rows[] = {
        {"no file kept", nullptr, "No recovery file was kept at start-up"},
        {"a kept file that is no data file", "hello\n",
         "Cannot load @: not a Quivermesh data file"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Session s;
        Driver &d = s.drv;
        ASSERT_EQ(mkdir(s.scratch.file(folder).c_str(), 0700), 0);
        if (r.there)
            s.scratch.write(k_recovery, r.there);
        std::string said = r.said;
        size_t at = said.find('@');
        if (at != std::string::npos)
            said.replace(at, 1, s.scratch.file(k_recovery));
        ASSERT_EQ(s.start(), "");
        d.move(d.drawing(), 400, 300);
        d.key(XK_r, true);
        ASSERT_TRUE(d.barrier());
        EXPECT_TRUE(wait_strip(d, said));
        EXPECT_TRUE(s.quits_cleanly());
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(s.scratch.file(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        if (r.there) {
            EXPECT_EQ(names, (std::vector<std::string>{"recovery.lock", "recovery.qmf"}));
            EXPECT_EQ(s.scratch.read(k_recovery), r.there);
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"recovery.lock"}));
        }
    }
}

struct RecoverCase {
    const char *name;
    bool data;         // a data file of two masses, else a pipe
    const char *said;  // after the path, or before it with the path at the end
};

void PrintTo(const RecoverCase &c, std::ostream *os) { *os << c.name; }

class RecoverOutcome : public ::testing::TestWithParam<RecoverCase> {};

TEST_P(RecoverOutcome, IsSaidInTheStripAndOnStandardError)
{
    Session s;
    ASSERT_EQ(mkdir(s.scratch.file("state/quivermesh").c_str(), 0700), 0);
    const std::string file = s.scratch.file(k_recovery);
    if (GetParam().data)
        s.scratch.write(k_recovery, make_qmf({{1, 150, 200}, {2, 250, 200}}, {}));
    else
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    ASSERT_EQ(s.start({"-recover"}), "");
    const std::string line = GetParam().data ? GetParam().said + file : file + GetParam().said;
    EXPECT_TRUE(wait_strip(s.drv, line)) << "the strip does not say: " << line;
    EXPECT_TRUE(s.quits_cleanly());
    std::string err = s.prog->stderr_text();
    EXPECT_NE(err.find("quivermesh: " + line + "\n"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Files, RecoverOutcome,
                         ::testing::Values(RecoverCase{"Data", true, "Recovered 2 masses from "},
                                           RecoverCase{"Pipe", false, " is not a regular file"}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(Recovery, AnUnwritableFolderCostsOneLineAndNotTheExitStatus)
{
    Session s;
    // The state folder is a plain file: nothing can be made inside it,
    // whoever runs the test.
    ASSERT_EQ(rmdir(s.scratch.file("state").c_str()), 0);
    s.scratch.write("state", "not a folder\n");
    ASSERT_EQ(s.start(), "");
    // Gives the program work to keep; the ordinary save goes to the scratch folder itself and
    // still succeeds.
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
    // The second on a server of its own, so that its window is the only one
    // there; the folder is the same.
    XServer other_server;
    ASSERT_TRUE(other_server.ok());
    Driver other(other_server);
    Program second(other_server, s.scratch);
    ASSERT_TRUE(other.attach()) << second.stderr_text();
    // Its start-up says, once, where it writes instead.
    long end = now_ms() + 10000;
    while (second.stderr_text().find("in use") == std::string::npos && now_ms() < end)
        sleep_ms(20);
    ASSERT_NE(second.stderr_text().find("in use"), std::string::npos) << second.stderr_text();
    // A mass of its own, so that it has work to keep.
    other.click_panel(panel::mass);
    other.click(other.drawing(), 200, 200);
    ASSERT_TRUE(other.barrier());
    kill(second.pid(), SIGTERM);
    int status = -1;
    ASSERT_TRUE(second.wait_exit(10000, &status));
    EXPECT_EQ(status, 128 + SIGTERM);
    std::string own = "state/quivermesh/recovery-" + std::to_string(second.pid()) + ".qmf";
    EXPECT_TRUE(s.scratch.exists(own)) << second.stderr_text();
    EXPECT_EQ(parse_qmf(s.scratch.read(own)).masses.size(), 1u)
        << "the second did not write its own work";
    // The first still writes the shared file.
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(s.scratch.read(k_recovery), saved);
}

#ifdef QM_FAULT_SHIM
// Quit, Q and the window manager's close take the window away first and
// then write the recovery file: with every write of the file slowed (the
// fault shim), the window is gone while the program still writes, before
// the file holds the final state, and the program ends only once the whole
// file is in place.
class QuitOrder : public ::testing::TestWithParam<Ending> {};

TEST_P(QuitOrder, TheWindowGoesBeforeTheRecoveryFileIsWritten)
{
    Session s;
    const size_t n = 4000;
    std::vector<qmf_mass> masses;
    for (size_t i = 0; i < n; i++)
        masses.push_back({(int)i + 1, 40.0 + (double)(i % 80) * 7, 150.0 + (double)(i / 80) * 7});
    s.scratch.write("many.qmf", make_qmf(masses, {}));
    // Only the program is started with the shim: 0.2 s before
    // each write of a file (its writes to the server are not slowed).
    setenv("LD_PRELOAD", QM_FAULT_SHIM, 1);
    setenv("QM_FAULT_DELAY_US", "200000", 1);
    std::string started = s.start();
    unsetenv("LD_PRELOAD");
    unsetenv("QM_FAULT_DELAY_US");
    ASSERT_EQ(started, "");
    Driver &d = s.drv;
    s.file_command(panel::load_file, "many");
    s.panel_click(panel::gravity);
    s.panel_click(panel::go);

    Display *x = d.display();
    XSelectInput(x, d.main_win(), StructureNotifyMask);
    XSync(x, False);
    std::string how = GetParam().name;
    if (how == "WindowClose") {
        close_window(d);
    } else if (how == "CapitalQ") {
        d.move(d.drawing(), 400, 60);
        d.type("Q");
    } else {
        d.click_panel(panel::quit);
    }
    bool gone = false;
    long end = now_ms() + 20000;
    while (!gone && now_ms() < end) {
        while (!gone && XPending(x)) {
            XEvent ev;
            XNextEvent(x, &ev);
            gone = (ev.type == DestroyNotify || ev.type == UnmapNotify) &&
                   ev.xany.window == d.main_win();
        }
        if (!gone)
            sleep_ms(5);
    }
    ASSERT_TRUE(gone) << "the window stayed";
    bool alive = s.prog->running();
    std::string at_gone = s.scratch.exists(k_recovery) ? s.scratch.read(k_recovery) : "";

    int status = -1;
    ASSERT_TRUE(s.prog->wait_exit(60000, &status)) << "the program did not end";
    EXPECT_EQ(status, GetParam().status);
    EXPECT_FALSE(has_runtime_report(s.prog->stderr_text())) << s.prog->stderr_text();
    EXPECT_TRUE(alive) << "the program had ended when its window went";
    // Whole and in place at the exit: every mass, moved by the run.
    std::string last = s.scratch.read(k_recovery);
    qmf_file kept = parse_qmf(last);
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(kept.masses.size(), n);
    EXPECT_TRUE(last != at_gone) << "the recovery file was written before the window went";
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitOrder,
                         ::testing::Values(Ending{"QuitButton", 0, nullptr},
                                           Ending{"CapitalQ", 255, nullptr},
                                           Ending{"WindowClose", 0, nullptr}),
                         [](const auto &p) { return std::string(p.param.name); });
#endif

TEST(Recovery, ALostServerStillLeavesTheFile)
{
    XServer server;
    Scratch scratch;
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(mkdir(scratch.file("state/quivermesh").c_str(), 0700), 0);
    scratch.write(k_recovery, make_qmf({{1, 150, 200}, {2, 250, 200}, {3, 350, 200}}, {}));
    Program prog(server, scratch, {"-recover"});
    long end = now_ms() + 10000;
    // The lock file is the outside sign that start-up has reached the recovery file; the deadline
    // keeps a failed start from hanging the test.
    while (!scratch.exists("state/quivermesh/recovery.lock") && now_ms() < end)
        sleep_ms(20);
    ASSERT_TRUE(scratch.exists("state/quivermesh/recovery.lock")) << prog.stderr_text();
    sleep_ms(500);  // the load follows the lock at once
    // With the input file gone, the three masses found at the end can only come from a new write
    // out of the program's memory.
    ASSERT_EQ(unlink(scratch.file(k_recovery).c_str()), 0);
    server.stop();
    int status = -1;
    ASSERT_TRUE(prog.wait_exit(10000, &status)) << "the program did not end";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(parse_qmf(scratch.read(k_recovery)).masses.size(), 3u) << prog.stderr_text();
    EXPECT_NE(prog.stderr_text().find("connection"), std::string::npos) << prog.stderr_text();
}

}  // namespace
