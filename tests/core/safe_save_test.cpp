// The safe save and the careful reader, run through quivermesh-sim against
// real file systems: a small tmpfs that fills up, a fault shim that fails
// chosen system calls, permissions under a dropped user, pipes, devices and
// folders.  Each case checks the target's bytes, mode, owner and group, the
// exit status and message, and that no temporary is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "grid_links.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif
#ifndef QM_FAULT_SHIM
#define QM_FAULT_SHIM ""
#endif

namespace {

// The tests use this text in two ways: it opens the input files they write, and it marks new
// contents, since kOld starts with another byte. Where it is compared by length, sizeof counts the
// closing zero too, hence the "- 1" there.
const char kHeader[] = "#1.0 *** Quivermesh data file\n";
const char kOld[] = "old bytes that must stay\n";  // 25 bytes
// as_nobody spells the same number in its setpriv options, so the two have to change together.
const uid_t NOBODY = 65534;

// A file that cannot be opened reads as an empty string, not as an error. Comparing two missing
// files would therefore pass, which is why file_state carries its own exists flag.
std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opening truncates a file that is already there but keeps its inode, so its mode and its other
// hard links stay as they were. Write errors are not reported.
void write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The same with plain system calls, for a child between fork and exec.
bool write_whole(const std::string &path, const std::string &text)
{
    // O_EXCL makes the open fail when the name is taken, even by a dangling symbolic link, so a
    // caller learns of a clash instead of writing into someone's file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure. The descriptor is closed before ok is looked at, so it
    // does not leak when the write failed.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

// What finish learned about one run. A status of -1 means that the fork or the wait failed, so no
// exit code of the tool can be mistaken for it; an end by SIGTERM (15) reads as 143.
struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
    // The peak resident size of that one child, in kilobytes as Linux counts it.
    long max_rss_kb = 0;
};

// How start sets up the child before the tool takes it over. The defaults run the tool directly,
// as the present user, with nothing to read on standard input.
struct run_options {
    std::vector<std::string> env;  // NAME=VALUE
    // Opened after the child has changed to the test folder, so a relative name is looked up
    // there.
    std::string stdin_path = "/dev/null";
    // The first word is what execv runs. It does no search along PATH, so it must be a full path.
    std::vector<std::string> prefix;    // for instance setpriv and its options
    // It is called after the standard descriptors are set, so it can redirect them again, and exec
    // keeps the process id, so getpid() in it gives the id that the tool will have.
    std::function<void()> before_exec;  // runs in the child, as the tool's process
};

// A snapshot of what a user sees of a file.
struct file_state {
    bool exists = false;
    std::string bytes;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};

    // lstat describes a symbolic link itself, not what it points to. For a name that does not
    // exist the defaults come back with exists false, so two absent files compare as the same.
    static file_state of(const std::string &p)
    {
        file_state s;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            return s;
        s.exists = true;
        // Opening a FIFO for reading would block until a writer came, so bytes are taken from
        // regular files and stay empty for the rest.
        if (S_ISREG(st.st_mode))
            s.bytes = read_text(p);
        s.mode = st.st_mode;
        s.uid = st.st_uid;
        s.gid = st.st_gid;
        s.ino = st.st_ino;
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        return s;
    }
};

// The inode is compared as well, so a target that was replaced by a file with equal bytes still
// fails. The times are left out, because a rewrite that was rolled back changes them; FaultTest
// checks them itself for the rows that allow no write.
void expect_same_file(const file_state &before, const file_state &after)
{
    EXPECT_EQ(after.exists, before.exists);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.ino, before.ino);
}

// Directory iteration has no fixed order, so the names are sorted: lists can then be compared
// directly and given to set_difference. Names that start with a dot are included, which is how a
// leftover such as .t.qmf.123.0.tmp shows up.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool have_setpriv()
{
    return access("/usr/bin/setpriv", X_OK) == 0 || access("/bin/setpriv", X_OK) == 0;
}

// Gives each test a folder of its own under /tmp holding in.qmf, and the means to run the tool
// there. start forks and returns at once, finish waits and collects status, messages and memory,
// and run does both; a test that has to act while the tool works calls start and finish itself.
class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path goes to execv as it stands, so without one the tests are skipped rather than
        // failing with the child's status 122.
        if (std::string(QM_SIM).empty()) {
            GTEST_SKIP() << "quivermesh-sim is not built";
        }
        char tmpl[] = "/tmp/qm-safe-save-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // mkdtemp makes the folder with mode 0700. The rows that run the tool as nobody need to
        // pass through it to reach in.qmf and their own folders.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        // A structure big enough that its file takes many blocks.
        std::string in = kHeader;
        // The lines add up to 79,890 bytes, 79,920 with the header. The tests where a reader
        // leaves a pipe early count on the save being longer than a pipe holds, so a smaller loop
        // could let the whole output fit and the write succeed.
        for (int i = 0; i < 3000; i++)
            in += "mass " + std::to_string(i) + " 1.25 2.5 0 0 1 1\n";
        write_text(path("in.qmf"), in);
    }
    void TearDown() override
    {
        // Mounts go before the folder is deleted, the latest first, because a mount point cannot
        // be removed while something is mounted on it. MNT_DETACH takes a mount out of the tree
        // even if a file on it is still open.
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        // TearDown runs after a skipped SetUp as well, when no folder was made.
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Mounts a tmpfs of its own at dir/name; false (and a reason) when this
    // process may not.
    bool mount_tmpfs(const std::string &name, const std::string &options, std::string *why)
    {
        std::string where = path(name);
        if (mkdir(where.c_str(), 0755) != 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            *why = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
            return false;
        }
        // Recorded after the mount has succeeded, so that TearDown does not try to unmount a plain
        // folder.
        mounts_.push_back(where);
        return true;
    }

    // Starts quivermesh-sim in the test folder; its standard error goes to
    // stderr.txt there.
    pid_t start(const std::vector<std::string> &words, const run_options &o = run_options()) const
    {
        // finish reads and then removes the same file, so two runs of one test must not overlap
        // between start and finish.
        std::string err_path = path("stderr.txt");
        pid_t pid = fork();
        if (pid == 0) {
            // The setup failures of the child have exit codes of their own, 120 to 123, apart from
            // the 0, 1 and 2 that the tests expect of the tool. _exit leaves without flushing the
            // output buffers copied from the test process or running its exit handlers.
            if (chdir(dir_.c_str()) != 0)
                _exit(120);
            int in = ::open(o.stdin_path.c_str(), O_RDONLY);
            // Opened while the child is still the present user. The descriptor stays usable after
            // a prefix such as setpriv has dropped to nobody, who may not create files in this
            // folder.
            int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            int out = ::open("/dev/null", O_WRONLY);
            if (in < 0 || err < 0 || out < 0)
                _exit(121);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // putenv keeps the pointer instead of copying the text. That holds here because o
            // lives in the child until exec. LD_PRELOAD set this way takes effect at the exec, not
            // in the child as it is now.
            for (const std::string &e : o.env)
                putenv(const_cast<char *>(e.c_str()));
            if (o.before_exec)
                o.before_exec();
            // A hang fails the case instead of holding the suite.
            alarm(60);
            std::vector<std::string> argv = o.prefix;
            argv.push_back(QM_SIM);
            argv.insert(argv.end(), words.begin(), words.end());
            // Pointers are taken after argv has its last word, since a later push_back could move
            // the strings. execv needs the null pointer that ends the list.
            std::vector<char *> args;
            for (std::string &a : argv)
                args.push_back(&a[0]);
            args.push_back(nullptr);
            // Returns only on failure, so the next line is reached just when the program could not
            // be started. The pending alarm carries over into the new program, and its SIGALRM
            // shows as status 128 + 14 = 142.
            execv(args[0], args.data());
            _exit(122);
        }
        return pid;
    }

    // Waits for a run that start began.
    run_result finish(pid_t pid) const
    {
        run_result r;
        int st = 0;
        struct rusage ru;
        // wait4 is used for the resource usage it returns along with the status. A pid of -1 from
        // a failed fork is caught first, because wait4 would take it to mean whichever child ends
        // next.
        if (pid < 0 || wait4(pid, &st, 0, &ru) != pid)
            return r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
        r.max_rss_kb = ru.ru_maxrss;
        std::string err_path = path("stderr.txt");
        r.err = read_text(err_path);
        // Removed so that the folder lists in the tests hold the tool's own files and nothing of
        // this harness.
        unlink(err_path.c_str());
        return r;
    }

    // Runs quivermesh-sim in the test folder.
    run_result run(const std::vector<std::string> &words,
                   const run_options &o = run_options()) const
    {
        return finish(start(words, o));
    }

    // Fills a file system until it refuses another byte.
    static void fill(const std::string &folder)
    {
        int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        // Whole blocks go in first because that is quick; the single bytes after them use up what
        // a block no longer fits into. Both loops end at the first write that adds nothing.
        while (write(fd, block.data(), block.size()) > 0)
            ;
        while (write(fd, block.data(), 1) > 0)
            ;
        close(fd);
    }

    // Uses up every inode of a file system.
    static void use_all_inodes(const std::string &folder)
    {
        for (int i = 0;; i++) {
            // The files are empty, so they use up inodes and leave the data blocks free. Each is
            // closed at once, or the limit on open descriptors could end the loop first.
            int fd = ::open((folder + "/i" + std::to_string(i)).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                // Another error would mean that the loop stopped for a reason that says nothing
                // about inodes, and the test built on it would prove nothing.
                ASSERT_EQ(errno, ENOSPC);
                return;
            }
            close(fd);
        }
    }

    std::string dir_;
    std::vector<std::string> mounts_;
};

