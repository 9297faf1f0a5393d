// The recovery file: where it goes, the lock that keeps two instances apart,
// the writes and when they are due, a failure that stops nothing and says
// why, and the start of a run, which keeps what an earlier run left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "builder.h"
#include "core/energy.h"
#include "core/file.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "core/world.h"
#include "stderr_capture.h"

namespace {

using qmtest::stderr_capture;

// Counts newline characters, so an unfinished last line does not count: "a\nb" gives 1. The tests
// use it to check that a failure is told in one line.
int lines(const std::string &s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Reads the bytes unchanged, so two files can be compared exactly. A file that cannot be opened
// gives an empty string, not an error; some checks below rely on that, and others have to guard
// against it.
std::string read_file(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets or unsets an environment variable for one test.
void set_env(const char *name, const char *value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Gives each test a temporary folder of its own and points HOME and XDG_STATE_HOME into it, so the
// recovery code never reaches the files of whoever runs the tests. That code keeps state for the
// whole process (the path it chose, the lock, what it has already told), so it is reset before and
// after each test.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qm-recovery-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char *h = getenv("HOME");
        const char *x = getenv("XDG_STATE_HOME");
        // Unset and empty are different states, so a flag is kept beside each saved value;
        // TearDown can then unset a variable instead of setting it to nothing. The values are
        // copied because setenv may invalidate the pointers getenv gave.
        had_home_ = h != nullptr;
        had_state_ = x != nullptr;
        if (h)
            home_ = h;
        if (x)
            state_ = x;
        // Neither folder exists yet. A test that needs one makes it, and the others show that the
        // code under test makes its own.
        set_env("HOME", (dir_ + "/home").c_str());
        set_env("XDG_STATE_HOME", (dir_ + "/state").c_str());
        recovery_reset();
    }
    void TearDown() override
    {
        // The order matters: the recovery state is dropped while the test's paths still stand, and
        // the mounts go before the tree is deleted, since a mount point cannot be removed and a
        // read-only one cannot be emptied.
        recovery_reset();
        for (const std::string &m : mounts_)
            umount2(m.c_str(), MNT_DETACH);
        set_env("HOME", had_home_ ? home_.c_str() : nullptr);
        set_env("XDG_STATE_HOME", had_state_ ? state_.c_str() : nullptr);
        chmod(dir_.c_str(), 0700);
        std::filesystem::remove_all(dir_);
    }

    // Two masses, at indices 1 and 2, joined by a spring whose rest length is their distance: 40.0
    // - 10.5 = 29.5. The numbers are exact in binary, so a saved and reloaded world can be
    // compared with plain equality.
    void build()
    {
        int a = qmtest::add_mass(w, 10.5, 20.25).elastic(0.0).radius_from_weight();
        int b = qmtest::add_mass(w, 40.0, 20.25).elastic(0.0).radius_from_weight();
        qmtest::add_spring(w, a, b).k(1.0, 0.0).rest(29.5);
    }

    // A folder in which nothing can be made, whoever runs the test: a
    // read-only tmpfs for root, whom permissions do not bind, else mode
    // 0555.  The reason mkdir gives inside it, or empty (and *why) when
    // neither can be had.
    std::string unwritable_folder(const std::string &path, std::string *why)
    {
        if (mkdir(path.c_str(), 0755) != 0) {
            *why = std::strerror(errno);
            return "";
        }
        if (geteuid() != 0)
            return chmod(path.c_str(), 0555) == 0 ? std::strerror(EACCES) : "";
        // Even root may be refused a mount, for example inside a container. The caller then skips
        // and gives this reason.
        if (mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
            *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return "";
        }
        // Noted only once the mount has succeeded, so TearDown unmounts nothing that was never
        // mounted.
        mounts_.push_back(path);
        return std::strerror(EROFS);
    }

    // These two paths hold for the XDG_STATE_HOME that SetUp sets; a test that points it elsewhere
    // has to build its own.
    std::string state_folder() const { return dir_ + "/state/quivermesh"; }
    std::string shared() const { return state_folder() + "/recovery.qmf"; }

    std::string dir_;
    std::string home_, state_;
    bool had_home_ = false, had_state_ = false;
    std::vector<std::string> mounts_;
    // The framework builds a new fixture for each test, so the world starts fresh there, but not
    // between the rows of a table; loops that need it empty call delete_all and init_objects.
    World w;
};

// The name a file of time t takes when it is moved aside.
std::string copy_name(time_t t)
{
    struct tm tm;
    // Local time, to the second: the result depends on TZ, and two files changed within the same
    // second get the same name.
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "recovery-%Y%m%d-%H%M%S.qmf", &tm);
    return buf;
}

void write_text(const std::string &path, const std::string &text, time_t mtime = 0)
{
    // The unnamed stream is closed at the end of this statement. The time is set after that, or
    // the late flush would replace it with the present. An mtime of 0 leaves the time of writing.
    std::ofstream(path, std::ios::binary) << text;
    if (mtime != 0) {
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

// A set, so a folder can be compared with a list of names in whatever order, and a file too many
// fails as surely as one too few.
std::set<std::string> entries(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The smallest data file these tests need: the header line that marks the format, and two masses,
// which the "Recovered 2 masses" message counts.
const char k_two_masses[] =
    "#1.0 *** Quivermesh data file\n"
    "mass 1 100 100 0 0 1 1\n"
    "mass 2 200 100 0 0 1 1\n";

// A trailing slash is not doubled. Empty, relative and "~/state" all fail the test for an absolute
// path and fall back to HOME; the tilde gets no expansion, which is the shell's work.
TEST_F(Recovery, TheFolderComesFromXdgStateHomeWhenAbsoluteElseFromHome)
{
    const std::string home = dir_ + "/home";
    const struct {
        const char *state;  // null: unset
        std::string want;
    } cases[] = {
        {"/var/tmp/st", "/var/tmp/st/quivermesh"},
        {"/var/tmp/st/", "/var/tmp/st/quivermesh"},
        {nullptr, home + "/.local/state/quivermesh"},
        {"", home + "/.local/state/quivermesh"},
        {"relative/state", home + "/.local/state/quivermesh"},
        {"~/state", home + "/.local/state/quivermesh"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state ? c.state : "(unset)");
        set_env("XDG_STATE_HOME", c.state);
        EXPECT_EQ(recovery_dir(), c.want);
        EXPECT_EQ(recovery_file(), c.want + "/recovery.qmf");
    }
}

TEST_F(Recovery, OpeningMakesThePrivateFolderAndTheFirstInstanceWritesTheSharedFile)
{
    // Two levels are missing here, "deep" and "state", besides the program's own folder, so
    // opening has to make the whole chain.
    set_env("XDG_STATE_HOME", (dir_ + "/deep/state").c_str());
    stderr_capture cap;
    const char *p = recovery_open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir_ + "/deep/state/quivermesh/recovery.qmf");
    EXPECT_EQ(cap.text(), "");
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/deep/state/quivermesh").c_str(), &st), 0);
    // The mask drops the file type bits. Nothing may be left for group or others, as the folder
    // holds the user's work.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(stat((dir_ + "/deep/state/quivermesh/recovery.lock").c_str(), &st), 0);
    // Later calls give the same answer.
    EXPECT_STREQ(recovery_open(), p);
}

TEST_F(Recovery, ASecondInstanceFindsTheLockHeldAndWritesAFileOfItsOwn)
{
    std::string folder = dir_ + "/state/quivermesh";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // The other instance: a lock on its own open file description.
    int other = open((folder + "/recovery.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    // flock locks belong to the open file description, so a second open of the same file conflicts
    // even within one process. That lets this test play both instances; fcntl record locks would
    // not conflict here.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    stderr_capture cap;
    const char *p = recovery_open();
    // Opened again, and then written, to show that the notice about the separate file is given
    // once and not on each call.
    recovery_open();
    build();
    bool wrote = recovery_write(w);
    std::string err = cap.text();
    ASSERT_NE(p, nullptr);
    // The process id keeps the names of instances running at the same time apart.
    std::string mine = folder + "/recovery-" + std::to_string((long)getpid()) + ".qmf";
    EXPECT_EQ(std::string(p), mine);
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find(mine), std::string::npos) << err;
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_FALSE(std::filesystem::exists(folder + "/recovery.qmf"));

    // Once the other is gone, a fresh start gets the shared file again.
    close(other);
    // Closing the descriptor frees the other lock, but the path already chosen is remembered until
    // the reset.
    recovery_reset();
    EXPECT_EQ(std::string(recovery_open()), folder + "/recovery.qmf");
}

TEST_F(Recovery, TheWrittenFileIsWhatSaveFileWritesAndLoadsBackTheStructure)
{
    build();
    ASSERT_TRUE(recovery_write(w));
    std::string rec = read_file(recovery_file());
    std::string direct = dir_ + "/direct.qmf";
    ASSERT_EQ(save_file(w, direct.c_str()), FS_OK);
    EXPECT_EQ(rec, read_file(direct));
    // Both reads would give an empty string if neither file were there, and the comparison above
    // would then pass.
    EXPECT_NE(rec, "");

    delete_all(w);
    init_objects(w);
    ASSERT_EQ(load_file(w, recovery_file().c_str(), false), FS_OK);
    // The count is 3 for two masses, because they sit at 1 and 2 and slot 0 is not one of them.
    EXPECT_EQ(w.num_mass, 3);
    EXPECT_EQ(w.masses[1].x, 10.5);
    EXPECT_EQ(w.masses[2].x, 40.0);
    EXPECT_EQ(w.springs[1].restlen, 29.5);
}

TEST_F(Recovery, AnUnwritableFolderGivesOneLineAndFalse)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    std::string folder = dir_ + "/state/quivermesh";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // With mode 0500 the folder can be entered and listed, but no file can be made in it.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    build();
    stderr_capture cap;
    bool ok = recovery_write(w);
    std::string err = cap.text();
    // Writable again, so that TearDown can empty it.
    chmod(folder.c_str(), 0700);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("recovery"), std::string::npos) << err;
}

TEST_F(Recovery, AFolderThatCannotBeMadeGivesOneLineAndFalse)
{
    // A plain file where the folder should be.
    std::ofstream(dir_ + "/blocked") << "x";
    set_env("XDG_STATE_HOME", (dir_ + "/blocked").c_str());
    stderr_capture cap;
    bool ok = recovery_write(w);
    std::string err = cap.text();
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines(err), 1) << err;
}

TEST_F(Recovery, AWriteIsDueAtMostEveryIntervalAndOnlyAfterAChange)
{
    // The rows are one running sequence, not separate cases. The write at 1.0 starts the interval:
    // at 30.9 only 29.9 have passed, at 31.0 exactly 30, which is enough. At 100.0 the time is
    // long up, but the count is still the 2 that was written.
    const struct {
        double now;
        unsigned long changes;
        bool due;
    } steps[] = {
        {0.0, 0, false},    // nothing changed yet
        {1.0, 1, true},     // the first change: no earlier write to wait for
        {2.0, 2, false},    // changed again, but too soon after the write
        {30.9, 2, false},   // still within the interval
        {31.0, 2, true},    // the interval has passed
        {100.0, 2, false},  // nothing new since the last write
        {101.0, 3, true},
    };
    build();
    for (const auto &s : steps) {
        SCOPED_TRACE(s.now);
        // Asked before the autosave, which records the write and so changes the answer.
        EXPECT_EQ(recovery_due(s.now, s.changes), s.due);
        EXPECT_EQ(recovery_autosave(w, s.now, s.changes), s.due);
    }
    EXPECT_TRUE(std::filesystem::exists(recovery_file()));
}

TEST_F(Recovery, AFailingAutosaveSaysSoOnceAndRetriesAfterTheInterval)
{
    std::ofstream(dir_ + "/blocked") << "x";
    set_env("XDG_STATE_HOME", (dir_ + "/blocked").c_str());
    stderr_capture cap;
    EXPECT_FALSE(recovery_autosave(w, 0.0, 1));
    // A failed try starts the interval as a written file does, so 10.0 is too soon. At 30.0 it is
    // due again with the count still at 1, since that change was never kept.
    EXPECT_FALSE(recovery_due(10.0, 1));
    EXPECT_TRUE(recovery_due(30.0, 1));
    EXPECT_FALSE(recovery_autosave(w, 30.0, 1));
    // The third failure, now with a newer change, still adds no line: only a success in between
    // would allow another.
    EXPECT_FALSE(recovery_autosave(w, 60.0, 2));
    std::string err = cap.text();
    EXPECT_EQ(lines(err), 1) << err;
}

TEST_F(Recovery, TheExitWriteAfterAFailedAutosaveAddsNoSecondLine)
{
    std::ofstream(dir_ + "/blocked") << "x";
    set_env("XDG_STATE_HOME", (dir_ + "/blocked").c_str());
    stderr_capture cap;
    EXPECT_FALSE(recovery_autosave(w, 0.0, 1));
    // The exit write does not wait for the interval, so it tries and fails at once, but it shares
    // with the autosave the memory of what was already told.
    EXPECT_FALSE(recovery_write(w));
    EXPECT_EQ(lines(cap.text()), 1) << cap.text();
}

TEST_F(Recovery, AWriteThatCannotBeMadeSaysWhyOnOneLine)
{
    struct place {
        std::string state;   // XDG_STATE_HOME, empty when it cannot be had
        std::string reason;  // the system's reason, where it depends on who runs
    };
    // Each row is prepared only when the loop reaches it. The expected message is a function of
    // the place, because the path and the system's reason are known only after the preparation,
    // which reports through why when it could not be done.
    struct Row {
        const char *name;
        std::function<place(std::string *why)> set_up;
        std::function<std::string(const place &)> want;  // the whole message
    } rows[] = {
        {"a plain file where the folder should be",
         [&](std::string *) {
             write_text(dir_ + "/blocked", "x");
             return place{dir_ + "/blocked", ""};
         },
         [&](const place &) {
             // Making a folder below a plain file fails the same way for every user, so the reason
             // can be spelled out here.
             const std::string f = dir_ + "/blocked/quivermesh";
             return "quivermesh: cannot write the recovery file " + f +
                    "/recovery.qmf: cannot make the folder " + f + ": Not a directory\n";
         }},
        {"a pipe where the file should be",
         [&](std::string *why) {
             std::filesystem::create_directories(dir_ + "/piped/quivermesh");
             // Opening a pipe for writing waits until somebody reads it. A writer that did not
             // look at the kind of file first would hang here instead of failing.
             if (mkfifo((dir_ + "/piped/quivermesh/recovery.qmf").c_str(), 0600) != 0) {
                 *why = std::strerror(errno);
                 return place{};
             }
             return place{dir_ + "/piped", ""};
         },
         [&](const place &p) {
             return "quivermesh: cannot write the recovery file " + p.state +
                    "/quivermesh/recovery.qmf: not a regular file\n";
         }},
        {"a folder in which nothing can be made",
         [&](std::string *why) {
             std::string reason = unwritable_folder(dir_ + "/locked", why);
             // The path goes two levels below the locked folder, to show that the message names
             // the first level that failed, "locked/a", and not the whole path asked for.
             return reason.empty() ? place{} : place{dir_ + "/locked/a/b", reason};
         },
         [&](const place &p) {
             // The first folder that could not be made, and mkdir's reason.
             return "quivermesh: cannot write the recovery file " + p.state +
                    "/quivermesh/recovery.qmf: cannot make the folder " + dir_ +
                    "/locked/a: " + p.reason + "\n";
         }},
    };
    build();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Without this the second row's failure would count as already told and print nothing.
        recovery_reset();
        std::string why;
        place at = r.set_up(&why);
        // The skip leaves the whole test, not just this row; the rows before it have been checked
        // by then.
        if (at.state.empty())
            GTEST_SKIP() << why;
        set_env("XDG_STATE_HOME", at.state.c_str());
        stderr_capture cap;
        EXPECT_FALSE(recovery_write(w));
        EXPECT_EQ(cap.text(), r.want(at));
    }
}

