// The recovery file: where it goes, the lock that keeps two instances apart,
// the writes and when they are due, and a failure that stops nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "stderr_capture.h"
#include "world.h"

namespace {

const sim_state k_defaults = mst;

using qmtest::stderr_capture;

// Counts newline characters, so text after the last newline is not a line: "a\nb" gives 1.
int lines(const std::string &s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string rather than an error, so callers have to rule that out themselves.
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
    // A null value removes the variable, while an empty string sets it to nothing; the folder test
    // needs both cases.
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Gives each test a temporary folder of its own and points HOME and XDG_STATE_HOME into it, so
// that no test reads or writes the user's real recovery file. The old values are put back
// afterwards.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qm-recovery-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char *h = getenv("HOME");
        const char *x = getenv("XDG_STATE_HOME");
        // The flags tell an unset variable from an empty one. The values are copied into strings
        // before set_env runs, because changing the environment may invalidate what getenv
        // returned.
        had_home_ = h != nullptr;
        had_state_ = x != nullptr;
        if (h)
            home_ = h;
        if (x)
            state_ = x;
        set_env("HOME", (dir_ + "/home").c_str());
        set_env("XDG_STATE_HOME", (dir_ + "/state").c_str());
        // recovery_open keeps its answer between calls, so it is reset once the new folders are in
        // the environment; otherwise a path from an earlier test could be used.
        recovery_reset();
        if (masses)
            delete_all();
        mst = k_defaults;
        init_objects();
    }
    void TearDown() override
    {
        recovery_reset();
        set_env("HOME", had_home_ ? home_.c_str() : nullptr);
        set_env("XDG_STATE_HOME", had_state_ ? state_.c_str() : nullptr);
        chmod(dir_.c_str(), 0700);
        std::filesystem::remove_all(dir_);
        delete_all();
    }

    static void build()
    {
        // The masses are 40.0 - 10.5 = 29.5 apart, exactly the spring's rest length, so the spring
        // starts unstretched.
        int a = qmtest::add_mass(10.5, 20.25).elastic(0.0).radius_from_weight();
        int b = qmtest::add_mass(40.0, 20.25).elastic(0.0).radius_from_weight();
        qmtest::add_spring(a, b).k(1.0, 0.0).rest(29.5);
    }

    std::string dir_;
    std::string home_, state_;
    bool had_home_ = false, had_state_ = false;
};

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
    // Neither deep nor state exists yet, so opening has to make the missing parents as well as the
    // last folder.
    set_env("XDG_STATE_HOME", (dir_ + "/deep/state").c_str());
    stderr_capture cap;
    const char *p = recovery_open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir_ + "/deep/state/quivermesh/recovery.qmf");
    EXPECT_EQ(cap.text(), "");
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/deep/state/quivermesh").c_str(), &st), 0);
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
    // A flock belongs to the open file description, so this lock shuts out a second open of the
    // file even within one process. LOCK_NB makes a lock that is already held fail at once instead
    // of hanging the test.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    stderr_capture cap;
    const char *p = recovery_open();
    // A repeated open and then a write follow the first open, so the single line expected below
    // shows that the notice is not repeated.
    recovery_open();
    build();
    bool wrote = recovery_write();
    std::string err = cap.text();
    ASSERT_NE(p, nullptr);
    std::string mine = folder + "/recovery-" + std::to_string((long)getpid()) + ".qmf";
    EXPECT_EQ(std::string(p), mine);
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find(mine), std::string::npos) << err;
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_FALSE(std::filesystem::exists(folder + "/recovery.qmf"));

    // Once the other is gone, a fresh start gets the shared file again.
    close(other);
    // Closing the only descriptor releases the lock, but the reset is needed too, since
    // recovery_open would otherwise repeat its earlier answer.
    recovery_reset();
    EXPECT_EQ(std::string(recovery_open()), folder + "/recovery.qmf");
}