// ------------------------------------------------------------ a full disk

TEST_F(SafeSaveTest, FullDiskLeavesTheTargetAndItsLinksAsTheyWere)
{
    struct Row {
        const char *name;
        const char *options;
        // A rename over a target with two names would part them, so such a target is rewritten
        // where it is, with a backup beside it. That is a different path through the save, and it
        // has to refuse a full disk just as well.
        bool hard_link;
        bool inodes;  // exhaust inodes rather than blocks
    } rows[] = {
        {"no room for the replacement", "size=256k", false, false},
        {"no room, target with a second link", "size=256k", true, false},
        {"no inode for the replacement", "size=4m,nr_inodes=8", false, true},
        {"no inode, target with a second link", "size=4m,nr_inodes=8", true, true},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row mounts its own file system, small0, small1 and so on, so that what one row
        // filled does not reach the next.
        std::string why, small = "small" + std::to_string(n++);
        if (!mount_tmpfs(small, r.options, &why)) {
            // Ends the whole test, not just the row: every row needs a mount, so the others could
            // not run either.
            GTEST_SKIP() << why;
        }
        std::string folder = path(small), target = folder + "/t.qmf", other = folder + "/u.qmf";
        write_text(target, kOld);
        if (r.hard_link) {
            ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        }
        if (r.inodes)
            use_all_inodes(folder);
        else
            fill(folder);
        // Taken after the filling, so the filler files belong to the expected list and an extra
        // name can only come from the save.
        std::vector<std::string> listing = entries(folder);
        file_state before = file_state::of(target);

        run_result res = run({"--steps", "0", "--out", target, "in"});
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err,
                  "quivermesh-sim: cannot write " + target + ": No space left on device\n");
        expect_same_file(before, file_state::of(target));
        if (r.hard_link) {
            EXPECT_EQ(read_text(other), kOld);
        }
        EXPECT_EQ(entries(folder), listing) << "a temporary was left";
    }
}

// ------------------------------------------------------------ injected faults

struct FaultRow {
    const char *name;
    // The call to fail, then the errno it reports, then optional limits: @N lets N calls through
    // first and *N ends the failing after N calls. With pwrite=5@2*1 two writes pass, the third
    // fails with errno 5 (EIO) and later ones work again, so a roll back can succeed.
    const char *fault;  // QM_FAULT
    bool hard_link;
    // A rewrite in place then has to cut the file to its new length, which a longer new file does
    // not need. It is the way to reach the truncation and to notice a tail of old bytes.
    bool longer_old;  // the old file is longer than the new one
    int status;
    const char *reason;  // after "cannot write t.qmf: ", or null on success
    // Such rows also compare mtime and ctime to the nanosecond, because equal bytes alone would
    // not tell an untouched file from one that was rewritten and rolled back.
    bool untouched;      // the failure came before the target was opened for writing
};

// Found by googletest through the argument's namespace. Without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const FaultRow &r, std::ostream *os) { *os << r.name; }