TEST_F(Recovery, AHomeOfAnotherUserGetsNoFolderAndOneLineSaysWhy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const std::string home = dir_ + "/home";
    // Any id but root's would do. chown takes the bare number, so no such account has to exist.
    const uid_t other = 65534;
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    // The whole of what may be printed in a refused row, although the start and two writes all run
    // into the same refusal.
    const std::string told = "quivermesh: no recovery file: " + home +
                             " belongs to another user (set XDG_STATE_HOME to a folder of your "
                             "own)\n";
    // What counts is where the state folder lies, not how it was named: inside another user's home
    // it is refused even when XDG_STATE_HOME asks for it, and outside that home it is made as
    // usual.
    struct Row {
        const char *name;
        uid_t owner;
        std::string state;  // XDG_STATE_HOME, empty for unset
        bool made;          // the folder is made and written
    } rows[] = {
        {"another's home, no XDG_STATE_HOME", other, "", false},
        {"another's home, XDG_STATE_HOME inside it", other, home + "/.local/state", false},
        {"another's home, XDG_STATE_HOME elsewhere", other, dir_ + "/state", true},
        {"one's own home", geteuid(), "", true},
    };
    build();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        recovery_reset();
        // Both possible places are cleared, so the checks for existing files see only what this
        // row made.
        std::filesystem::remove_all(home + "/.local");
        std::filesystem::remove_all(dir_ + "/state");
        // A group of -1 leaves the group as it is.
        ASSERT_EQ(chown(home.c_str(), r.owner, (gid_t)-1), 0);
        set_env("XDG_STATE_HOME", r.state.empty() ? nullptr : r.state.c_str());
        stderr_capture cap;
        // No earlier file exists in these rows, so there is nothing to tell the user, and a
        // refusal goes to standard error instead of into this line.
        std::string line = recovery_start(w, false);
        history_record(w);  // a change, so that there is work to keep
        bool wrote = recovery_write(w);
        bool wrote_again = recovery_write(w);
        std::string err = cap.text();
        EXPECT_EQ(line, "");
        EXPECT_EQ(wrote && wrote_again, r.made);
        EXPECT_EQ(std::filesystem::exists(recovery_file()), r.made);
        EXPECT_EQ(err, r.made ? "" : told);
        if (!r.made) {
            EXPECT_FALSE(std::filesystem::exists(home + "/.local")) << "a folder was made";
        }
    }
}