TEST_F(Recovery, TheWrittenFileIsWhatSaveFileWritesAndLoadsBackTheStructure)
{
    build();
    ASSERT_TRUE(recovery_write());
    std::string rec = read_file(recovery_file());
    std::string direct = dir_ + "/direct.qmf";
    ASSERT_EQ(save_file(direct.c_str()), FS_OK);
    EXPECT_EQ(rec, read_file(direct));
    // Two unreadable files would both read as empty and compare equal, so the comparison above
    // counts only if there is content.
    EXPECT_NE(rec, "");

    // The world is emptied first so that the values checked below can come only from the loaded
    // file.
    delete_all();
    init_objects();
    ASSERT_EQ(load_file(recovery_file().c_str(), false), FS_OK);
    // build adds two masses, which sit at indexes 1 and 2; index 0 is already taken, so the count
    // is 3.
    EXPECT_EQ(num_mass, 3);
    EXPECT_EQ(masses[1].x, 10.5);
    EXPECT_EQ(masses[2].x, 40.0);
    EXPECT_EQ(springs[1].restlen, 29.5);
}

TEST_F(Recovery, AnUnwritableFolderGivesOneLineAndFalse)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    std::string folder = dir_ + "/state/quivermesh";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // Mode 0500 lets the owner list and enter the folder but not create a file in it.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    build();
    stderr_capture cap;
    bool ok = recovery_write();
    std::string err = cap.text();
    // Write permission is given back before the checks, so TearDown can clear the folder whatever
    // they find.
    chmod(folder.c_str(), 0700);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("recovery"), std::string::npos) << err;
}

TEST_F(Recovery, AFolderThatCannotBeMadeGivesOneLineAndFalse)
{
    // A plain file where the folder should be.
    std::ofstream(dir_ + "/blocked") << "x";
    // A path below a plain file cannot become a folder for any user, so unlike the permission test
    // this one also holds for root.
    set_env("XDG_STATE_HOME", (dir_ + "/blocked").c_str());
    stderr_capture cap;
    bool ok = recovery_write();
    std::string err = cap.text();
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines(err), 1) << err;
}

TEST_F(Recovery, AWriteIsDueAtMostEveryIntervalAndOnlyAfterAChange)
{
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
        // The question comes before the autosave because a successful autosave records the time
        // and change count, after which the same step would no longer be due.
        EXPECT_EQ(recovery_due(s.now, s.changes), s.due);
        EXPECT_EQ(recovery_autosave(s.now, s.changes), s.due);
    }
    EXPECT_TRUE(std::filesystem::exists(recovery_file()));
}

TEST_F(Recovery, AFailingAutosaveSaysSoOnceAndRetriesAfterTheInterval)
{
    std::ofstream(dir_ + "/blocked") << "x";
    set_env("XDG_STATE_HOME", (dir_ + "/blocked").c_str());
    stderr_capture cap;
    // A failed attempt starts the interval but leaves the change unsaved: with the count still 1,
    // nothing is due at 10.0 and a retry is due at 30.0. All three failures together print one
    // line.
    EXPECT_FALSE(recovery_autosave(0.0, 1));
    EXPECT_FALSE(recovery_due(10.0, 1));
    EXPECT_TRUE(recovery_due(30.0, 1));
    EXPECT_FALSE(recovery_autosave(30.0, 1));
    EXPECT_FALSE(recovery_autosave(60.0, 2));
    std::string err = cap.text();
    EXPECT_EQ(lines(err), 1) << err;
}

TEST_F(Recovery, TheExitWriteAfterAFailedAutosaveAddsNoSecondLine)
{
    std::ofstream(dir_ + "/blocked") << "x";
    set_env("XDG_STATE_HOME", (dir_ + "/blocked").c_str());
    stderr_capture cap;
    EXPECT_FALSE(recovery_autosave(0.0, 1));
    // A direct write does not wait for the interval, so it tries again at once and fails again;
    // the notice already given by the autosave covers both.
    EXPECT_FALSE(recovery_write());
    EXPECT_EQ(lines(cap.text()), 1) << cap.text();
}

}  // namespace