class FaultTest : public SafeSaveTest, public ::testing::WithParamInterface<FaultRow> {};

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Runs the tool once without faults for the expected bytes and once with the row's fault. The old
// file must then be there unchanged or the new one complete, with owner, group and mode kept, and
// with no name added to the folder in either case.
TEST_P(FaultTest, TargetIsReplacedWholeOrLeftAlone)
{
    if (std::string(QM_FAULT_SHIM).empty()) {
        GTEST_SKIP() << "the fault shim is built in the normal build only (it does not mix with "
                        "the sanitizers)";
    }
    const FaultRow &r = GetParam();
    std::string target = path("t.qmf");
    // What a save without faults writes.
    ASSERT_EQ(run({"--steps", "0", "--out", "ref", "in"}).status, 0);
    // The expected bytes come from the tool itself, so the test does not depend on how the format
    // writes its numbers.
    std::string expected = read_text(path("ref.qmf"));
    write_text(target, r.longer_old ? std::string(expected.size() + 5000, 'x') : kOld);
    // Unlike the usual 0644 of a new file, so a replacement that did not take over the old mode is
    // noticed.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    if (r.hard_link) {
        ASSERT_EQ(link(target.c_str(), path("u.qmf").c_str()), 0);
    }
    std::vector<std::string> listing = entries(dir_);
    // Taken after the chmod and the link, since both change the ctime that the untouched rows
    // compare.
    file_state before = file_state::of(target);

    run_options o;
    o.env = {std::string("LD_PRELOAD=") + QM_FAULT_SHIM, std::string("QM_FAULT=") + r.fault};
    run_result res = run({"--steps", "0", "--out", "t", "in"}, o);
    EXPECT_EQ(res.status, r.status);
    file_state after = file_state::of(target);
    if (r.reason) {
        EXPECT_EQ(res.err, std::string("quivermesh-sim: cannot write t.qmf: ") + r.reason + "\n");
        expect_same_file(before, after);
        if (r.untouched) {
            EXPECT_TRUE(same_time(after.mtime, before.mtime) &&
                        same_time(after.ctime, before.ctime))
                << "the target was written to before the failure was known";
        }
    } else {
        EXPECT_EQ(res.err, "");
        // A plain truth test with the two sizes in the message; EXPECT_EQ would print both files
        // in full on a failure.
        EXPECT_TRUE(after.bytes == expected)
            << "the target holds " << after.bytes.size() << " bytes, not the " << expected.size()
            << " of the new file";
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.gid, before.gid);
    }
    if (r.hard_link) {
        // Holds for success and failure alike. A rename over t.qmf would leave u.qmf with the old
        // bytes and show here.
        EXPECT_EQ(read_text(path("u.qmf")), after.bytes) << "the links differ";
    }
    EXPECT_EQ(entries(dir_), listing) << "a temporary was left";
}

// Rows that expect status 0 despite a fault (tmp=13, rename=18, bak=13) demand another way to
// save, not an error. For a linked target the fsync rows go through the syncs in order: the
// temporary's first, then the backup's (@1), then that of the rewritten target (@2). The last
// argument makes the row's name part of the test's name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Shim, FaultTest,
    ::testing::Values(
        FaultRow{"TempNoSpace", "tmp=28", false, false, 1, "No space left on device", true},
        FaultRow{"TempNoQuota", "tmp=122", false, false, 1, "Disk quota exceeded", true},
        FaultRow{"TempRefusedWritesInPlace", "tmp=13", false, false, 0, nullptr, false},
        FaultRow{"WriteFails", "write=5", false, false, 1, "Input/output error", true},
        FaultRow{"FsyncFails", "fsync=5", false, false, 1, "Input/output error", true},
        FaultRow{"CloseFails", "fclose=5", false, false, 1, "Input/output error", true},
        FaultRow{"RenameFailsWritesInPlace", "rename=18", false, false, 0, nullptr, false},
        FaultRow{"RenameFailsThenRewriteFails", "rename=18,pwrite=28@2*1", false, false, 1,
                 "No space left on device", false},
        FaultRow{"LinkedTempSyncFails", "fsync=5*1", true, false, 1, "Input/output error", true},
        FaultRow{"LinkedCloseFails", "fclose=5", true, false, 1, "Input/output error", true},
        FaultRow{"LinkedNoRoomToReserve", "fallocate=28", true, false, 1, "No space left on device",
                 false},
        FaultRow{"LinkedNoRoomForBackup", "bak=28", true, false, 1, "No space left on device",
                 true},
        FaultRow{"LinkedBackupSyncFails", "fsync=5@1*1", true, false, 1, "Input/output error",
                 true},
        FaultRow{"LinkedFolderRefusesBackup", "bak=13", true, false, 0, nullptr, false},
        FaultRow{"LinkedRewriteFailsIsRolledBack", "pwrite=5@2*1", true, false, 1,
                 "Input/output error", false},
        FaultRow{"LinkedTruncateFailsIsRolledBack", "ftruncate=5*1", true, true, 1,
                 "Input/output error", false},
        FaultRow{"LinkedSyncFailsIsRolledBack", "fsync=5@2*1", true, false, 1, "Input/output error",
                 false},
        FaultRow{"LinkedWrittenInPlace", "none=0", true, false, 0, nullptr, false},
        FaultRow{"LinkedShorterOverLongerLeavesNoTail", "none=0", true, true, 0, nullptr, false}),
    [](const ::testing::TestParamInfo<FaultRow> &p) { return std::string(p.param.name); });

// When putting the old bytes back fails as well, the backup stays, under
// the target's name with .bak added, and the message says where it is.
TEST_F(SafeSaveTest, FailedRollBackKeepsTheBackupAndSaysWhere)
{
    if (std::string(QM_FAULT_SHIM).empty()) {
        GTEST_SKIP() << "the fault shim is built in the normal build only (it does not mix with "
                        "the sanitizers)";
    }
    struct Row {
        const char *name;
        bool older_backup;  // t.qmf.bak exists already
    } rows[] = {{"the name is free", false}, {"an older t.qmf.bak", true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        write_text(path("t.qmf"), kOld);
        // The second name forces the rewrite in place, the path that makes a backup.
        ASSERT_EQ(link(path("t.qmf").c_str(), path("u.qmf").c_str()), 0);
        if (r.older_backup)
            write_text(path("t.qmf.bak"), "an older backup\n");
        std::vector<std::string> listing = entries(dir_);

        // The backup's copy and the rewrite's first write go through; the
        // second fails, and so does every write that would undo it.
        run_options o;
        // There is no *1 as in LinkedRewriteFailsIsRolledBack, so the writes that should restore
        // the old bytes fail too.
        o.env = {std::string("LD_PRELOAD=") + QM_FAULT_SHIM, "QM_FAULT=pwrite=5@2"};
        run_result res = run({"--steps", "0", "--out", "t", "in"}, o);
        EXPECT_EQ(res.status, 1);
        std::vector<std::string> now = entries(dir_);
        std::string kept = "t.qmf.bak";
        if (r.older_backup) {
            // A name of its own, beside the older backup, which is untouched.
            EXPECT_EQ(read_text(path("t.qmf.bak")), "an older backup\n");
            std::vector<std::string> added;
            // Both lists come sorted from entries, which set_difference requires. What remains is
            // the one name that the failed save added.
            std::set_difference(now.begin(), now.end(), listing.begin(), listing.end(),
                                std::back_inserter(added));
            ASSERT_EQ(added.size(), 1u);
            kept = added[0];
            EXPECT_EQ(kept.rfind(".t.qmf.", 0), 0u) << kept;
        } else {
            listing.push_back("t.qmf.bak");
            std::sort(listing.begin(), listing.end());
            EXPECT_EQ(now, listing);
        }
        EXPECT_EQ(read_text(path(kept)), kOld);
        EXPECT_EQ(res.err,
                  "quivermesh-sim: cannot write t.qmf: Input/output error; t.qmf is "
                  "damaged, its old contents are in " +
                      kept + "\n");
        // Guards the test itself: if the target still had its old bytes, the message about damage
        // would have been checked against a save that did none.
        EXPECT_NE(read_text(path("t.qmf")), kOld) << "the fault did not damage the file";
        // The next row builds its own t.qmf, link and backup, and link() would fail if u.qmf were
        // still there.
        for (const std::string &n : now)
            if (n != "in.qmf")
                unlink(path(n).c_str());
    }
}

// The trace and the energy table are written as the run goes on, so a failure may come after some
// output exists. The old file must still be in place, which the unchanged inode shows.
TEST_F(SafeSaveTest, FailedTraceOrEnergyLeavesTheOldFile)
{
    if (std::string(QM_FAULT_SHIM).empty()) {
        GTEST_SKIP() << "the fault shim is built in the normal build only (it does not mix with "
                        "the sanitizers)";
    }
    for (const char *option : {"--trace", "--energy"}) {
        SCOPED_TRACE(option);
        write_text(path("t.csv"), kOld);
        file_state before = file_state::of(path("t.csv"));
        run_options o;
        o.env = {std::string("LD_PRELOAD=") + QM_FAULT_SHIM, "QM_FAULT=write=28"};
        run_result res = run({"--steps", "3", option, "t.csv", "in"}, o);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, "quivermesh-sim: cannot write t.csv: No space left on device\n");
        expect_same_file(before, file_state::of(path("t.csv")));
        EXPECT_EQ(entries(dir_), (std::vector<std::string>{"in.qmf", "t.csv"}));
    }
}