TEST_F(Recovery, ASuccessfulWriteLetsTheNextFailureBeToldAgain)
{
    // The recovery file's place is taken by a folder, then freed, then
    // taken again: two failures apart, each told.
    const struct {
        const char *name;
        std::function<bool()> succeed;
    } rows[] = {
        {"the autosave succeeds", [this] { return recovery_autosave(w, 31.0, 2); }},
        {"the exit write succeeds", [this] { return recovery_write(w); }},
    };
    build();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        recovery_reset();
        // This makes a folder with the recovery file's own name, so the write fails although
        // everything around it is in order.
        std::filesystem::create_directories(shared());
        stderr_capture cap;
        EXPECT_FALSE(recovery_autosave(w, 0.0, 1));
        // rmdir takes only an empty folder, so this also shows that the failed write left nothing
        // inside.
        ASSERT_EQ(rmdir(shared().c_str()), 0);
        EXPECT_TRUE(r.succeed());
        ASSERT_EQ(unlink(shared().c_str()), 0);
        ASSERT_EQ(mkdir(shared().c_str(), 0700), 0);
        // The tries stand at 0, 31 and 62, each past the interval of 30 after the one before, and
        // each with a new change count, so none is held back as not due.
        EXPECT_FALSE(recovery_autosave(w, 62.0, 3));
        std::string err = cap.text();
        EXPECT_EQ(lines(err), 2) << err;
        ASSERT_EQ(rmdir(shared().c_str()), 0);
    }
}