// ------------------------------------------------------------ permissions

// Runs words as nobody (with the given extra groups), or says why not.
bool as_nobody(run_options &o, const std::string &groups, std::string *why)
{
    // o is changed only when the function returns true; otherwise why has the reason and the
    // caller skips its row.
    if (geteuid() != 0) {
        *why = "needs root to run the tool under another user";
        return false;
    }
    if (!have_setpriv()) {
        *why = "no setpriv (util-linux)";
        return false;
    }
    o.prefix = {access("/usr/bin/setpriv", X_OK) == 0 ? "/usr/bin/setpriv" : "/bin/setpriv",
                "--reuid=65534", "--regid=65534"};
    // The tool must not keep root's supplementary groups, or a row could pass through a group that
    // it does not name. With --groups the list is exactly the one given.
    if (groups.empty())
        o.prefix.push_back("--clear-groups");
    else
        o.prefix.push_back("--groups=" + groups);
    return true;
}

// Each row gives a file an owner, a group and a mode, saves over it as root or as nobody, and
// checks that the save is refused or that these three survive. Where they cannot survive a
// replacement, the row demands a rewrite in place.
TEST_F(SafeSaveTest, PermissionsAreHonouredAndKept)
{
    const gid_t SHARE = 4242;  // a group nobody is given only where a row says so
    struct Row {
        const char *name;
        bool dropped;        // run as nobody
        const char *groups;  // nobody's extra groups
        uid_t owner;
        gid_t group;
        mode_t mode;
        int status;
        bool replaced_ok;  // false: the target must not change
        bool linked;       // the target has a second name
        bool gid_folder;   // the folder is set-gid, of the target's group
        bool in_place;     // the target must keep its inode
        mode_t lost;       // bits of the mode no save by this user can keep
    } rows[] = {
        {"own read-only file, as root", false, "", 0, 0, 0444, 1, false, false, false, false, 0},
        {"own read-only file", true, "", NOBODY, NOBODY, 0444, 1, false, false, false, false, 0},
        {"another owner's file open to all", true, "", 0, 0, 0666, 0, true, false, false, true, 0},
        {"another owner's file not open to us", true, "", 0, 0, 0644, 1, false, false, false, false,
         0},
        {"shared group, a member", true, "4242", NOBODY, SHARE, 0664, 0, true, false, false, false,
         0},
        {"shared group, not a member", true, "", NOBODY, SHARE, 0666, 0, true, false, false, true,
         0},
        // The writes of a user other than the superuser clear the set-id
        // bits; the save gives them back.
        {"own set-uid file", true, "", NOBODY, NOBODY, 04755, 0, true, false, false, false, 0},
        {"own set-gid file", true, "", NOBODY, NOBODY, 02775, 0, true, false, false, false, 0},
        {"own set-uid and set-gid file", true, "", NOBODY, NOBODY, 06755, 0, true, false, false,
         false, 0},
        {"own set-uid file with a second link", true, "", NOBODY, NOBODY, 04755, 0, true, true,
         false, true, 0},
        {"set-gid file of a shared group, a member", true, "4242", NOBODY, SHARE, 02775, 0, true,
         false, false, false, 0},
        {"set-uid file, as root", false, "", NOBODY, NOBODY, 04755, 0, true, false, false, true, 0},
        // The replacement would get the group from the folder, but the
        // kernel refuses the set-gid bit to a user outside the group: the
        // file is rewritten where it is, which keeps its group, and only
        // the bit is lost (a write by such a user clears it in any case).
        {"set-gid file of a group we are not in, in its set-gid folder", true, "", NOBODY, SHARE,
         02775, 0, true, false, true, true, S_ISGID},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        run_options o;
        std::string why;
        // A skip inside the loop would end the whole test, so a row that cannot run here is
        // reported and passed over, and the rest still run.
        if (r.dropped && !as_nobody(o, r.groups, &why)) {
            std::printf("[  SKIPPED ] %s: %s\n", r.name, why.c_str());
            continue;
        }
        if (r.owner != geteuid() || r.group != getegid()) {
            if (geteuid() != 0) {
                std::printf("[  SKIPPED ] %s: needs root to give files away\n", r.name);
                continue;
            }
        }
        std::string folder = path("p" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // The folder belongs to nobody, so the dropped user may create and rename files in it.
        // What a row allows or refuses then depends on the target, not on the folder.
        ASSERT_EQ(chown(folder.c_str(), NOBODY, r.gid_folder ? r.group : NOBODY), 0);
        // In a set-gid folder new files take the group of the folder. The last row uses this to
        // offer a replacement the right group while the set-gid bit stays out of reach.
        ASSERT_EQ(chmod(folder.c_str(), r.gid_folder ? 02775 : 0755), 0);
        std::string target = folder + "/t.qmf";
        write_text(target, kOld);
        ASSERT_EQ(chown(target.c_str(), r.owner, r.group), 0);
        // The mode is set after the owner because chown clears the set-id bits of an executable
        // file: 04755 set first would have become 0755.
        ASSERT_EQ(chmod(target.c_str(), r.mode), 0);
        if (r.linked) {
            ASSERT_EQ(link(target.c_str(), (folder + "/u.qmf").c_str()), 0);
        }
        // Under a strict umask the input could be unreadable to nobody, and the run would fail on
        // loading instead of on the save.
        ASSERT_EQ(chmod(path("in.qmf").c_str(), 0644), 0);
        std::vector<std::string> listing = entries(folder);
        file_state before = file_state::of(target);

        run_result res = run({"--steps", "0", "--out", target, "in"}, o);
        EXPECT_EQ(res.status, r.status) << res.err;
        file_state after = file_state::of(target);
        if (r.replaced_ok) {
            EXPECT_EQ(res.err, "");
            EXPECT_EQ(after.bytes.rfind(kHeader, 0), 0u);
            // The mode includes the file type, so that is compared too. In the last row 02775 less
            // S_ISGID (02000) leaves 0775; in the others nothing is taken off.
            EXPECT_EQ(after.mode, before.mode & ~r.lost)
                << std::oct << before.mode << " became " << after.mode;
            EXPECT_EQ(after.uid, before.uid);
            EXPECT_EQ(after.gid, before.gid);
            // Checked one way only: a row without in_place does not claim that the inode changed.
            if (r.in_place) {
                EXPECT_EQ(after.ino, before.ino) << "replaced instead of rewritten in place";
            }
        } else {
            // The row run by root ends here as well. The kernel lets root write to a 0444 file, so
            // this refusal has to come from the tool looking at the mode itself.
            EXPECT_EQ(res.err, "quivermesh-sim: cannot write " + target + ": Permission denied\n");
            expect_same_file(before, after);
        }
        EXPECT_EQ(entries(folder), listing) << "a temporary was left";
    }
}

// ------------------------------------------------------------ what is not a file

TEST_F(SafeSaveTest, PipesDevicesAndFoldersAreRefusedWithoutHanging)
{
    // Nobody opens these FIFOs, so a plain blocking open in the tool would wait until the alarm
    // ended it.
    ASSERT_EQ(mkfifo(path("fifo.qmf").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("fifo.csv").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("folder.qmf").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero.qmf").c_str()), 0);
    ASSERT_EQ(symlink("/dev/urandom", path("random.qmf").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    // sun_path is a small fixed array. Strictly less leaves room for the closing zero that strcpy
    // writes.
    ASSERT_LT(path("socket.qmf").size(), sizeof at.sun_path);
    std::strcpy(at.sun_path, path("socket.qmf").c_str());
    // bind is what creates socket.qmf in the folder. The name stays after the socket is closed, so
    // the list at the end still has it.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    write_text(path("text.qmf"), "plain words\n");
    struct Row {
        std::vector<std::string> words;
        std::string stdin_path;
        std::string err;
    } rows[] = {
        {{"fifo"}, "/dev/null", "quivermesh-sim: cannot load fifo.qmf: not a regular file\n"},
        {{"zero"}, "/dev/null", "quivermesh-sim: cannot load zero.qmf: not a regular file\n"},
        {{"random"}, "/dev/null", "quivermesh-sim: cannot load random.qmf: not a regular file\n"},
        {{"socket"}, "/dev/null", "quivermesh-sim: cannot load socket.qmf: not a regular file\n"},
        {{"folder"}, "/dev/null", "quivermesh-sim: cannot load folder.qmf: Is a directory\n"},
        {{"text"},
         "/dev/null",
         "quivermesh-sim: cannot load text.qmf: not a Quivermesh data file of version #1.0\n"},
        {{"-"},
         "/dev/zero",
         "quivermesh-sim: cannot load standard input: not a Quivermesh data file of version "
         "#1.0\n"},
        {{"-"},
         "/dev/urandom",
         "quivermesh-sim: cannot load standard input: not a Quivermesh data file of version "
         "#1.0\n"},
        {{"--out", "fifo", "in"},
         "/dev/null",
         "quivermesh-sim: cannot write fifo.qmf: nothing is reading the pipe\n"},
        {{"--trace", "fifo.csv", "in"},
         "/dev/null",
         "quivermesh-sim: cannot write fifo.csv: nothing is reading the pipe\n"},
        {{"--out", "folder", "in"},
         "/dev/null",
         "quivermesh-sim: cannot write folder.qmf: Is a directory\n"},
    };
    // Measured on the same machine and build, so the limit below bounds growth and not the size of
    // the program: 16 * 1024 KB is 16 MB above an ordinary run. Reading an endless device into
    // memory would pass that soon.
    long baseline = run({"--steps", "0", "in"}).max_rss_kb;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.words[0] + " < " + r.stdin_path);
        run_options o;
        o.stdin_path = r.stdin_path;
        std::vector<std::string> words = {"--steps", "0"};
        words.insert(words.end(), r.words.begin(), r.words.end());
        run_result res = run(words, o);
        EXPECT_EQ(res.status, 1) << "128 + 14 is a hang cut short";
        EXPECT_EQ(res.err, r.err);
        // Memory stays that of an ordinary small run.
        EXPECT_LT(res.max_rss_kb, baseline + 16 * 1024) << "memory grew with the device";
    }
    close(sock);
    // The special files are all still there under their names, so none was replaced by a regular
    // file or removed after the refusal.
    EXPECT_EQ(entries(dir_),
              (std::vector<std::string>{"fifo.csv", "fifo.qmf", "folder.qmf", "in.qmf",
                                        "random.qmf", "socket.qmf", "text.qmf", "zero.qmf"}));
}

TEST_F(SafeSaveTest, PipeWithAReaderIsWrittenAndStandardInputIsRead)
{
    ASSERT_EQ(mkfifo(path("fifo.qmf").c_str(), 0644), 0);
    pid_t reader = fork();
    if (reader == 0) {
        alarm(60);
        // Blocks until a writer opens the FIFO. The alarm ends this child if none comes.
        int fd = ::open((dir_ + "/fifo.qmf").c_str(), O_RDONLY);
        int out = ::open((dir_ + "/got.qmf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buf[4096];
        ssize_t n;
        // The loop ends when the last writer has closed, which means the tool and the parent's
        // keep as well.
        while ((n = read(fd, buf, sizeof buf)) > 0)
            if (write(out, buf, static_cast<size_t>(n)) != n)
                _exit(1);
        _exit(0);
    }
    ASSERT_GT(reader, 0);
    // The reader may open after us; the save then retries only by a rerun,
    // so wait for it to be ready by opening our own end first.
    int keep = ::open(path("fifo.qmf").c_str(), O_WRONLY);
    ASSERT_GE(keep, 0);
    run_result res = run({"--steps", "0", "--out", "fifo", "in"});
    // This must come before the wait: while keep is open the reader sees no end of file, and the
    // two processes would wait for each other.
    close(keep);
    int st;
    ASSERT_EQ(waitpid(reader, &st, 0), reader);
    EXPECT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(run({"--steps", "0", "--out", "ref", "in"}).status, 0);
    EXPECT_EQ(read_text(path("got.qmf")), read_text(path("ref.qmf")));

    // The same file through standard input loads as by name.
    run_options o;
    o.stdin_path = path("in.qmf");
    res = run({"--steps", "0", "--out", "from-stdin", "-"}, o);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(read_text(path("from-stdin.qmf")), read_text(path("ref.qmf")));
}

// /dev/stdout and /dev/stderr end at a link of /proc/self/fd whose text
// ("pipe:[1234]") names no file: the output is the pipe they stand for.
TEST_F(SafeSaveTest, DevStdoutOnAPipeIsWrittenToThePipe)
{
    ASSERT_EQ(run({"--steps", "3", "--trace", "ref.csv", "in"}).status, 0);
    const std::string want = read_text(path("ref.csv"));
    // An empty trace would match an empty capture, and the rows below would pass without a byte
    // having gone through the pipe.
    ASSERT_FALSE(want.empty());
    struct Row {
        const char *name;
        int fd;
    } rows[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/proc/self/fd/1", 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid_t reader = fork();
        if (reader == 0) {
            alarm(60);
            // The reader got a copy of the write end through fork. If it kept that open, it would
            // itself be the writer whose close it waits for.
            close(p[1]);
            int out = ::open(path("got.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            char buf[4096];
            ssize_t n;
            while ((n = read(p[0], buf, sizeof buf)) > 0)
                if (write(out, buf, static_cast<size_t>(n)) != n)
                    _exit(1);
            _exit(0);
        }
        ASSERT_GT(reader, 0);
        // Leaves the child as the only reader, so a reader that dies gives the tool a broken pipe,
        // not a full one that blocks it.
        close(p[0]);
        run_options o;
        const int write_end = p[1], fd = r.fd;
        // Runs after start has sent the descriptor to /dev/null or stderr.txt, and so overrides
        // that. In the /dev/stderr row the tool's messages go into the pipe too, where they would
        // show up as a difference from the traced bytes.
        o.before_exec = [write_end, fd] { dup2(write_end, fd); };
        run_result res = run({"--steps", "3", "--trace", r.name, "in"}, o);
        // Again before the wait, as the reader ends only when no write end is left open.
        close(p[1]);
        int st;
        ASSERT_EQ(waitpid(reader, &st, 0), reader);
        EXPECT_EQ(res.status, 0) << res.err;
        const std::string got = read_text(path("got.csv"));
        EXPECT_TRUE(got == want) << got.size() << " bytes came through the pipe, " << want.size()
                                 << " were traced";
    }
    // A save that took the text of the /proc link for a file name would have left a file with that
    // name here.
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"got.csv", "in.qmf", "ref.csv"}));
}

// A reader that leaves after the first bytes makes the rest of the writes
// fail with EPIPE: a failed output with its reason, not a death by SIGPIPE.
TEST_F(SafeSaveTest, PipeWhoseReaderLeavesEarlyIsAFailedWrite)
{
    struct Row {
        const char *fifo;
        std::vector<std::string> words;
    } rows[] = {
        // Each writes more than a pipe holds (64 KB).
        {"fifo.qmf", {"--steps", "0", "--out", "fifo"}},
        {"fifo.csv", {"--steps", "3", "--trace", "fifo.csv"}},
        {"fifo.csv", {"--steps", "3000", "--energy", "fifo.csv"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.words[0]);
        // Two rows use fifo.csv, and mkfifo fails on a name that exists. The first time there is
        // nothing to remove, and the result is not looked at.
        unlink(path(r.fifo).c_str());
        ASSERT_EQ(mkfifo(path(r.fifo).c_str(), 0644), 0);
        pid_t reader = fork();
        if (reader == 0) {
            alarm(60);
            int fd = ::open(path(r.fifo).c_str(), O_RDONLY);
            char buf[100];
            // One read of at most 100 bytes, then the exit closes the read end. Status 0 tells the
            // parent that output really arrived before the reader left.
            _exit(fd >= 0 && read(fd, buf, sizeof buf) > 0 ? 0 : 1);
        }
        ASSERT_GT(reader, 0);
        // Our own end lets the reader's open return and keeps its read
        // waiting for the tool's first bytes.
        int keep = ::open(path(r.fifo).c_str(), O_WRONLY);
        // Open for writing only, this end does not count as a reader, so the tool's writes fail
        // once the child has gone, even with keep still open.
        ASSERT_GE(keep, 0);
        run_options o;
        // The disposition a shell gives it, whatever this process has.
        o.before_exec = [] { signal(SIGPIPE, SIG_DFL); };
        std::vector<std::string> words = r.words;
        words.push_back("in");
        run_result res = run(words, o);
        close(keep);
        int st;
        ASSERT_EQ(waitpid(reader, &st, 0), reader);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the reader got nothing";
        EXPECT_EQ(res.status, 1) << "141 is a death by SIGPIPE";
        EXPECT_EQ(res.err,
                  std::string("quivermesh-sim: cannot write ") + r.fifo + ": Broken pipe\n");
    }
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"fifo.csv", "fifo.qmf", "in.qmf"}));
}

// ------------------------------------------------------------ outputs and inputs

TEST_F(SafeSaveTest, OutputNamingTheInputIsRefused)
{
    // Two more names for the input, and with sub a third spelling of its path. Comparing the texts
    // of the names would miss these, so the tool must find out which file a name leads to.
    ASSERT_EQ(symlink("in.qmf", path("alias.qmf").c_str()), 0);
    ASSERT_EQ(link(path("in.qmf").c_str(), path("hard.qmf").c_str()), 0);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    file_state before = file_state::of(path("in.qmf"));
    // The rows that pair two outputs use x.qmf and e.csv, which do not exist yet, so there is no
    // inode to compare. In one of them the names are equal only after --out x has become x.qmf.
    struct Row {
        std::vector<std::string> words;
        std::string stdin_path;
        std::string err;
    } rows[] = {
        {{"--trace", "in.qmf", "in"},
         "",
         "quivermesh-sim: --trace in.qmf names the input file; it would be overwritten\n"},
        {{"--out", "in", "in.qmf"},
         "",
         "quivermesh-sim: --out in.qmf names the input file; it would be overwritten\n"},
        {{"--out", "alias", "in"},
         "",
         "quivermesh-sim: --out alias.qmf names the input file; it would be overwritten\n"},
        {{"--trace", "hard.qmf", "in"},
         "",
         "quivermesh-sim: --trace hard.qmf names the input file; it would be overwritten\n"},
        {{"--trace", "sub/../in.qmf", "in"},
         "",
         "quivermesh-sim: --trace sub/../in.qmf names the input file; it would be overwritten\n"},
        {{"--out", "in", "-"},
         "in.qmf",
         "quivermesh-sim: --out in.qmf names the input file; it would be overwritten\n"},
        {{"--out", "x", "--trace", "x.qmf", "in"},
         "",
         "quivermesh-sim: --out and --trace name the same file x.qmf\n"},
        {{"--energy", "in.qmf", "in"},
         "",
         "quivermesh-sim: --energy in.qmf names the input file; it would be overwritten\n"},
        {{"--energy", "alias.qmf", "in"},
         "",
         "quivermesh-sim: --energy alias.qmf names the input file; it would be overwritten\n"},
        {{"--energy", "in.qmf", "-"},
         "in.qmf",
         "quivermesh-sim: --energy in.qmf names the input file; it would be overwritten\n"},
        {{"--trace", "e.csv", "--energy", "e.csv", "in"},
         "",
         "quivermesh-sim: --trace and --energy name the same file e.csv\n"},
        {{"--out", "x", "--energy", "x.qmf", "in"},
         "",
         "quivermesh-sim: --out and --energy name the same file x.qmf\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.err);
        run_options o;
        if (!r.stdin_path.empty())
            o.stdin_path = path(r.stdin_path);
        run_result res = run(r.words, o);
        // Refused with 2, where the failed loads and saves in the other tests give 1.
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, r.err);
        expect_same_file(before, file_state::of(path("in.qmf")));
    }
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"alias.qmf", "hard.qmf", "in.qmf", "sub"}));
}

// ------------------------------------------------------------ temporaries

// The id of a process that has ended.
pid_t gone_pid()
{
    pid_t p = fork();
    if (p == 0)
        _exit(0);
    int st;
    // The wait also reaps the child. Until then its id would still belong to a zombie and count as
    // a process that exists.
    waitpid(p, &st, 0);
    return p;
}

TEST_F(SafeSaveTest, StaleTemporariesGoOnlyWhenTheirProcessIsGone)
{
    // The names follow the pattern the tool uses: a dot, the target's name, the process id, a
    // number and the kind. Of the four only dead may go. live belongs to this running test, other
    // to a different target, and backup may be the last copy of someone's old contents.
    std::string dead = ".t.qmf." + std::to_string(gone_pid()) + ".0.tmp";
    std::string live = ".t.qmf." + std::to_string(getpid()) + ".0.tmp";
    std::string backup = ".t.qmf." + std::to_string(gone_pid()) + ".1.bak";
    std::string other = ".u.qmf." + std::to_string(gone_pid()) + ".0.tmp";
    for (const std::string &n : {dead, live, backup, other})
        write_text(path(n), "leftover");
    ASSERT_EQ(run({"--steps", "0", "--out", "t", "in"}).status, 0);
    std::vector<std::string> want = {backup, live, other, "in.qmf", "t.qmf"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(dir_), want);
}