TEST_F(Recovery, TheStartKeepsAnEarlierFileOrRecoversItAndSaysWhich)
{
    const std::string p = dir_ + "/state/quivermesh/recovery.qmf";
    const time_t then = 1790000000;  // 2026-09-21, 14:13:20 UTC
    struct tm tm;
    // The expected line goes through the same local time conversion as the message, so the test
    // holds in whatever zone it runs.
    localtime_r(&then, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    const std::string kept_line = std::string("A recovery file from ") + when +
                                  " is kept: Ctrl-R opens it (or start with -recover)";
    // What stands at the recovery path before the start. UNREADABLE is a good data file with all
    // its permissions taken away; TEXT can be read but is not in the format.
    enum what { NOTHING, DATA, PIPE, TEXT, UNREADABLE };
    // A file is kept when it holds something the run has not taken in: not asked for, not readable
    // or not understood. After a successful -recover nothing is kept, as its contents are now the
    // world itself; a pipe is never kept.
    struct Row {
        const char *name;
        what there;
        bool recover;
        std::string line;  // to the user; with recover, on standard error too
        bool kept;
        int masses;  // after the start
    } rows[] = {
        {"no file", NOTHING, false, "", false, 0},
        {"a file, no -recover", DATA, false, kept_line, true, 0},
        {"a pipe, no -recover", PIPE, false, "", false, 0},
        {"-recover", DATA, true, "Recovered 2 masses from " + p, false, 2},
        {"-recover, no file", NOTHING, true, "cannot open " + p + ": No such file or directory",
         false, 0},
        {"-recover, a pipe", PIPE, true, p + " is not a regular file", false, 0},
        {"-recover, not a data file", TEXT, true, p + " is not a Quivermesh data file", true, 0},
        {"-recover, unreadable", UNREADABLE, true, "cannot open " + p + ": Permission denied", true,
         0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Passed over rather than skipped, so the other rows still run for root.
        if (r.there == UNREADABLE && geteuid() == 0)
            continue;  // permissions do not bind root
        recovery_reset();
        // Removed after the reset, so no lock on the old folder is carried into this row.
        std::filesystem::remove_all(dir_ + "/state");
        std::filesystem::create_directories(dir_ + "/state/quivermesh");
        std::string before;
        if (r.there == DATA || r.there == UNREADABLE)
            before = k_two_masses;
        else if (r.there == TEXT)
            before = "hello\n";
        if (!before.empty())
            write_text(p, before, then);
        if (r.there == UNREADABLE) {
            ASSERT_EQ(chmod(p.c_str(), 0), 0);
        }
        if (r.there == PIPE) {
            ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
        }
        delete_all(w);
        init_objects(w);

        stderr_capture cap;
        std::string line = recovery_start(w, r.recover);
        // No change yet: the exit write leaves the file alone, unless the
        // run began with its contents.
        EXPECT_TRUE(recovery_write(w));
        std::string err = cap.text();
        EXPECT_EQ(line, r.line);
        EXPECT_EQ(err, r.recover ? "quivermesh: " + r.line + "\n" : "");
        // The function returns null when nothing is kept, which must not reach a string
        // comparison.
        EXPECT_EQ(recovery_kept_file() ? recovery_kept_file() : "", r.kept ? p : "");
        EXPECT_EQ(count_live_masses(w), r.masses);
        // Gives back the read permission for the checks below. Where there is no file the call
        // fails, which does not matter.
        chmod(p.c_str(), 0600);
        if (r.masses > 0) {
            // The run began with the file's contents: they are its work.
            std::string direct = dir_ + "/direct.qmf";
            // Saving the recovered world afresh gives the bytes the exit write should have left,
            // which need not be those of the text it was loaded from.
            ASSERT_EQ(save_file(w, direct.c_str()), FS_OK);
            EXPECT_EQ(read_file(p), read_file(direct));
        } else if (r.there != PIPE) {
            // Where no file was put, both sides are empty. The pipe is left out because reading it
            // would wait for a writer.
            EXPECT_EQ(read_file(p), before) << "written over before any change";
        }
        std::set<std::string> names = entries(state_folder());
        EXPECT_EQ(names.count("recovery.lock"), 1u);
        // A dated copy or a leftover temporary file would show up here.
        for (const std::string &n : names)
            EXPECT_TRUE(n == "recovery.lock" || n == "recovery.qmf") << n << " was made";
    }
}

TEST_F(Recovery, TheFirstChangeMovesTheKeptFileAsideAndTheNewestCopiesStay)
{
    const std::string folder = state_folder();
    std::filesystem::create_directories(folder);
    const time_t then = 1790000000;
    const time_t day = 24 * 3600;
    // Five earlier copies, the newest from the same second as the file
    // kept now; another instance's file; something else.
    for (int i = 0; i < 5; i++)
        write_text(folder + "/" + copy_name(then - i * day), "copy " + std::to_string(i) + "\n");
    // Much like a dated copy in name, but the number is a process id. The pruning has to tell the
    // two apart, or it would delete the work of another instance.
    write_text(folder + "/recovery-4242.qmf", "another instance\n");
    write_text(folder + "/notes.txt", "mine\n");
    write_text(shared(), k_two_masses, then);

    stderr_capture cap;
    EXPECT_NE(recovery_start(w, false), "");
    EXPECT_TRUE(recovery_write(w));
    EXPECT_EQ(read_file(shared()), k_two_masses) << "written over before any change";

    // Recording a history step is what counts as a change. The write above, made before it, left
    // the kept file in place.
    history_record(w);
    build();
    ASSERT_TRUE(recovery_write(w));
    // Written once more to show that the move happens only the first time; otherwise the run's own
    // file would now be set aside as well.
    EXPECT_TRUE(recovery_write(w));
    EXPECT_EQ(cap.text(), "");

    // The kept file took the next free second.
    const std::string moved = folder + "/" + copy_name(then + 1);
    EXPECT_EQ(read_file(moved), k_two_masses);
    ASSERT_NE(recovery_kept_file(), nullptr);
    EXPECT_EQ(std::string(recovery_kept_file()), moved);
    EXPECT_EQ(read_file(folder + "/" + copy_name(then)), "copy 0\n");
    std::string direct = dir_ + "/direct.qmf";
    ASSERT_EQ(save_file(w, direct.c_str()), FS_OK);
    EXPECT_EQ(read_file(shared()), read_file(direct));
    // Six dated copies: the oldest went; the rest is untouched.
    std::set<std::string> want = {
        "recovery.qmf",        "recovery.lock",           "recovery-4242.qmf",
        "notes.txt",           copy_name(then + 1),       copy_name(then),
        copy_name(then - day), copy_name(then - 2 * day), copy_name(then - 3 * day)};
    // Five copies and the moved file make six, one over the limit, so copy 4, dated then - 4 *
    // day, is the one that is gone.
    EXPECT_EQ(entries(folder), want);
    EXPECT_EQ(read_file(folder + "/recovery-4242.qmf"), "another instance\n");
}

// The kept file can be older than every dated copy (a clock set back, a
// file copied in with its time): it is moved aside all the same, and the
// pruning that follows spares it for Ctrl-R, one copy over the five.
TEST_F(Recovery, TheKeptFileSurvivesThePruningEvenWhenItIsTheOldest)
{
    const std::string folder = state_folder();
    std::filesystem::create_directories(folder);
    const time_t then = 1790000000;
    const time_t day = 24 * 3600;
    // The name for then is free before the move, so here the kept file takes it without shifting a
    // second.
    std::set<std::string> want = {"recovery.qmf", "recovery.lock", copy_name(then)};
    // Every copy is newer than the kept file, by one day up to KEPT_COPIES days. A rule that
    // looked at age alone would therefore delete the kept file first.
    for (int i = 1; i <= KEPT_COPIES; i++) {
        write_text(folder + "/" + copy_name(then + i * day), "copy " + std::to_string(i) + "\n");
        want.insert(copy_name(then + i * day));
    }
    write_text(shared(), k_two_masses, then);

    stderr_capture cap;
    EXPECT_NE(recovery_start(w, false), "");
    history_record(w);
    build();
    ASSERT_TRUE(recovery_write(w));
    EXPECT_EQ(cap.text(), "");

    const std::string moved = folder + "/" + copy_name(then);
    ASSERT_NE(recovery_kept_file(), nullptr);
    EXPECT_EQ(std::string(recovery_kept_file()), moved);
    EXPECT_EQ(read_file(moved), k_two_masses);
    // All the copies are still there beside the moved file, KEPT_COPIES + 1 in all: sparing the
    // kept file does not cost a newer one its place.
    EXPECT_EQ(entries(folder), want);
}

// A dated copy is named by the local time of the kept file's last change,
// as the line at start-up gives it, in whatever zone the user is.
TEST_F(Recovery, TheDatedCopyIsNamedInLocalTime)
{
    const time_t then = 1790000000;  // 2026-09-21 14:13:20 UTC
    // In a TZ value the sign runs against everyday use: "QMT-9:30" is ahead of UTC, so 14:13:20
    // becomes 23:43:20, and "QMT+11" is behind it, giving 03:13:20.
    struct Row {
        const char *tz;
        const char *copy;
        const char *when;  // in the start-up line
    } rows[] = {
        {"UTC0", "recovery-20260921-141320.qmf", "2026-09-21 14:13:20"},
        {"QMT-9:30", "recovery-20260921-234320.qmf", "2026-09-21 23:43:20"},
        {"QMT+11", "recovery-20260921-031320.qmf", "2026-09-21 03:13:20"},
    };
    const char *tz = getenv("TZ");
    // Copied before the loop, because setenv may invalidate the pointer.
    const std::string old_tz = tz ? tz : "";
    const bool had_tz = tz != nullptr;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tz);
        setenv("TZ", r.tz, 1);
        // localtime_r is not bound to look at TZ again by itself, so a changed zone is made known
        // here.
        tzset();
        recovery_reset();
        std::filesystem::remove_all(dir_ + "/state");
        std::filesystem::create_directories(state_folder());
        write_text(shared(), k_two_masses, then);
        delete_all(w);
        init_objects(w);

        stderr_capture cap;
        EXPECT_EQ(recovery_start(w, false),
                  std::string("A recovery file from ") + r.when +
                      " is kept: Ctrl-R opens it (or start with -recover)");
        history_record(w);
        build();
        EXPECT_TRUE(recovery_write(w));
        EXPECT_EQ(cap.text(), "");
        EXPECT_EQ(read_file(state_folder() + "/" + r.copy), k_two_masses);
        // The exact set shows that there is one copy and no other under the UTC name.
        EXPECT_EQ(entries(state_folder()),
                  (std::set<std::string>{"recovery.qmf", "recovery.lock", r.copy}));
    }
    // Put back for the tests that follow in this process, which work out their expected names in
    // local time too.
    set_env("TZ", had_tz ? old_tz.c_str() : nullptr);
    tzset();
}