// A file or a symbolic link already at the name a temporary would take (by
// another program, or planted) is neither written nor followed: the save
// takes the next name.
TEST_F(SafeSaveTest, FilesInTheWayOfATemporaryAreLeftAlone)
{
    struct Row {
        const char *name;
        bool symlinks;  // the names in the way are links to victim
        bool linked;    // the target has a second name: rewritten over a backup
    } rows[] = {{"files in the way", false, false}, {"links in the way", true, true}};
    ASSERT_EQ(run({"--steps", "0", "--out", "ref", "in"}).status, 0);
    const std::string expected = read_text(path("ref.qmf"));
    ASSERT_EQ(unlink(path("ref.qmf").c_str()), 0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        write_text(path("t.qmf"), kOld);
        write_text(path("victim"), "not to be touched\n");
        if (r.linked) {
            ASSERT_EQ(link(path("t.qmf").c_str(), path("u.qmf").c_str()), 0);
        }
        run_options o;
        // The names this process's first temporary and backup would have.
        const std::string dir = dir_;
        const bool symlinks = r.symlinks;
        o.before_exec = [dir, symlinks] {
            for (const char *kind : {".0.tmp", ".1.bak"}) {
                std::string n = dir + "/.t.qmf." + std::to_string(getpid()) + kind;
                // The link text is relative and so resolves in the folder that holds the link,
                // where victim is.
                if (symlinks ? symlink("victim", n.c_str()) != 0
                             : !write_whole(n, "someone else's\n"))
                    _exit(123);
            }
        };
        run_result res = run({"--steps", "0", "--out", "t", "in"}, o);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_TRUE(read_text(path("t.qmf")) == expected) << "the target is not the new file";
        EXPECT_EQ(read_text(path("victim")), "not to be touched\n");
        std::vector<std::string> in_the_way;
        for (const std::string &n : entries(dir_)) {
            if (n.rfind(".t.qmf.", 0) != 0)
                continue;
            in_the_way.push_back(n);
            struct stat st;
            ASSERT_EQ(lstat(path(n).c_str(), &st), 0);
            // The type is checked because a planted link that was replaced by a regular file would
            // also leave victim untouched.
            EXPECT_EQ(S_ISLNK(st.st_mode), r.symlinks) << n;
            if (!r.symlinks) {
                EXPECT_EQ(read_text(path(n)), "someone else's\n") << n;
            }
            unlink(path(n).c_str());
        }
        // Exactly the two planted names: a third would be a temporary left by the save, and fewer
        // would mean that it removed a file it did not make.
        EXPECT_EQ(in_the_way.size(), 2u);
        unlink(path("u.qmf").c_str());
    }
}

TEST_F(SafeSaveTest, SignalDuringASaveLeavesNoTemporary)
{
    write_text(path("t.csv"), kOld);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(120);
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // A test started from a background job or under nohup may have these signals ignored.
            // That would carry over into the tool, and the signal could then fail to end it.
            signal(SIGINT, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            alarm(120);
            // Enough steps that the run is still going when the signal arrives. exec keeps the
            // process id, so pid below is also the one in the temporary's name.
            execl(QM_SIM, QM_SIM, "--steps", "100000000", "--trace", "t.csv", "in",
                  (char *)nullptr);
            _exit(122);
        }
        ASSERT_GT(pid, 0);
        // Wait until the trace's temporary is there and growing.
        std::string prefix = ".t.csv." + std::to_string(pid) + ".";
        bool seen = false;
        // At most 20,000 tries with a sleep of 1 ms each, so some 20 seconds before the test gives
        // up.
        for (int i = 0; i < 20000 && !seen; i++) {
            for (const std::string &n : entries(dir_))
                if (n.rfind(prefix, 0) == 0 && std::filesystem::file_size(path(n)) > 0)
                    seen = true;
            if (!seen)
                usleep(1000);
        }
        EXPECT_TRUE(seen) << "the run never started its trace";
        kill(pid, sig);
        int st;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        // The process has to die of the signal itself and not exit with some code after tidying
        // up, so that its parent sees why it ended.
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "did not end by the signal";
        EXPECT_EQ(read_text(path("t.csv")), kOld);
        EXPECT_EQ(entries(dir_), (std::vector<std::string>{"in.qmf", "t.csv"}));
    }
}

// A grid of n x n masses joined by its springs: about 20 MB of file at 316,
// which takes a while to write when every write is slowed down.
std::string grid_text(int n)
{
    std::string text = kHeader;
    char line[160];
    for (int i = 0; i < n * n; i++) {
        // For n = 316 these are 99,856 masses, three units apart, with ids that start at 1. The
        // mass with i = 317 gets id 318 and stands in column 1 of row 1, at 63, 23.
        std::snprintf(line, sizeof line, "mass %d %d %d 0 0 1 0.9\n", i + 1, 60 + 3 * (i % n),
                      20 + 3 * (i / n));
        text += line;
    }
    int id = 0;
    // grid_links gives positions that count from 0, while the file's mass ids count from 1, hence
    // the + 1 on both ends.
    grid_links(n, [&](int from, int to) {
        std::snprintf(line, sizeof line, "spng %d %d %d 100 1 3\n", ++id, from + 1, to + 1);
        text += line;
    });
    return text;
}