TEST_F(Recovery, ASecondInstanceNeitherKeepsNorMovesTheSharedFile)
{
    const std::string folder = state_folder();
    std::filesystem::create_directories(folder);
    // The lock is taken before the start, so the run under test is the second instance from its
    // first moment.
    int other = open((folder + "/recovery.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    write_text(shared(), k_two_masses, 1790000000);

    stderr_capture cap;
    // The shared file is there, but without the lock it belongs to the other instance: it is
    // neither announced nor offered as kept.
    EXPECT_EQ(recovery_start(w, false), "");
    EXPECT_EQ(recovery_kept_file(), nullptr);
    history_record(w);
    build();
    EXPECT_TRUE(recovery_write(w));
    cap.text();
    close(other);
    EXPECT_EQ(read_file(shared()), k_two_masses);
    // The work went to a file of its own, and no dated copy appears, which would mean the shared
    // file had been moved.
    EXPECT_EQ(entries(folder),
              (std::set<std::string>{"recovery.lock", "recovery.qmf",
                                     "recovery-" + std::to_string((long)getpid()) + ".qmf"}));
}

}  // namespace

// A front end that keeps the work elsewhere (the page, in the browser)
// follows the same schedule on its world's own count of changes.
TEST(KeepSchedule, AWorldsScheduleCountsItsChangesFromWhereItBegan)
{
    // The schedule touches no files and takes the time as an argument, so the fixture is not
    // needed.
    World w;
    history_record(w);  // a change before the schedule begins
    keep_schedule k;
    k.begin(w);
    // The last argument says that the page is being left. That lifts the wait for the interval,
    // but not the need for a change.
    EXPECT_FALSE(k.due(0.0, w, true)) << "the world as it began counts as kept";
    history_record(w);
    EXPECT_TRUE(k.due(0.0, w)) << "the first change is due at once";
    // A failure starts the interval without marking the change as kept, so the same change stays
    // owing.
    k.wrote(0.0, w, false);
    EXPECT_FALSE(k.due(RECOVERY_INTERVAL / 2, w)) << "a failure waits out the interval";
    EXPECT_TRUE(k.due(RECOVERY_INTERVAL / 2, w, true)) << "unless the page is being left";
    // A success stores the world's present count, and from then on time alone makes nothing due.
    k.wrote(RECOVERY_INTERVAL, w, true);
    EXPECT_FALSE(k.due(10 * RECOVERY_INTERVAL, w, true)) << "nothing changed since";
    World other;
    // The counts are compared for being different, not for having grown: this world has recorded
    // no change, fewer than the one last kept, and is still due.
    EXPECT_TRUE(k.due(10 * RECOVERY_INTERVAL, other, true)) << "another world's count differs";
}