// The moments of a save into a file with a second link, told apart by
// what the folder shows.
enum save_moment {
    WRITING_REPLACEMENT,  // the temporary is growing, the target untouched
    BACKUP_MADE,          // the old bytes are in the backup
    REWRITE_BEGUN,        // the target has new bytes at its start
    REWRITE_HALF_DONE,    // the target has half of its new bytes
};

// One point at which the signal is sent, and which contents the target may have afterwards.
struct SignalRow {
    const char *name;
    // Passed on as the argument of --threads, so it is text. Several threads matter because the
    // kernel may deliver a signal for the process to whichever thread does not block it.
    const char *threads;
    save_moment moment;
    const char *holds;  // "old", "new", or "either"
};

void PrintTo(const SignalRow &r, std::ostream *os) { *os << r.name; }

// Adds to the fixture a way to tell from outside, by the names and sizes in the folder, how far a
// running save has come.
class SignalTest : public SafeSaveTest, public ::testing::WithParamInterface<SignalRow> {
protected:
    // Whether the save has got as far as moment.
    bool reached(save_moment moment, pid_t pid, size_t new_size) const
    {
        // The process id in the name keeps files of other runs from being taken for those of this
        // save.
        std::string stem = ".t.qmf." + std::to_string(pid) + ".";
        for (const std::string &n : entries(dir_)) {
            if (n.rfind(stem, 0) != 0)
                continue;
            struct stat st;
            bool is_backup = n.size() > 4 && n.compare(n.size() - 4, 4, ".bak") == 0;
            if (moment == WRITING_REPLACEMENT && !is_backup && stat(path(n).c_str(), &st) == 0 &&
                st.st_size > 0)
                return true;
            if (moment == BACKUP_MADE && is_backup)
                return true;
        }
        struct stat st;
        if (stat(path("t.qmf").c_str(), &st) != 0)
            return false;
        // The old contents start with an "o" and the header with a "#", so the header at the front
        // can only have been written by the rewrite.
        if (moment == REWRITE_BEGUN)
            return read_prefix(path("t.qmf"), sizeof kHeader - 1) == kHeader;
        // The old file has 25 bytes, far below half of the new size, so it cannot satisfy this.
        // The test goes by length alone, so a file that was extended ahead of its data would count
        // as half done too early.
        if (moment == REWRITE_HALF_DONE)
            return static_cast<size_t>(st.st_size) >= new_size / 2;
        return false;
    }

    static std::string read_prefix(const std::string &p, size_t n)
    {
        std::string s(n, '\0');
        int fd = ::open(p.c_str(), O_RDONLY);
        // A file that is missing or unreadable gives an empty string, and a short one the bytes it
        // has, so the comparison with the header simply fails and the caller polls again.
        ssize_t got = fd < 0 ? -1 : pread(fd, &s[0], n, 0);
        if (fd >= 0)
            close(fd);
        s.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return s;
    }
};

// A signal that ends quivermesh-sim while it saves over a file with two
// names leaves that file whole, old or new, under both names, and no
// temporary: it is handled only by the main thread, and there only outside
// the rewrite, never by one of the step's threads.
TEST_P(SignalTest, EndsTheSaveOnlyBeforeOrAfterTheRewrite)
{
    if (std::string(QM_FAULT_SHIM).empty()) {
        GTEST_SKIP() << "the fault shim is built in the normal build only (it does not mix with "
                        "the sanitizers)";
    }
    const SignalRow &r = GetParam();
    write_text(path("grid.qmf"), grid_text(316));
    ASSERT_EQ(run({"--steps", "0", "--out", "new", "grid"}).status, 0);
    const std::string expected = read_text(path("new.qmf"));
    ASSERT_EQ(unlink(path("new.qmf").c_str()), 0);
    write_text(path("t.qmf"), kOld);
    ASSERT_EQ(link(path("t.qmf").c_str(), path("u.qmf").c_str()), 0);
    std::vector<std::string> listing = entries(dir_);

    run_options o;
    // Slows the writes down so that polling from outside can catch each moment. The reference save
    // above runs without the shim, at full speed.
    o.env = {std::string("LD_PRELOAD=") + QM_FAULT_SHIM, "QM_FAULT_DELAY_US=1000"};
    pid_t pid = start({"--steps", "0", "--threads", r.threads, "--out", "t", "grid"}, o);
    ASSERT_GT(pid, 0);
    bool seen = false;
    // 600,000 tries with pauses of 100 microseconds are at least a minute, about the time after
    // which the alarm from start ends the tool anyway.
    for (int i = 0; i < 600000 && !seen; i++) {
        seen = reached(r.moment, pid, expected.size());
        if (!seen)
            usleep(100);
        // Checked on each pass, even when the moment was just seen. A tool that has already ended
        // is reaped here and the test stops, so the signal below is not sent to an id that is no
        // longer this child's.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            FAIL() << "the save ended before the moment came";
        }
    }
    EXPECT_TRUE(seen) << "the save never got there";
    kill(pid, SIGTERM);
    run_result res = finish(pid);
    EXPECT_EQ(res.status, 128 + SIGTERM) << res.err;

    std::string now = read_text(path("t.qmf"));
    // Before the rewrite the signal ends the save and the old bytes stay; once it has begun the
    // signal has to wait, so the new file is complete. Between the backup and the first new byte
    // either can happen, depending on which side of the start the signal falls.
    if (std::string(r.holds) == "old")
        EXPECT_EQ(now, kOld);
    else if (std::string(r.holds) == "new")
        EXPECT_TRUE(now == expected) << "the target holds " << now.size() << " bytes, not the "
                                     << expected.size() << " of the new file";
    else
        EXPECT_TRUE(now == kOld || now == expected)
            << "the target holds " << now.size() << " bytes, neither the old " << sizeof kOld - 1
            << " nor the new " << expected.size();
    EXPECT_TRUE(read_text(path("u.qmf")) == now) << "the links differ";
    // The list was taken before the save, so the backup must be gone too, not just the temporary.
    EXPECT_EQ(entries(dir_), listing) << "a temporary was left";
}

// The start of the rewrite is tried with eight threads and with one, since holding a signal back
// must work with and without other threads that could receive it.
INSTANTIATE_TEST_SUITE_P(
    Moments, SignalTest,
    ::testing::Values(SignalRow{"WritingTheReplacement", "8", WRITING_REPLACEMENT, "old"},
                      SignalRow{"BackupMade", "8", BACKUP_MADE, "either"},
                      SignalRow{"RewriteBegun", "8", REWRITE_BEGUN, "new"},
                      SignalRow{"RewriteHalfDone", "8", REWRITE_HALF_DONE, "new"},
                      SignalRow{"RewriteBegunOneThread", "1", REWRITE_BEGUN, "new"}),
    [](const ::testing::TestParamInfo<SignalRow> &p) { return std::string(p.param.name); });

}  // namespace
