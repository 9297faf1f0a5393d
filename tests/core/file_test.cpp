// The data file: names, the writer, the reader (load and insert) and the
// safe save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "core/actions.h"
#include "core/file.h"
#include "core/file_format.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/select.h"
#include "core/world.h"
#include "single_threaded.h"
#include "stderr_capture.h"
#include "text_file.h"

namespace {

using qmtest::live_masses;
using qmtest::live_springs;
using qmtest::read_text;
using qmtest::write_text;

using qmtest::stderr_capture;

// Compares object representations, so 0.0 and -0.0 differ while two NaNs with the same bits count
// as equal. Plain == gives the opposite answer in both cases.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value a double comes back as when written with `digits` significant
// digits, computed with the C library.
double rounded(double v, int digits)
{
    // Eighteen digits with sign, point and exponent need fewer than 30 characters, so 64 leaves
    // room for each precision the tests use. Writing and reading back go through the same locale,
    // so a decimal comma would not upset the result.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return std::strtod(buf, nullptr);
}

// The data-file tests give every mass its drawn radius from its weight.
int add_mass(World &w, double x, double y, double vx, double vy, double m, double el,
             bool fixed = false)
{
    qmtest::mass_maker made =
        qmtest::add_mass(w, x, y).vel(vx, vy).weight(m).elastic(el).radius_from_weight();
    if (fixed)
        made.fixed();
    // The builder converts to int here, giving the index of the new mass in w.masses. Indices
    // start at 1 because slot 0 is not used for an object.
    return made;
}

// The ends are indices into w.masses as returned by add_mass, not identifiers from a data file.
// The two can differ once a file with gaps has been loaded.
int add_spring(World &w, int m1, int m2, double ks, double kd, double restlen)
{
    return qmtest::add_spring(w, m1, m2).k(ks, kd).rest(restlen);
}

// Gives each test a folder of its own and a fresh World, since googletest builds a new fixture
// object for each test. Tests write real files below dir_ through path(), call the reader or
// writer on w, and then look at the files, the world or the captured messages.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/qm-file-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Removal is recursive because several tests create subfolders, links and pipes. Symbolic
    // links are removed themselves, not followed. A test that takes write permission from a
    // subfolder must give it back first, or its content cannot be deleted.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Loads (or inserts) the given text from a file; returns the status and
    // what went to standard error.
    file_status read_from(const std::string &text, bool insert, std::string *messages = nullptr)
    {
        // The same name is used for each call, so a second read in one test replaces the text of
        // the first.
        std::string p = path("in.qmf");
        write_text(p, text);
        // The capture starts after the file is written and its text is fetched right after the
        // load, so the string holds what the load printed and nothing else.
        stderr_capture cap;
        file_status st = load_file(w, p.c_str(), insert);
        std::string m = cap.text();
        if (messages)
            *messages = m;
        return st;
    }

    // Lists the names directly inside the test folder, without descending. Comparing the whole
    // list with the expected one shows a temporary file left behind by a save. It is sorted
    // because directory iteration has no defined order.
    std::vector<std::string> dir_entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has no trailing slash; path() adds the separator.
    std::string dir_;
    World w;
};

// The first line as a save writes it for a world without a title. A load insists on the leading
// "#1.0" alone, so tests of other first lines spell theirs out.
const char kHeader[] = "#1.0 *** Quivermesh data file\n";

// ---------------------------------------------------------------- names

TEST(FileNames, ExtensionIsAddedUnlessPresentExactly)
{
    // The last four characters must be exactly ".qmf". Upper case does not count, "qmf" lacks the
    // dot, and an extension on a folder in the path says nothing about the file, so "dir.qmf/box"
    // still becomes "dir.qmf/box.qmf".
    const struct {
        const char *name, *opened;
    } cases[] = {
        {"box", "box.qmf"},
        {"box.qmf", "box.qmf"},
        {"box.QMF", "box.QMF.qmf"},
        {"qmf", "qmf.qmf"},
        {".qmf", ".qmf"},
        {"a.qmfx", "a.qmfx.qmf"},
        {"dir.qmf/box", "dir.qmf/box.qmf"},
        {"q", "q.qmf"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(extend_file(c.name), c.opened) << c.name;
}

TEST(FileNames, ExtensionThatWouldNotFitIsRefused)
{
    std::string fits(FILE_NAME_SIZE - 1 - 4, 'a');  // 251 + ".qmf" = 255
    // A null here would crash strlen on the next line, so this check must be the fatal kind.
    ASSERT_NE(extend_file(fits.c_str()), nullptr);
    EXPECT_EQ(std::strlen(extend_file(fits.c_str())), 255u);
    // One character more gives 252 + 4 = 256, which leaves no place for the terminating zero in
    // 256 bytes.
    std::string too_long = fits + "b";
    EXPECT_EQ(extend_file(too_long.c_str()), nullptr);
    // This name is also 255 characters long but already has its extension, so nothing is added and
    // it still fits.
    std::string full = std::string(FILE_NAME_SIZE - 1 - 4, 'c') + ".qmf";
    EXPECT_STREQ(extend_file(full.c_str()), full.c_str());
}

// These tests change HOME, which belongs to the whole process. The fixture therefore saves it
// before each test and puts it back afterwards, keeping an unset variable apart from one set to
// the empty string.
class TildeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *h = std::getenv("HOME");
        had_home_ = h != nullptr;
        if (h)
            home_ = h;
    }
    void TearDown() override
    {
        if (had_home_)
            setenv("HOME", home_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Runs tilde_expand on a buffer of the size the program uses, since the expansion happens in
    // place. On a null result the returned text is "(null) " plus the buffer, so one comparison
    // checks both the refusal and that the name was left as it was.
    static std::string expand(const char *name)
    {
        char buf[FILE_NAME_SIZE];
        std::snprintf(buf, sizeof buf, "%s", name);
        char *r = tilde_expand(buf);
        return r ? std::string(r) : std::string("(null) ") + buf;
    }
    bool had_home_ = false;
    std::string home_;
    World w;
};

// The tilde counts at the start of the name and nowhere else, so "/abs/~/x" stays as it is.
// Without HOME the current folder "." takes its place.
TEST_F(TildeTest, HomeReplacesALoneTilde)
{
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(expand("~/a"), "/home/u/a");
    EXPECT_EQ(expand("~"), "/home/u");
    EXPECT_EQ(expand("/abs/~/x"), "/abs/~/x");
    EXPECT_EQ(expand("rel"), "rel");
    unsetenv("HOME");
    EXPECT_EQ(expand("~/a"), "./a");
}

TEST_F(TildeTest, UserNamesComeFromThePasswordDatabase)
{
    struct passwd *root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    // Copied at once because getpwnam returns static storage, which a later password lookup such
    // as the one made for "~root" may overwrite.
    std::string home = root->pw_dir;
    EXPECT_EQ(expand("~root/x"), home + "/x");
    EXPECT_EQ(expand("~root"), home);
    EXPECT_EQ(expand("~nosuchuser/a"), "(null) ~nosuchuser/a");
}

// Shows that the name after the tilde is looked up by its first eight characters, and that what
// follows them is kept as part of the path.
TEST_F(TildeTest, UserNameIsCutToEightCharacters)
{
    // Any user whose name has exactly eight characters shows the cut.
    std::string user, home;
    // Starts the scan at the first entry, wherever an earlier user of the database stopped. The
    // entries live in static storage, so the loop copies the two strings it needs before leaving.
    setpwent();
    while (struct passwd *pw = getpwent()) {
        if (std::strlen(pw->pw_name) == 8) {
            user = pw->pw_name;
            home = pw->pw_dir;
            break;
        }
    }
    endpwent();
    // Machines without a suitable account cannot show the cut, so the test is skipped there and
    // does not fail.
    if (user.empty())
        GTEST_SKIP() << "no user with an eight-character name";
    // The lookup sees the eight-character user. The leftover "xyz/a" is appended directly to the
    // home folder, with no slash between, so a home of "/home/u" would give "/home/uxyz/a".
    EXPECT_EQ(expand(("~" + user + "xyz/a").c_str()), home + "xyz/a");
}

TEST_F(TildeTest, ExpansionPastTheBufferIsRefused)
{
    // The home folder has 250 characters. "~/abcd" adds five and makes 255, which just fits with
    // its terminating zero; "~/abcde" makes 256 and is refused with the buffer unchanged.
    std::string home(250, 'h');
    home[0] = '/';
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(expand("~/abcd"), home + "/abcd");  // 255 characters
    EXPECT_EQ(expand("~/abcde"), "(null) ~/abcde");
}

TEST_F(TildeTest, FileCommandRefusesNamesThatNoLongerFit)
{
    std::string home(250, 'h');
    home[0] = '/';
    setenv("HOME", home.c_str(), 1);
    char name[FILE_NAME_SIZE];

    // The expansion itself would pass 255 characters.
    std::snprintf(name, sizeof name, "~/abcdef");
    // Here the expansion alone needs 250 + 7 = 257 characters. The command fails and the caller's
    // buffer still holds the name as typed.
    EXPECT_EQ(file_command(w, name, F_LOAD), 0);
    EXPECT_STREQ(name, "~/abcdef");

    // It fits, but not with ".qmf".
    std::snprintf(name, sizeof name, "~/ab");
    // Expansion gives 250 + 3 = 253 characters, which fits, but the extension would make 257. The
    // typed name must survive this failure too, so the buffer may not be left in its expanded
    // form.
    EXPECT_EQ(file_command(w, name, F_SAVE), 0);
    EXPECT_STREQ(name, "~/ab");
    // Relies on name still being "~/ab" after the refused save. The status form tells this cause
    // apart from the plain 0 that file_command returns.
    EXPECT_EQ(file_command_status(w, name, F_INSERT), FS_NAME_TOO_LONG);
}

TEST_F(TildeTest, FileCommandExpandsInPlaceEvenWhenTheOpenFails)
{
    setenv("HOME", "/nonexistent-qm-home", 1);
    char name[FILE_NAME_SIZE] = "~/nofile";
    // Cleared first so that the ENOENT checked below must come from this call. Callers use errno
    // after a failed open to word the reason, so it has to survive the return.
    errno = 0;
    EXPECT_EQ(file_command_status(w, name, F_LOAD), FS_OPEN_FAILED);
    EXPECT_EQ(errno, ENOENT);
    // In contrast to a name that does not fit, a failed open leaves the expanded name in the
    // buffer, without the extension.
    EXPECT_STREQ(name, "/nonexistent-qm-home/nofile");

    // An unknown user is no error of its own. The name is taken literally, relative to the current
    // folder, and the command fails because no such file exists there.
    char unknown[FILE_NAME_SIZE] = "~nosuchuser/a";
    EXPECT_EQ(file_command(w, unknown, F_LOAD), 0);
    EXPECT_STREQ(unknown, "~nosuchuser/a");
}

TEST_F(TildeTest, EmptyNameAndOtherCommands)
{
    setenv("HOME", "/home/u", 1);
    char empty[FILE_NAME_SIZE] = "";
    EXPECT_EQ(file_command(w, empty, F_SAVE), 0);
    EXPECT_EQ(file_command_status(w, empty, F_LOAD), FS_EMPTY_NAME);

    // A command that is none of load, insert and save counts as done and returns 1, yet the name
    // is still expanded in place. The cast gives the list a single element type, which an
    // enumerator mixed with ints would not.
    for (int command : {static_cast<int>(F_NONE), 4, -1}) {
        char name[FILE_NAME_SIZE] = "~/a";
        EXPECT_EQ(file_command(w, name, command), 1);
        EXPECT_STREQ(name, "/home/u/a");
    }
}

TEST_F(FileTest, FileCommandOpensTheExpandedAndExtendedName)
{
    // This fixture does not look after HOME, so the test saves and restores it. The results are
    // gathered in variables and checked after the restore, so that no check can end the test with
    // HOME still pointing at the test folder.
    const char *old = std::getenv("HOME");
    std::string saved_home = old ? old : "";
    setenv("HOME", dir_.c_str(), 1);
    add_mass(w, 1, 2, 0, 0, 1, 1);

    char name[FILE_NAME_SIZE] = "~/box";
    int saved = file_command(w, name, F_SAVE);
    // The buffer gets the expansion but not the extension: it reads dir_ + "/box" while the file
    // on disk is box.qmf.
    std::string after_save = name;
    char load_name[FILE_NAME_SIZE] = "~/box.qmf";
    int loaded = file_command(w, load_name, F_LOAD);
    // The extension test is case sensitive, so the name odd.QMF opens odd.QMF.qmf. The file is
    // created under that name for the insert to find.
    write_text(path("odd.QMF.qmf"), std::string(kHeader) + "mass 1 7 7 0 0 1 1\n");
    char odd[FILE_NAME_SIZE];
    std::snprintf(odd, sizeof odd, "%s/odd.QMF", dir_.c_str());
    int inserted = file_command(w, odd, F_INSERT);

    if (old)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(after_save, dir_ + "/box");
    // rfind with position 0 can match at the very start only, so a result of 0 means that the text
    // begins with the header.
    EXPECT_EQ(read_text(path("box.qmf")).rfind(kHeader, 0), 0u);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(std::string(load_name), dir_ + "/box.qmf");
    EXPECT_EQ(inserted, 1);
    // The load replaced the world by its one saved mass and the insert added another, which gets
    // index 2.
    EXPECT_EQ(live_masses(w), 2);
    EXPECT_EQ(w.masses[2].x, 7);
}

// Save File asks before it replaces a file, but not before a save over the
// file that this process's last save to that name left there.
TEST_F(FileTest, SaveWouldReplaceOnlyAFileThisProcessDidNotLeaveThere)
{
    add_mass(w, 1, 2, 0, 0, 1, 1);
    // Saves through the command, so the extension is added as for a user. The ASSERT returns from
    // the lambda alone; the steps after it still run.
    auto save = [&](const std::string &name) {
        char buf[FILE_NAME_SIZE];
        std::snprintf(buf, sizeof buf, "%s", path(name).c_str());
        ASSERT_EQ(file_command_status(w, buf, F_SAVE), FS_OK) << name;
    };
    auto asks = [&](const std::string &name) { return save_would_replace(path(name).c_str()); };
    // The folder, the pipe and the file without a write bit are things a save does not replace, so
    // no question may be asked about them. The test is not skipped for root, whom mode 0444 does
    // not stop, so the answer has to follow the mode bits.
    ASSERT_EQ(mkdir(path("folder.qmf").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("pipe.qmf").c_str(), 0644), 0);
    write_text(path("theirs.qmf"), std::string(kHeader));
    write_text(path("locked.qmf"), std::string(kHeader));
    ASSERT_EQ(chmod(path("locked.qmf").c_str(), 0444), 0);

    // One row of the sequence: act runs first, then the question is asked about name. The rows
    // share the file "mine" and the memory of the last save, so their order is part of the test
    // and a row cannot be moved or dropped alone.
    struct Step {
        const char *what;
        std::function<void()> act;
        const char *name;
        bool asks;
    } steps[] = {
        {"a new name", [] {}, "new", false},
        {"a file of someone else", [] {}, "theirs", true},
        {"the same, named with its extension", [] {}, "theirs.qmf", true},
        {"a folder is refused, not replaced", [] {}, "folder", false},
        {"a pipe is written, not replaced", [] {}, "pipe", false},
        {"a file without a write bit is refused, not replaced", [] {}, "locked", false},
        {"the file just saved", [&] { save("mine"); }, "mine", false},
        {"named with its extension", [] {}, "mine.qmf", false},
        {"saved again", [&] { save("mine"); }, "mine", false},
        {"another save elsewhere in between", [&] { save("other"); }, "mine", false},
        {"rewritten by someone else",
         [&] { write_text(path("mine.qmf"), std::string(kHeader) + "mass 1 5 5 0 0 1 1\n"); },
         "mine", true},
        {"saved over after the question", [&] { save("mine"); }, "mine", false},
        // Rewritten in place to the same size: only its time tells.  The time
        // is set a second on, as a later rewrite gives it whatever the clock's
        // grain.
        {"rewritten by someone else to the same size",
         [&] {
             // The text is taken from the real file and a single digit changed, which keeps the
             // size equal. A size comparison alone would then miss the rewrite.
             std::string text = read_text(path("mine.qmf"));
             struct stat before;
             ASSERT_EQ(stat(path("mine.qmf").c_str(), &before), 0);
             size_t at = text.find("mass 1 1 ");
             ASSERT_NE(at, std::string::npos) << text;
             // In "mass 1 1 " offset 7 is the digit of the x coordinate: offsets 0 to 3 hold the
             // word, 5 the identifier. Writing '9' there turns x from 1 into 9 and keeps the
             // length.
             text[at + 7] = '9';
             ASSERT_TRUE(write_text(path("mine.qmf"), text));
             struct timespec later[2] = {before.st_atim, before.st_mtim};
             later[0].tv_sec++;
             later[1].tv_sec++;
             ASSERT_EQ(utimensat(AT_FDCWD, path("mine.qmf").c_str(), later, 0), 0);
         },
         "mine", true},
        {"saved over again", [&] { save("mine"); }, "mine", false},
        // Rewritten to another size with its old time put back, as a copy
        // that keeps times (cp -p, rsync -t) leaves it: only its size tells.
        {"rewritten to another size with the time of the save",
         [&] {
             // The times are read before the rewrite, because the write itself changes them, and
             // are put back afterwards with nanosecond precision. The header alone is shorter than
             // the saved file, which also had a mass and its parameters.
             struct stat saved;
             ASSERT_EQ(stat(path("mine.qmf").c_str(), &saved), 0);
             ASSERT_TRUE(write_text(path("mine.qmf"), std::string(kHeader)));
             struct timespec kept[2] = {saved.st_atim, saved.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, path("mine.qmf").c_str(), kept, 0), 0);
         },
         "mine", true},
        {"saved over once more", [&] { save("mine"); }, "mine", false},
        {"replaced by a copy of itself",
         [&] {
             // The copy exists beside the original before the rename, so it must have a different
             // inode number. The same name, size and text are not enough for the file to count as
             // the one the save left.
             write_text(path("copy"), read_text(path("mine.qmf")));
             ASSERT_EQ(rename(path("copy").c_str(), path("mine.qmf").c_str()), 0);
         },
         "mine", true},
        {"an empty name", [] {}, "", false},
    };
    for (const Step &st : steps) {
        st.act();
        // The empty name is passed as it is. Through path() it would become the test folder with a
        // slash and the case would not be tested.
        if (st.name[0] == '\0')
            EXPECT_FALSE(save_would_replace("")) << st.what;
        else
            EXPECT_EQ(asks(st.name), st.asks) << st.what;
    }
}

// --------------------------------------------------------------- writer

TEST_F(FileTest, WriterWritesTheDocumentedLines)
{
    int a = add_mass(w, 100, 200, 1.5, -2, 2, 0.5);
    int b = add_mass(w, 5, 5, 0, 0, 1, 1);
    int c = add_mass(w, 0.1, 1.0 / 3.0, 0, 0, 3, 1, true);
    // This spring exists to be lost: deleting mass b takes it along, so the next spring has index
    // 2 while index 1 stays a gap.
    add_spring(w, a, b, 1, 1, 1);
    delete_mass(w, b);  // leaves gaps in both tables
    add_spring(w, a, c, 1.5, 0.25, 0.1);
    // Indices do not move on a delete, so c is still 3 and the file says "cent 3".
    w.params.center_id = c;
    w.params.force_on[FR_GRAV] = 1;
    w.params.force_on[FR_WALL] = 1;
    w.params.cur_dt = 0.05;

    std::string p = path("out.qmf");
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    // The writer keeps the indices in memory, gaps included: masses 1 and 3 and spring 2. The
    // fixed mass has its weight written as -3. Positions and rest lengths get 18 significant
    // digits, so 0.1 appears as 0.100000000000000006.
    EXPECT_EQ(read_text(p), std::string(kHeader) +
                                "cmas 1\n"
                                "elas 1\n"
                                "kspr 1\n"
                                "kdmp 1\n"
                                "fixm 0\n"
                                "shws 1\n"
                                "cent 3\n"
                                "frce 0 1 10 0\n"
                                "frce 1 0 5 2\n"
                                "frce 2 0 10 0\n"
                                "frce 3 1 10000 1\n"
                                "visc 0\n"
                                "stck 0\n"
                                "step 0.05\n"
                                "prec 1\n"
                                "adpt 0\n"
                                "gsnp 20 0\n"
                                "wall 1 1 1 1\n"
                                "mass 1 100 200 1.5 -2 2 0.5\n"
                                "mass 3 0.100000000000000006 0.333333333333333315 0 0 -3 1\n"
                                "spng 2 1 3 1.5 0.25 0.100000000000000006\n");
    // A temporary file used for the save must be gone again once the save succeeds.
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"out.qmf"});
}

// Checks the program's own number formatting against snprintf, character for character. Any
// difference would change the saved files, so the C library is the reference for values chosen by
// hand and for many random ones.
TEST(FileFormat, NumbersAreWrittenExactlyAsPrintfWritesThem)
{
    // Chosen around the places where formatting changes its path: signed zeros, the extremes of
    // the range, infinities, NaNs, and values that round up across a power of ten. For example
    // 99999999.5 at 8 digits becomes "1e+08", and 0.000099999999995 becomes "0.0001" at 8 digits
    // but keeps its exponent at 12.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1.0 / 3.0,
                                  100,
                                  1e-5,
                                  1e-4,
                                  9.99999999999999955e-5,
                                  0.000099999999995,
                                  123456789012345678.0,
                                  1e17,
                                  1e18,
                                  1e19,
                                  999999999999.5,
                                  99999999.5,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  HUGE_VAL,
                                  -HUGE_VAL,
                                  NAN,
                                  -NAN,
                                  0.5,
                                  2.5,
                                  1.25,
                                  1e100,
                                  123.456};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(99);
    for (int i = 0; i < 100000; i++) {
        uint64_t bits = rng();
        double v;
        // Random bits taken as a double reach all exponents, subnormals and NaN patterns, which a
        // uniform range of numbers would hardly touch.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // And values of the sizes a drawing has, with few digits.
        values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) /
                         std::pow(10.0, static_cast<double>(rng() % 8)));
    }
    for (double v : values) {
        // These are the precisions the data file uses: 8 for weights and elasticity, 12 for
        // velocities and parameters, 18 for positions and rest lengths.
        for (int precision : {8, 12, 18}) {
            char want[64], got[FORMAT_ROOM + 1];
            std::snprintf(want, sizeof want, "%.*g", precision, v);
            // The formatter returns the place after the last character and writes no terminating
            // zero. FORMAT_ROOM does not count that zero, hence the extra byte in the buffer.
            char *end = format_general(got, v, precision);
            *end = '\0';
            ASSERT_STREQ(got, want) << precision;
        }
    }
    // INT32_MIN is the hard case: its magnitude does not fit in a signed 32-bit integer, so
    // negating it before taking digits would overflow.
    for (int v : {0, 1, -1, 42, INT32_MAX, INT32_MIN, 1000000}) {
        char want[32], got[FORMAT_ROOM + 1];
        std::snprintf(want, sizeof want, "%d", v);
        *format_int(got, v) = '\0';
        EXPECT_STREQ(got, want);
    }
}

TEST_F(FileTest, SaveChangesNothingInMemory)
{
    add_mass(w, 10, 20, 1, 2, 3, 0.5);
    std::vector<mass> before = qmtest::copy_masses(w);
    sim_state params = w.params;
    ASSERT_EQ(save_file(w, path("a.qmf").c_str()), FS_OK);
    ASSERT_EQ(w.num_mass, static_cast<int>(before.size()));
    // Comparing the whole structure by its bytes covers each parameter, so one added later is
    // checked without a change here.
    EXPECT_EQ(std::memcmp(&params, &w.params, sizeof w.params), 0);
    EXPECT_TRUE(same_bits(w.masses[1].x, before[1].x));
    EXPECT_EQ(w.masses[1].status, before[1].status);
}

// ------------------------------------------------------------ round trip

TEST_F(FileTest, RoundTripKeepsEachFieldToItsDigits)
{
    std::mt19937_64 rng(7);
    // Weights are drawn from a strictly positive range because the file uses the sign of the
    // weight for the fixed flag. A negative weight would come back as a fixed mass.
    std::uniform_real_distribution<double> pos(-50.0, 700.0), val(-1e3, 1e3), pm(0.01, 50.0);
    const int n = 40;
    for (int i = 0; i < n; i++)
        add_mass(w, pos(rng), pos(rng), val(rng), val(rng), pm(rng), pm(rng) / 50.0, i % 3 == 0);
    // Forty masses in a chain make 39 springs, spring i joining masses i and i + 1.
    for (int i = 1; i < n; i++)
        add_spring(w, i, i + 1, pm(rng), pm(rng), pos(rng));
    // Deletes masses 5, 12, 19, 26 and 33, each with its two springs. That leaves 35 masses and 29
    // springs with gaps in both tables.
    for (int i = 5; i < n; i += 7)
        delete_mass(w, i);  // gaps in the identifiers
    // Mass 9 is kept by the loop above. Only mass 5 goes before it, so after the load the centre
    // must be 8.
    w.params.center_id = 9;
    w.params.cur_mass = 1.23456789012345;
    w.params.cur_rest = 0.123456789012345;
    w.params.cur_ks = 98765.4321098765;
    w.params.cur_kd = 3.14159265358979;
    w.params.cur_grav_val[FR_CMASS] = -2.718281828459045;
    w.params.cur_misc_val[FR_CENTER] = 1.41421356237309;
    w.params.cur_visc = 0.0123456789012345;
    w.params.cur_stick = 1e-7;
    w.params.cur_dt = 5.0;  // out of the panel's range: only the panel clamps
    w.params.cur_prec = 0.000123456789012345;
    w.params.cur_gsnap = 12.5;
    w.params.fix_mass = 1;
    w.params.show_spring = 0;
    w.params.adaptive_step = 1;
    w.params.grid_snap = 1;
    w.params.w_left = 0;
    w.params.force_on[FR_CENTER] = 1;

    // Loaded masses get consecutive indices from 1 in file order.
    std::vector<mass> saved;
    std::vector<spring> saved_springs;
    // Maps an index before the save to the one after the load, with -1 for a deleted mass. Pushing
    // first and then taking the size gives numbers from 1, as the reader does.
    std::vector<int> new_index(static_cast<size_t>(w.num_mass), -1);
    for (int i = 0; i < w.num_mass; i++)
        if (w.masses[i].status & S_ALIVE) {
            saved.push_back(w.masses[i]);
            new_index[static_cast<size_t>(i)] = static_cast<int>(saved.size());
        }
    for (int i = 0; i < w.num_spring; i++)
        if (w.springs[i].status & S_ALIVE)
            saved_springs.push_back(w.springs[i]);
    // Taken now because the load replaces the masses. It shows later that the centre is still the
    // same mass and not merely a valid index.
    const double centre_x = w.masses[w.params.center_id].x;
    sim_state params = w.params;

    std::string p = path("rt.qmf");
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    // With the parameters back at their defaults, a value that the file did not carry cannot pass
    // the checks merely by still being in memory.
    w.params = default_params;
    ASSERT_EQ(load_file(w, p.c_str(), false), FS_OK);

    ASSERT_EQ(w.num_mass, static_cast<int>(saved.size()) + 1);
    for (size_t k = 0; k < saved.size(); k++) {
        const_mass_ref m = w.masses[k + 1];
        const mass &o = saved[k];
        SCOPED_TRACE(k);
        // Seventeen significant digits are enough to recover any double, so positions written with
        // 18 must return bit for bit.
        EXPECT_TRUE(same_bits(m.x, o.x));
        EXPECT_TRUE(same_bits(m.y, o.y));
        EXPECT_EQ(m.vx, rounded(o.vx, 12));
        EXPECT_EQ(m.vy, rounded(o.vy, 12));
        EXPECT_EQ(m.mass_val, rounded(o.mass_val, 8));
        EXPECT_EQ(m.elastic, rounded(o.elastic, 8));
        // The fixed flag is the one status bit that passes through the file. The rest, such as the
        // selection, belong to the session.
        EXPECT_EQ(m.status, S_ALIVE | (o.status & S_FIXED));
        // The radius is not in the file; the reader computes it from the weight it has just read.
        EXPECT_EQ(m.radius, mass_radius(w, m.mass_val));
    }
    ASSERT_EQ(w.num_spring, static_cast<int>(saved_springs.size()) + 1);
    for (size_t k = 0; k < saved_springs.size(); k++) {
        const spring &s = w.springs[k + 1];
        const spring &o = saved_springs[k];
        SCOPED_TRACE(k);
        EXPECT_TRUE(same_bits(s.restlen, o.restlen));
        EXPECT_EQ(s.ks, rounded(o.ks, 8));
        EXPECT_EQ(s.kd, rounded(o.kd, 8));
        // Springs in the file name masses by the old indices, which have gaps. After the load they
        // must point to the new places of the same masses.
        EXPECT_EQ(s.m1, new_index[static_cast<size_t>(o.m1)]);
        EXPECT_EQ(s.m2, new_index[static_cast<size_t>(o.m2)]);
        EXPECT_EQ(s.status, S_ALIVE);
    }
    EXPECT_EQ(w.params.center_id, new_index[9]);
    EXPECT_TRUE(same_bits(w.masses[w.params.center_id].x, centre_x));

    EXPECT_EQ(w.params.cur_mass, rounded(params.cur_mass, 12));
    EXPECT_EQ(w.params.cur_rest, rounded(params.cur_rest, 12));
    EXPECT_EQ(w.params.cur_ks, rounded(params.cur_ks, 12));
    EXPECT_EQ(w.params.cur_kd, rounded(params.cur_kd, 12));
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], rounded(params.cur_grav_val[FR_CMASS], 12));
    EXPECT_EQ(w.params.cur_misc_val[FR_CENTER], rounded(params.cur_misc_val[FR_CENTER], 12));
    EXPECT_EQ(w.params.cur_visc, rounded(params.cur_visc, 12));
    // Needs no rounding: 1e-7 is written exactly in few digits and reads back as the same double.
    EXPECT_EQ(w.params.cur_stick, params.cur_stick);
    EXPECT_EQ(w.params.cur_dt, 5.0);
    EXPECT_EQ(w.params.cur_prec, rounded(params.cur_prec, 12));
    EXPECT_EQ(w.params.cur_gsnap, 12.5);
    EXPECT_EQ(w.params.fix_mass, 1);
    EXPECT_EQ(w.params.show_spring, 0);
    EXPECT_EQ(w.params.adaptive_step, 1);
    EXPECT_EQ(w.params.grid_snap, 1);
    EXPECT_EQ(w.params.w_left, 0);
    EXPECT_EQ(w.params.w_top, 1);
    EXPECT_EQ(w.params.force_on[FR_CENTER], 1);
    EXPECT_EQ(w.params.force_on[FR_GRAV], 0);

    // A file written from a load reads back to the same bytes.
    std::string again = path("again.qmf");
    // The first round has already cut the values to their written digits. Saving, loading and
    // saving again must then lose nothing more, so the last two files are equal byte for byte.
    ASSERT_EQ(save_file(w, again.c_str()), FS_OK);
    ASSERT_EQ(load_file(w, again.c_str(), false), FS_OK);
    std::string third = path("third.qmf");
    ASSERT_EQ(save_file(w, third.c_str()), FS_OK);
    EXPECT_EQ(read_text(third), read_text(again));
}

TEST_F(FileTest, LoadReadsEachLineAsItsFormatSays)
{
    // Switched on beforehand so that the line "frce 0 0 9.5 45" has something to clear. The check
    // on this flag would otherwise pass without the line being read.
    w.params.force_on[FR_GRAV] = 1;
    std::string text = std::string(kHeader) +
                       "fixm 5\n"
                       "shws 0\n"
                       "adpt 2\n"
                       "gsnp 15.5 3\n"
                       "wall 257 256 -1 2\n"
                       "frce 0 0 9.5 45\n"
                       "frce 1 256 3 4\n"
                       "step 5\n"
                       "mass 4 10 20 0 0 -3 0.5\n"
                       "mass 6 30 40 0 0 -0 0.5\n"
                       "mass 8 50 60 1 2 1.234567891 0.25\n";
    ASSERT_EQ(read_from(text, false), FS_OK);
    // For flags such as fixm, adpt and the second number of gsnp, a non-zero value is stored as 1:
    // here 5, 2 and 3.
    EXPECT_EQ(w.params.fix_mass, 1);
    EXPECT_EQ(w.params.show_spring, 0);
    EXPECT_EQ(w.params.adaptive_step, 1);
    EXPECT_EQ(w.params.cur_gsnap, 15.5);
    EXPECT_EQ(w.params.grid_snap, 1);
    // Each wall flag is the low byte of its integer.
    EXPECT_EQ(w.params.w_top, 1);
    // The order in the file is top, left, right, bottom. 257 keeps its low byte 1, while 256 has a
    // low byte of 0 and so turns the left wall off although the number is not zero.
    EXPECT_EQ(w.params.w_left, 0);
    EXPECT_EQ(w.params.w_right, static_cast<char>(-1));
    EXPECT_EQ(w.params.w_bottom, 2);
    EXPECT_EQ(w.params.force_on[FR_GRAV], 0);
    EXPECT_EQ(w.params.cur_grav_val[FR_GRAV], 9.5);
    EXPECT_EQ(w.params.cur_misc_val[FR_GRAV], 45);
    // Unlike a wall flag, the force flag is tested as a whole integer, so 256 turns the force on.
    EXPECT_EQ(w.params.force_on[FR_CMASS], 1);  // any non-zero flag
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], 3);
    EXPECT_EQ(w.params.cur_dt, 5);  // not clamped by the reader

    ASSERT_EQ(w.num_mass, 4);
    // The file says -3: the sign means fixed and the weight is 3. Identifiers 4, 6 and 8 become
    // indices 1, 2 and 3.
    EXPECT_EQ(w.masses[1].mass_val, 3);
    EXPECT_EQ(w.masses[1].status, S_ALIVE | S_FIXED);
    EXPECT_EQ(w.masses[1].radius, mass_radius(w, 3));
    EXPECT_EQ(w.masses[2].status, S_ALIVE);  // -0 is not negative
    EXPECT_EQ(w.masses[3].vy, 2);
    EXPECT_EQ(w.masses[3].elastic, 0.25);
    EXPECT_EQ(rounded(w.masses[3].mass_val, 8), rounded(1.234567891, 8));

    // The wall line comes back out as its low bytes.
    std::string p = path("walls.qmf");
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    EXPECT_NE(read_text(p).find("\nwall 1 0 -1 2\n"), std::string::npos);
    // The flag 256 was stored as 1, so the save writes 1 and not the original number.
    EXPECT_NE(read_text(p).find("\nfrce 1 1 3 4\n"), std::string::npos);
}

TEST_F(FileTest, LinesMayBeIndentedAndSeparatedByBlankLines)
{
    std::string text = std::string(kHeader) +
                       "cmas 2.5\n\n\n"
                       "mass 1 1 2 3 4 5 0.5\n"
                       "   \n"
                       "\t\n"
                       "mass 2 6 7 8 9 10 0.5\n"
                       "\n"
                       "    spng 1 1 2 1 1 10\n"
                       "\r\n"
                       "mass 3 1 1 0 0 1 1\r\n"
                       "elas 0.5\r\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    // No message may appear: lines of blanks or tabs, a bare "\r\n" and the indentation before
    // "spng" all pass without being taken for commands.
    EXPECT_EQ(messages, "");
    EXPECT_EQ(w.params.cur_mass, 2.5);
    EXPECT_EQ(w.params.cur_rest, 0.5);
    EXPECT_EQ(live_masses(w), 3);
    EXPECT_EQ(live_springs(w), 1);
    EXPECT_EQ(w.masses[2].mass_val, 10);
}

// --------------------------------------------------------- error handling

TEST_F(FileTest, UnknownCommandIsReportedOnLoadAndIgnoredOnInsert)
{
    // The rest of an unknown line is dropped with it, so the "mass 3" inside it makes no object.
    // The one mass counted below comes from the next line.
    std::string text = std::string(kHeader) + "xyzw 1 2 mass 3\nmass 1 10 10 0 0 1 1\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    EXPECT_EQ(messages, "Unknown command: xyzw\n");
    EXPECT_EQ(live_masses(w), 1);

    // The same text is inserted into the world just loaded, which adds a second mass. Parameter
    // lines mean nothing to an insert, so it prints nothing for words it does not use.
    ASSERT_EQ(read_from(text, true, &messages), FS_OK);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(live_masses(w), 2);
}

TEST_F(FileTest, ForceIndexOutOfRangeLeavesTheLineToTheNextWord)
{
    std::string text = std::string(kHeader) + "frce 7 1 10 0\nfrce -1 1 2 3\nmass 1 1 1 0 0 1 1\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    // After the bad index the reader gives up on the line where it stands. The next four
    // characters, " 1 1" and " 1 2", are read as a command word, reported, and the rest of the
    // line is skipped. The second blank in each message belongs to the word.
    EXPECT_EQ(messages, "Unknown command:  1 1\nUnknown command:  1 2\n");
    // Neither bad line may have written to any force, neither its flag nor its two values.
    for (int f = 0; f < BF_NUM; f++) {
        EXPECT_EQ(w.params.force_on[f], 0);
        EXPECT_EQ(w.params.cur_grav_val[f], default_params.cur_grav_val[f]);
        EXPECT_EQ(w.params.cur_misc_val[f], default_params.cur_misc_val[f]);
    }
    EXPECT_EQ(live_masses(w), 1);
}

TEST_F(FileTest, BlankCommandWordsAreSkippedSilently)
{
    // A blank line after the version line and after a skipped line would
    // otherwise be read as a word and take the next line with it.
    std::string text = std::string(kHeader) +
                       "\n"
                       "mass 1 1 1 0 0 1 1\n"
                       "xyzw\n"
                       "\n"
                       "mass 2 2 2 0 0 1 1\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    EXPECT_EQ(messages, "Unknown command: xyzw\n");
    EXPECT_EQ(live_masses(w), 2);
}

TEST_F(FileTest, ShortUnknownWordDoesNotTakeTheNextLine)
{
    // The word read stops after the newline of "ab", so that line is already used up. Skipping to
    // the next end of line at this point would lose the mass line.
    std::string text = std::string(kHeader) + "ab\nmass 1 1 1 0 0 1 1\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    // "%4.4s" pads the three characters "ab\n" to four.
    EXPECT_EQ(messages, "Unknown command:  ab\n\n");
    EXPECT_EQ(live_masses(w), 1);
}

TEST_F(FileTest, SpringWithAMissingEndIsDroppedAndReported)
{
    // The first number on a spring line is not kept. Springs are numbered by their position, so
    // the messages speak of springs 2 and 3, which the file calls 11 and 12.
    std::string text = std::string(kHeader) +
                       "mass 1 1 1 0 0 1 1\n"
                       "mass 2 5 5 0 0 1 1\n"
                       "spng 10 1 2 1 1 1\n"
                       "spng 11 1 9 1 1 1\n"
                       "spng 12 9 9 1 1 1\n"
                       "spng 13 2 1 1 1 1\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    EXPECT_EQ(messages,
              "Spring 2 not connected to existing mass\n"
              "Spring 3 not connected to existing mass\n");
    // A dropped spring keeps its slot with status 0. The count of 5 is slot 0 plus the four spring
    // lines.
    EXPECT_EQ(w.num_spring, 5);
    EXPECT_EQ(w.springs[1].status, S_ALIVE);
    EXPECT_EQ(w.springs[2].status, 0);
    EXPECT_EQ(w.springs[3].status, 0);
    // The order of the two ends is kept as written, 2 before 1.
    EXPECT_EQ(w.springs[4].m1, 2);
    EXPECT_EQ(w.springs[4].m2, 1);
    // Each mass lists exactly its live springs.
    EXPECT_EQ(w.masses[1].num_pars, 2);
    EXPECT_EQ(w.masses[2].num_pars, 2);
}

// A mass or spring line that ends before its last number still makes its
// object (the fields not given stay zero), and the read says how many such
// lines there were, once, so that a file of nothing but bare words does
// not load in silence.
TEST_F(FileTest, RecordsWithMissingNumbersAreCountedInOneWarning)
{
    // The warnings column counts messages, not records. Three bare mass lines give one warning,
    // and in the fourth case the dropped spring and the summary for two short lines give two. The
    // last case ends without a newline, in the middle of its record.
    struct {
        const char *body;
        const char *messages;
        int warnings, masses, springs;
    } cases[] = {
        {"mass 1 1 1 0 0 1 1\nmass 2 5 5 0 0 1 1\nspng 1 1 2 1 1 1\n", "", 0, 2, 1},
        {"mass\nmass\nmass\n", "3 records had missing numbers\n", 1, 3, 0},
        {"mass 1 1 1 0 0 1 1\nmass 2 5 5\n", "1 record had missing numbers\n", 1, 2, 0},
        {"mass 1 1 1 0 0 1 1\nmass 2 5 5 0 0 1 1\nspng 1 1 2 1 1\nspng\n",
         "Spring 2 not connected to existing mass\n2 records had missing numbers\n", 2, 2, 1},
        {"mass 1 1 1 0 0 1 1\nmass 2 5 5 0 0 1", "1 record had missing numbers\n", 1, 2, 0},
    };
    for (const auto &c : cases) {
        for (bool insert : {false, true}) {
            SCOPED_TRACE(std::string(insert ? "insert: " : "load: ") + c.body);
            // An insert adds to what is there, so the world is emptied before each round. The same
            // counts and spring numbers then hold for both load and insert.
            delete_all(w);
            init_objects(w);
            std::string messages;
            ASSERT_EQ(read_from(std::string(kHeader) + c.body, insert, &messages), FS_OK);
            EXPECT_EQ(messages, c.messages);
            EXPECT_EQ(file_warnings(w), c.warnings);
            EXPECT_EQ(live_masses(w), c.masses);
            EXPECT_EQ(live_springs(w), c.springs);
        }
    }
    // The numbers a short line gives are kept.
    ASSERT_EQ(read_from(std::string(kHeader) + "mass 1 5 6\n", false), FS_OK);
    EXPECT_EQ(w.masses[1].x, 5);
    EXPECT_EQ(w.masses[1].y, 6);
    EXPECT_EQ(w.masses[1].vx, 0);
    EXPECT_EQ(w.masses[1].mass_val, 0);
}

TEST_F(FileTest, FailedReadChangesNothing)
{
    add_mass(w, 1, 2, 3, 4, 5, 0.5);
    add_mass(w, 6, 7, 8, 9, 1, 0.5);
    select_object(w, 1, 1, 0);
    w.params.cur_mass = 7;
    w.params.center_id = 2;

    // Each text fails on its first line: empty, another version, a tag cut short, the tag pushed
    // to the second line by a blank one, and a missing '#'. The second even has a valid mass line
    // after it, which must not be read.
    const char *const texts[] = {"", "#1.1 *** Quivermesh data file\nmass 1 1 1 0 0 1 1\n", "#1.",
                                 "\n#1.0\n", "1.0 mass"};
    // The world is not rebuilt between rounds, so a change made by any of these reads would still
    // be visible in the later ones.
    for (const char *t : texts) {
        for (bool insert : {false, true}) {
            SCOPED_TRACE(t);
            EXPECT_EQ(read_from(t, insert), FS_NOT_DATA_FILE);
            EXPECT_EQ(w.num_mass, 3);
            EXPECT_EQ(w.masses[1].status, S_ALIVE | S_SELECTED);
            EXPECT_EQ(w.masses[2].status, S_ALIVE);
            EXPECT_EQ(w.params.cur_mass, 7);
            EXPECT_EQ(w.params.center_id, 2);
        }
    }
    // A file that cannot be opened has a status of its own and, like a refused one, leaves the
    // masses in place.
    EXPECT_EQ(load_file(w, path("missing.qmf").c_str(), false), FS_OPEN_FAILED);
    EXPECT_EQ(w.num_mass, 3);
}

TEST_F(FileTest, VersionLineMayCarryAnythingAfterTheTag)
{
    ASSERT_EQ(read_from("#1.0garbage here\nmass 1 1 1 0 0 1 1\n", false), FS_OK);
    EXPECT_EQ(live_masses(w), 1);
    // The tag alone, without a newline or any object, is a complete file and loads as an empty
    // world.
    ASSERT_EQ(read_from("#1.0", false), FS_OK);
    EXPECT_EQ(live_masses(w), 0);
}

// The first line's text after the fixed text is the world's title, and a
// save writes it back.
TEST_F(FileTest, TheTitleIsTheFirstLinesTextAfterTheFixedText)
{
    const std::string fixed = "#1.0 *** Quivermesh data file";
    const std::string long_text = ": " + std::string(250, 'x');
    // TITLE_MAX (200) bytes is kept whole, one more is cut.
    const std::string full_text = ": " + std::string(198, 'x');
    const std::string over_text = full_text + "y";
    ASSERT_EQ(full_text.size(), (size_t)TITLE_MAX);
    // "\xc3\xa9" (e with an acute accent) at bytes 199 and 200: the cut
    // would split it.
    const std::string split_text = ": " + std::string(197, 'x') + "\xc3\xa9" + "yz";
    // Strings and not pointers, because several rows are built from the long texts above. A title
    // is taken only when ": " follows the fixed text directly. It ends before a control character
    // such as "\a" or "\r", though a tab is kept, and blanks at its end are kept as well.
    struct Case {
        std::string first_line;
        std::string title;
    } cases[] = {
        {fixed + ": hanging chain\n", ": hanging chain"},
        {fixed + "\n", ""},
        {fixed + ": \n", ": "},
        {fixed + ": tab\tinside  \n", ": tab\tinside  "},
        {fixed + ": carriage return\r\n", ": carriage return"},
        {fixed + ": bell\a and after\n", ": bell"},
        {fixed + ":no blank\n", ""},
        {fixed + " : blank first\n", ""},
        {fixed + "s: other text\n", ""},
        {"#1.0 *** quivermesh data file: lower case\n", ""},
        {"#1.0: title without the fixed text\n", ""},
        {"#1.0", ""},
        {fixed + long_text + "\n", long_text.substr(0, TITLE_MAX)},
        {fixed + full_text + "\n", full_text},
        {fixed + over_text + "\n", full_text},
        {fixed + split_text + "\n", split_text.substr(0, 199)},
        {fixed + ": caf\xc3\xa9\n", ": caf\xc3\xa9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first_line);
        // A title is left in memory on purpose. Rows whose first line has none then check that the
        // load clears the old one.
        std::strcpy(w.params.title, ": left over");
        ASSERT_EQ(read_from(c.first_line + "\nmass 1 1 1 0 0 1 1\n", false), FS_OK);
        EXPECT_EQ(live_masses(w), 1);
        EXPECT_EQ(std::string(w.params.title), c.title);
        // Zero past the end, so that equal titles are equal byte for byte.
        for (size_t i = c.title.size(); i < sizeof w.params.title; i++)
            ASSERT_EQ(w.params.title[i], '\0') << i;
        std::string p = path("out.qmf");
        ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
        std::string saved = read_text(p);
        // The save writes the full fixed text even where the loaded line had another wording or
        // nothing after the tag, and then the title exactly as it was stored.
        EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), fixed + c.title + "\n");
    }
}

// Load sets the title, insert leaves it, Reset clears it; Save State and
// Restore State keep it with the rest, and undo brings back the one of the
// world it undoes to.
TEST_F(FileTest, TheTitleGoesWithTheWorldItBelongsTo)
{
    auto titled = [](const char *title) {
        return std::string("#1.0 *** Quivermesh data file") + title + "\nmass 1 1 1 0 0 1 1\n";
    };
    history_clear(w);
    ASSERT_EQ(read_from(titled(": chain"), false), FS_OK);
    EXPECT_STREQ(w.params.title, ": chain");
    // Recorded before each read, so that an undo has this state to return to. The insert and the
    // load below do not record one themselves when called directly like this.
    history_record(w);
    ASSERT_EQ(read_from(titled(": wheel"), true), FS_OK);
    EXPECT_STREQ(w.params.title, ": chain") << "insert";
    // The saved state holds the title ": chain" and two masses, the loaded one and the inserted
    // one.
    act_save_state(w);
    history_record(w);
    ASSERT_EQ(read_from(titled(": bridge"), false), FS_OK);
    EXPECT_STREQ(w.params.title, ": bridge") << "load";
    ASSERT_EQ(act_restore_state(w).flags, AR_ALL);
    EXPECT_STREQ(w.params.title, ": chain") << "restore state";
    EXPECT_EQ(live_masses(w), 2);
    // No history_record was called before the restore, so act_restore_state has recorded its own
    // step. The undo therefore returns to the bridge world with its single mass.
    ASSERT_TRUE(history_undo(w));
    EXPECT_STREQ(w.params.title, ": bridge") << "undo of the restore";
    EXPECT_EQ(live_masses(w), 1);
    // Returns to the state recorded just before the bridge file was loaded: two masses and the
    // first title.
    ASSERT_TRUE(history_undo(w));
    EXPECT_STREQ(w.params.title, ": chain") << "undo of the load";
    EXPECT_EQ(live_masses(w), 2);
    // Like the restore, a reset records its own undo step, which the last undo of this test uses.
    act_reset(w);
    EXPECT_STREQ(w.params.title, "") << "reset";
    std::string p = path("reset.qmf");
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    EXPECT_EQ(read_text(p).rfind(kHeader, 0), 0u);
    ASSERT_TRUE(history_undo(w));
    EXPECT_STREQ(w.params.title, ": chain") << "undo of the reset";
    history_clear(w);
}

TEST_F(FileTest, NonFiniteParameterValuesAreNotStored)
{
    // A value that is not finite is left out on its own and does not stop the line. In "frce 1 1
    // 1e999 3" the flag and the 3 are stored, and "gsnp inf 1" still turns the grid on. 1e999
    // counts here because it overflows to infinity.
    std::string text = std::string(kHeader) +
                       "cmas nan\n"
                       "elas inf\n"
                       "kspr 1e999\n"
                       "kdmp -inf\n"
                       "frce 1 1 1e999 3\n"
                       "frce 2 1 nan nan\n"
                       "visc 0.5\n"
                       "step -1e999\n"
                       "gsnp inf 1\n";
    ASSERT_EQ(read_from(text, false), FS_OK);
    EXPECT_EQ(w.params.cur_mass, default_params.cur_mass);
    EXPECT_EQ(w.params.cur_rest, default_params.cur_rest);
    EXPECT_EQ(w.params.cur_ks, default_params.cur_ks);
    EXPECT_EQ(w.params.cur_kd, default_params.cur_kd);
    EXPECT_EQ(w.params.force_on[FR_CMASS], 1);
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], default_params.cur_grav_val[FR_CMASS]);
    EXPECT_EQ(w.params.cur_misc_val[FR_CMASS], 3);
    EXPECT_EQ(w.params.force_on[FR_CENTER], 1);
    EXPECT_EQ(w.params.cur_grav_val[FR_CENTER], default_params.cur_grav_val[FR_CENTER]);
    EXPECT_EQ(w.params.cur_visc, 0.5);  // the lines after are read as usual
    EXPECT_EQ(w.params.cur_dt, default_params.cur_dt);
    EXPECT_EQ(w.params.cur_gsnap, default_params.cur_gsnap);
    EXPECT_EQ(w.params.grid_snap, 1);
}

TEST_F(FileTest, FieldsThatDoNotParseKeepTheirValues)
{
    // Reading a line stops at the first field that does not parse. The mass keeps x = 5 and has
    // zeros after it, though numbers follow the letter, and the wall line sets top and left but
    // not the other two.
    std::string text = std::string(kHeader) +
                       "cmas abc\n"
                       "mass 1 5 x 7 8 9 1\n"
                       "fixm x\n"
                       "wall 0 0 q 0\n";
    std::string messages;
    // The unread rest of each line is taken as further command words and gives messages. They are
    // captured to keep the output quiet and are not compared.
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    // "abc" is left unread and taken as the next words.
    EXPECT_EQ(w.params.cur_mass, default_params.cur_mass);
    ASSERT_GE(w.num_mass, 2);
    EXPECT_EQ(w.masses[1].x, 5);
    EXPECT_EQ(w.masses[1].y, 0);
    EXPECT_EQ(w.masses[1].mass_val, 0);
    EXPECT_EQ(w.params.fix_mass, default_params.fix_mass);
    EXPECT_EQ(w.params.w_top, 0);
    EXPECT_EQ(w.params.w_left, 0);
    EXPECT_EQ(w.params.w_right, default_params.w_right);
    EXPECT_EQ(w.params.w_bottom, default_params.w_bottom);
}

// ------------------------------------------------------------ fixtures

std::string fixture(const char *name) { return std::string(QM_SOURCE_DIR) + "/tests/data/" + name; }

TEST_F(FileTest, HandEditedFileLoadsWithOnlyItsRealProblemsReported)
{
    stderr_capture cap;
    ASSERT_EQ(load_file(w, fixture("handwritten.qmf").c_str(), false), FS_OK);
    // The exact text matters: one unknown word and one spring without its mass are the real
    // problems in this file, and any other line here would be a false alarm.
    EXPECT_EQ(cap.text(), "Unknown command: note\nSpring 4 not connected to existing mass\n");
    EXPECT_EQ(w.params.cur_mass, 2);
    EXPECT_EQ(w.params.cur_rest, 0.75);
    EXPECT_EQ(w.params.cur_ks, 12);
    EXPECT_EQ(w.params.cur_kd, 0.5);
    EXPECT_EQ(w.params.force_on[FR_GRAV], 1);
    EXPECT_EQ(w.params.force_on[FR_CENTER], 1);
    EXPECT_EQ(w.params.cur_grav_val[FR_CENTER], 50);
    EXPECT_EQ(w.params.cur_dt, 0.01);
    EXPECT_EQ(w.params.w_top, 1);
    EXPECT_EQ(w.params.w_left, 0);
    EXPECT_EQ(w.params.w_right, 1);
    EXPECT_EQ(w.params.w_bottom, 0);
    ASSERT_EQ(w.num_mass, 4);
    EXPECT_EQ(w.masses[2].status, S_ALIVE | S_FIXED);
    EXPECT_EQ(w.masses[2].mass_val, 3);
    EXPECT_EQ(w.masses[3].status, S_ALIVE);
    // Slot 0, three live springs and the dropped fourth, which keeps its place.
    ASSERT_EQ(w.num_spring, 5);
    const int ends[3][2] = {{1, 2}, {2, 3}, {3, 1}};
    for (int s = 1; s <= 3; s++) {
        EXPECT_EQ(w.springs[s].status, S_ALIVE);
        EXPECT_EQ(w.springs[s].m1, ends[s - 1][0]);
        EXPECT_EQ(w.springs[s].m2, ends[s - 1][1]);
    }
    EXPECT_EQ(w.springs[4].status, 0);
}

TEST_F(FileTest, GapsInTheFileGiveConsecutiveIndicesAndKeepTheCentre)
{
    ASSERT_EQ(load_file(w, fixture("gaps.qmf").c_str(), false), FS_OK);
    ASSERT_EQ(w.num_mass, 4);
    // The centre is given in the file as an identifier and must follow its mass to the new index,
    // as the position checked next confirms.
    EXPECT_EQ(w.params.center_id, 3);
    EXPECT_EQ(w.masses[3].x, 125);
    EXPECT_EQ(w.masses[3].status, S_ALIVE | S_FIXED);
    const int ends[3][2] = {{1, 2}, {2, 3}, {3, 1}};
    for (int s = 1; s <= 3; s++) {
        EXPECT_EQ(w.springs[s].m1, ends[s - 1][0]);
        EXPECT_EQ(w.springs[s].m2, ends[s - 1][1]);
    }
    std::string p = path("g.qmf");
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    std::string text = read_text(p);
    // Saving writes the new consecutive indices, so the gaps of the source file are gone and the
    // centre and springs refer to the new numbers.
    EXPECT_NE(text.find("\ncent 3\n"), std::string::npos);
    EXPECT_NE(text.find("\nspng 3 3 1 1 1 50\n"), std::string::npos);
}

TEST_F(FileTest, OtherVersionIsRefused)
{
    EXPECT_EQ(load_file(w, fixture("oldversion.qmf").c_str(), false), FS_NOT_DATA_FILE);
    // A World without masses counts 1, for the unused slot 0.
    EXPECT_EQ(w.num_mass, 1);
}

// ---------------------------------------------------- load versus insert

TEST_F(FileTest, LoadReplacesTheStructureAndClearsTheSelection)
{
    for (int i = 0; i < 5; i++)
        add_mass(w, i, i, 0, 0, 1, 1);
    select_object(w, 2, 1, 0);
    // The centre line comes before the masses, so it cannot be translated when it is read.
    // Identifier 7 belongs to the second mass, hence index 2 at the end.
    std::string text = std::string(kHeader) + "cent 7\nmass 3 1 1 0 0 1 1\nmass 7 2 2 0 0 1 1\n";
    ASSERT_EQ(read_from(text, false), FS_OK);
    EXPECT_EQ(w.num_mass, 3);
    EXPECT_FALSE(anything_selected(w));
    EXPECT_EQ(w.params.center_id, 2);
    EXPECT_EQ(w.masses[2].x, 2);
}

TEST_F(FileTest, CentreThatNamesNoMassBecomesNone)
{
    // The empty row has no centre line at all. The old centre, set to 1 in each round, must not
    // survive, even though a mass with index 1 exists after the load.
    for (const char *cent : {"cent 9\n", "cent -7\n", ""}) {
        SCOPED_TRACE(cent);
        w.params.center_id = 1;
        std::string text = std::string(kHeader) + cent + "mass 1 1 1 0 0 1 1\n";
        ASSERT_EQ(read_from(text, false), FS_OK);
        EXPECT_EQ(w.params.center_id, -1);
    }
}

TEST_F(FileTest, InsertWithNothingSelectedSelectsExactlyTheNewObjects)
{
    int a = add_mass(w, 1, 1, 0, 0, 1, 1);
    int b = add_mass(w, 2, 2, 0, 0, 1, 1);
    add_spring(w, a, b, 1, 1, 1);
    // The identifiers 1 and 2 are also the indices of masses already present, so a spring
    // translated without regard to the insert would join the old ones.
    std::string text = std::string(kHeader) +
                       "mass 1 100 100 0 0 1 1\n"
                       "mass 2 200 200 0 0 1 1\n"
                       "spng 1 1 2 1 1 5\n";
    ASSERT_EQ(read_from(text, true), FS_OK);
    ASSERT_EQ(w.num_mass, 5);
    EXPECT_EQ(w.masses[1].status, S_ALIVE);
    EXPECT_EQ(w.masses[2].status, S_ALIVE);
    EXPECT_EQ(w.masses[3].status, S_ALIVE | S_SELECTED);
    EXPECT_EQ(w.masses[4].status, S_ALIVE | S_SELECTED);
    EXPECT_EQ(w.springs[1].status, S_ALIVE);
    EXPECT_EQ(w.springs[2].status, S_ALIVE | S_SELECTED);
    // The new spring joins the new masses, not the old ones with those
    // indices, and the structure keeps the file's positions.
    EXPECT_EQ(w.springs[2].m1, 3);
    EXPECT_EQ(w.springs[2].m2, 4);
    EXPECT_EQ(w.masses[3].x, 100);
    EXPECT_EQ(w.masses[1].num_pars, 1);
    EXPECT_EQ(w.masses[3].num_pars, 1);
}

// With something already selected, the insert must not touch the selection: mass 2 stays the one
// selected object. The previous test shows the other case, where the new objects become the
// selection.
TEST_F(FileTest, InsertWithASelectionLeavesItAndTheNewObjectsUnselected)
{
    add_mass(w, 1, 1, 0, 0, 1, 1);
    add_mass(w, 2, 2, 0, 0, 1, 1);
    select_object(w, 2, 1, 0);
    std::string text =
        std::string(kHeader) + "mass 1 100 100 0 0 1 1\nmass 2 5 5 0 0 1 1\nspng 1 1 2 1 1 5\n";
    ASSERT_EQ(read_from(text, true), FS_OK);
    EXPECT_EQ(w.masses[1].status, S_ALIVE);
    EXPECT_EQ(w.masses[2].status, S_ALIVE | S_SELECTED);
    EXPECT_EQ(w.masses[3].status, S_ALIVE);
    EXPECT_EQ(w.masses[4].status, S_ALIVE);
    EXPECT_EQ(w.springs[1].status, S_ALIVE);
}

TEST_F(FileTest, InsertChangesNoParameter)
{
    add_mass(w, 1, 1, 0, 0, 1, 1);
    w.params.center_id = 1;
    w.params.force_on[FR_WALL] = 1;
    w.params.cur_mass = 7;
    sim_state before = w.params;
    // Parameter lines of many kinds stand before the mass, including a centre that names it. An
    // insert reads past them all, and the unknown word goes without a message.
    std::string text = std::string(kHeader) +
                       "cmas 3\nelas 0.1\nfixm 1\ncent 2\n"
                       "frce 0 1 99 9\nfrce 3 0 1 1\nstep 0.5\nwall 0 0 0 0\nxyzw\n"
                       "mass 2 50 50 0 0 1 1\n";
    std::string messages;
    ASSERT_EQ(read_from(text, true, &messages), FS_OK);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(std::memcmp(&before, &w.params, sizeof w.params), 0);
    EXPECT_EQ(live_masses(w), 2);
}

// ------------------------------------------------------- spring ends

TEST_F(FileTest, FirstMassWithAnIdentifierWins)
{
    // Identifiers are mere names: they may repeat, be negative or be very large. The first uses of
    // 5, -3 and 2000000000 are masses 1, 3 and 5, so the springs must join 1 to 3 and 5 to 1.
    std::string text = std::string(kHeader) +
                       "mass 5 10 0 0 0 1 1\n"
                       "mass 5 20 0 0 0 1 1\n"
                       "mass -3 30 0 0 0 1 1\n"
                       "mass -3 40 0 0 0 1 1\n"
                       "mass 2000000000 50 0 0 0 1 1\n"
                       "mass 2000000000 60 0 0 0 1 1\n"
                       "spng 1 5 -3 1 1 1\n"
                       "spng 2 2000000000 5 1 1 1\n";
    ASSERT_EQ(read_from(text, false), FS_OK);
    EXPECT_EQ(w.springs[1].m1, 1);
    EXPECT_EQ(w.springs[1].m2, 3);
    EXPECT_EQ(w.springs[2].m1, 5);
    EXPECT_EQ(w.springs[2].m2, 1);
}

TEST_F(FileTest, FirstMassWinsAlsoForIdentifiersSeenFarOutFirst)
{
    // An identifier first met far beyond the others, and met again once
    // the file has grown past it, still names its first mass.
    std::string text = kHeader;
    // The identifier 5000 goes first to mass 1 and again to mass 1202, after 1200 others have been
    // added. A lookup that reorganises itself as it grows must still answer with the first.
    text += "mass 5000 1 0 0 0 1 1\n";
    for (int i = 0; i < 1200; i++)
        text += "mass " + std::to_string(10000 + i) + " 2 0 0 0 1 1\n";
    text += "mass 5000 3 0 0 0 1 1\n";
    text += "spng 1 5000 10000 1 1 1\n";
    ASSERT_EQ(read_from(text, false), FS_OK);
    const spring &s = w.springs[w.num_spring - 1];
    EXPECT_EQ(s.status, S_ALIVE);
    EXPECT_EQ(w.masses[s.m1].x, 1);
    EXPECT_EQ(s.m1, 1);
    EXPECT_EQ(s.m2, 2);
}

// ---------------------------------------------- numbers against stdio

// The data file's reader written plainly with the stream functions themselves, for
// mass, spring, "cmas" and "wall" lines, with blank words skipped and short
// unknown words keeping the next line.
struct reference_result {
    std::vector<mass> masses;
    std::vector<spring> springs;
    double cmas;
    char walls[4];
};

reference_result reference_read(const std::string &path)
{
    reference_result r;
    // A value that no line sets must equal what the program would have, so the result starts from
    // the same defaults that the test gives the World.
    r.cmas = default_params.cur_mass;
    r.walls[0] = default_params.w_top;
    r.walls[1] = default_params.w_left;
    r.walls[2] = default_params.w_right;
    r.walls[3] = default_params.w_bottom;
    std::vector<std::pair<int, int>> ids;
    FILE *f = std::fopen(path.c_str(), "r");
    char w[5];
    // Takes the four characters of the version tag, and the next call drops the rest of the first
    // line. Each later command word is read the same way, at most four characters and not past a
    // newline.
    std::fgets(w, 5, f);
    skip_to_eol(f);
    while (std::fgets(w, 5, f)) {
        if (w[std::strspn(w, " \t\r\n")] == '\0')
            continue;
        if (std::strncmp(w, "mass", 4) == 0) {
            // Starts at zero, so the fields a short line does not give stay zero.
            mass m{};
            int id;
            // The newline at the end of the format matches any run of white space. It therefore
            // also swallows blank lines and the indentation of the next line, which is why an
            // indented command is found.
            int n = std::fscanf(f, "%d %lf %lf %lf %lf %lf %lf\n", &id, &m.x, &m.y, &m.vx, &m.vy,
                                &m.mass_val, &m.elastic);
            // A mass line without a readable identifier still makes a mass, but no spring can name
            // it. The pair holds the index the mass gets when it is pushed below.
            if (n >= 1)
                ids.emplace_back(id, static_cast<int>(r.masses.size()) + 1);
            m.status = S_ALIVE;
            // A weight of -0 does not compare below zero, so it stays as it is and the mass is not
            // fixed.
            if (m.mass_val < 0) {
                m.mass_val = -m.mass_val;
                m.status |= S_FIXED;
            }
            r.masses.push_back(m);
        } else if (std::strncmp(w, "spng", 4) == 0) {
            spring s{};
            int ignored;
            std::fscanf(f, "%d %d %d %lf %lf %lf\n", &ignored, &s.m1, &s.m2, &s.ks, &s.kd,
                        &s.restlen);
            r.springs.push_back(s);
        } else if (std::strncmp(w, "cmas", 4) == 0) {
            double v;
            if (std::fscanf(f, "%lf\n", &v) == 1 && std::isfinite(v))
                r.cmas = v;
        } else if (std::strncmp(w, "wall", 4) == 0) {
            int v[4];
            // fscanf returns how many numbers it read, or a negative value at the end of the file.
            // In both cases the loop touches just the walls that were given.
            int n = std::fscanf(f, "%d %d %d %d\n", &v[0], &v[1], &v[2], &v[3]);
            for (int k = 0; k < n; k++)
                r.walls[k] = static_cast<char>(v[k] & 0xff);
        } else if (w[std::strlen(w) - 1] != '\n') {
            skip_to_eol(f);
        }
    }
    std::fclose(f);
    // The plain search: from the first pair on, for each end.
    for (spring &s : r.springs) {
        // The search works on copies. A spring with an end not found gets status 0 and keeps its
        // raw identifiers, which the test does not compare.
        int e[2] = {s.m1, s.m2};
        bool found[2] = {false, false};
        for (int k = 0; k < 2; k++)
            for (const auto &p : ids)
                if (p.first == e[k]) {
                    e[k] = p.second;
                    found[k] = true;
                    break;
                }
        s.status = found[0] && found[1] ? S_ALIVE : 0;
        if (s.status) {
            s.m1 = e[0];
            s.m2 = e[1];
        }
    }
    return r;
}

// Builds random files from awkward pieces, reads each with both the program and reference_read,
// and compares the results bit for bit. It covers the numbers themselves and also the place where
// reading stops, since the remaining characters become the next command word.
TEST_F(FileTest, NumbersAreReadExactlyAsTheStreamFunctionsReadThem)
{
    // Besides ordinary numbers there are incomplete ones such as "1e+", "0x" and "nan(", values at
    // and past the limits of int and double, and words that are no numbers at all. With the
    // incomplete ones it matters how many characters are used up before the field fails.
    static const char *const tokens[] = {
        "0",
        "1",
        "-1",
        "+1",
        "12",
        "007",
        "1.5",
        "-2.25",
        "1.",
        "-.5",
        ".5",
        ".",
        "-",
        "+",
        "1e5",
        "1E-3",
        "1e",
        "1e+",
        "-1e-",
        "2.5e+10",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "0x1p3",
        "0x",
        "0X1.8",
        "0x1g",
        "nan",
        "NaN",
        "-nan",
        "nan(12)",
        "nan(",
        "inf",
        "-inf",
        "infinity",
        "infinit",
        "INF",
        "in",
        "n",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "99999999999",
        "123456789",
        "1234567890",
        "0000000000012",
        "1.5.3",
        "1-2",
        "1+2",
        "3x",
        "e5",
        "--1",
        "+-1",
        "abc",
        "mass",
        "1,5",
        "0.100000000000000006",
        "123456789012345678901234567890",
        "1e0000000000000000005",
        "3.",
        "-0",
        "1e-",
        "9e9999999999",
    };
    // "mass" and "spng" appear twice so that they are picked more often. The short, blank and
    // empty entries exercise the rules for words that end early.
    static const char *const words[] = {"mass", "spng", "mass", "spng", "cmas", "wall",
                                        "xyzw", "ma",   "",     "  ",   "\t",   "mas"};
    // The empty separator joins two tokens, so "1" and "-1" can meet as "1-1", which has to be
    // read as two numbers.
    static const char *const seps[] = {" ", " ", " ", "  ", "\t", "\n", "\r\n", "", "\v", "\f"};
    // An empty ending runs the next line's word into the last field of this one.
    static const char *const ends[] = {"\n", "\n", "\r\n", "", " \n", "\n\n"};
    const size_t n_tokens = sizeof tokens / sizeof *tokens;
    // Seeded with a constant, so each run tests the same 400 files.
    std::mt19937 rng(2024);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };

    for (int round = 0; round < 400; round++) {
        std::string text = kHeader;
        int lines = 1 + static_cast<int>(pick(12));
        for (int l = 0; l < lines; l++) {
            text += words[pick(sizeof words / sizeof *words)];
            text += " ";
            int fields = static_cast<int>(pick(9));
            for (int k = 0; k < fields; k++) {
                // Mostly small identifiers, so that springs find masses.
                if (pick(3) == 0)
                    text += std::to_string(pick(4));
                else
                    text += tokens[pick(n_tokens)];
                text += seps[pick(sizeof seps / sizeof *seps)];
            }
            text += ends[pick(sizeof ends / sizeof *ends)];
        }
        // Prints the whole generated file with a failure, so that the case can be tried on its
        // own.
        SCOPED_TRACE(text);
        std::string p = path("num.qmf");
        write_text(p, text);
        reference_result want = reference_read(p);
        // Both readers must start from the same parameters. Otherwise a value left from the
        // previous round would look like a difference.
        w.params = default_params;
        {
            // These files are full of unknown words and dropped springs, whose messages would
            // flood the output. The block ends the capture before the comparisons start.
            stderr_capture quiet;
            ASSERT_EQ(load_file(w, p.c_str(), false), FS_OK);
        }
        ASSERT_EQ(w.num_mass - 1, static_cast<int>(want.masses.size()));
        for (size_t k = 0; k < want.masses.size(); k++) {
            const_mass_ref m = w.masses[k + 1];
            const mass &o = want.masses[k];
            // The tokens include NaN and -0. A comparison with == would fail on equal NaNs and
            // miss a lost sign.
            ASSERT_TRUE(same_bits(m.x, o.x) && same_bits(m.y, o.y) && same_bits(m.vx, o.vx) &&
                        same_bits(m.vy, o.vy) && same_bits(m.mass_val, o.mass_val) &&
                        same_bits(m.elastic, o.elastic))
                << "mass " << k + 1;
            ASSERT_EQ(m.status, o.status) << "mass " << k + 1;
        }
        ASSERT_EQ(w.num_spring - 1, static_cast<int>(want.springs.size()));
        for (size_t k = 0; k < want.springs.size(); k++) {
            const spring &s = w.springs[k + 1], &o = want.springs[k];
            ASSERT_EQ(s.status, o.status) << "spring " << k + 1;
            ASSERT_TRUE(same_bits(s.ks, o.ks) && same_bits(s.kd, o.kd) &&
                        same_bits(s.restlen, o.restlen))
                << "spring " << k + 1;
            // The ends of a dropped spring have no agreed value, so they are compared for live
            // springs alone.
            if (o.status) {
                ASSERT_EQ(s.m1, o.m1);
                ASSERT_EQ(s.m2, o.m2);
            }
        }
        ASSERT_TRUE(same_bits(w.params.cur_mass, want.cmas));
        ASSERT_EQ(w.params.w_top, want.walls[0]);
        ASSERT_EQ(w.params.w_left, want.walls[1]);
        ASSERT_EQ(w.params.w_right, want.walls[2]);
        ASSERT_EQ(w.params.w_bottom, want.walls[3]);
    }
}

// ------------------------------------------------------------ the locale

// Builds a locale with a decimal comma in a folder of its own; empty when
// the system cannot.
std::string make_comma_locale(const std::string &dir)
{
    // Compiles the locale into the given folder, which takes no rights over the system's own
    // locales. All output of the tool is discarded, and its exit status alone decides.
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return "";
    return dir;
}

// Switches to a locale with a decimal comma, saves and loads, and checks that the file still uses
// points. Otherwise "0.5" would be saved as "0,5", and such a file could not be read under another
// locale.
TEST_F(FileTest, NumbersUseTheCLocaleWhateverTheLocaleIs)
{
    std::string locpath = make_comma_locale(dir_);
    const char *old_locpath = std::getenv("LOCPATH");
    std::string saved_locpath = old_locpath ? old_locpath : "";
    // LOCPATH is needed only while newlocale looks for the compiled locale, and is put back right
    // after it. If none could be built, the call may still find one installed on the system.
    if (!locpath.empty())
        setenv("LOCPATH", locpath.c_str(), 1);
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", (locale_t)0);
    if (old_locpath)
        setenv("LOCPATH", saved_locpath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    if (comma == (locale_t)0)
        GTEST_SKIP() << "no locale with a decimal comma";

    // Changes the locale for the calling thread alone. The save and load below run in this thread
    // and so see it.
    locale_t previous = uselocale(comma);
    char probe[16];
    // Proves that the comma is really in force. Without this check the test could pass under a
    // locale that uses points anyway.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");

    add_mass(w, 0.5, 1.25, -0.75, 0, 2.5, 0.5);
    w.params.cur_dt = 0.0125;
    std::string p = path("loc.qmf");
    file_status saved = save_file(w, p.c_str());
    std::string text = read_text(p);
    file_status loaded = load_file(w, p.c_str(), false);
    // The normal locale is back before the results are checked, since a failed ASSERT leaves the
    // test at once.
    uselocale(previous);
    freelocale(comma);

    ASSERT_EQ(saved, FS_OK);
    EXPECT_NE(text.find("\nmass 1 0.5 1.25 -0.75 0 2.5 0.5\n"), std::string::npos);
    EXPECT_NE(text.find("\nstep 0.0125\n"), std::string::npos);
    ASSERT_EQ(loaded, FS_OK);
    EXPECT_EQ(w.masses[1].x, 0.5);
    EXPECT_EQ(w.masses[1].vx, -0.75);
    EXPECT_EQ(w.params.cur_dt, 0.0125);
}

// ------------------------------------------------------------ safe save

TEST_F(FileTest, SaveReplacesTheFileAndKeepsItsPermissionBits)
{
    std::string p = path("perm.qmf");
    write_text(p, "old");
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    add_mass(w, 1, 1, 0, 0, 1, 1);
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask removes the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_text(p).rfind(kHeader, 0), 0u);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"perm.qmf"});
}

TEST_F(FileTest, NewFileGetsTheModeOfTheUmask)
{
    // A new file is created with 0666 less the umask: 0666 without 027 gives 0640. The umask
    // belongs to the process, so it is restored before any check can end the test.
    mode_t old = umask(027);
    file_status st = save_file(w, path("new.qmf").c_str());
    umask(old);
    ASSERT_EQ(st, FS_OK);
    struct stat s;
    ASSERT_EQ(stat(path("new.qmf").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0640u);
}

TEST_F(FileTest, SaveThroughASymbolicLinkWritesTheFileItNames)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    write_text(path("real/target.qmf"), "old");
    // The target is relative, so it counts from the folder of the link and not from the current
    // folder. The second link points to the first, which makes the save follow a chain.
    ASSERT_EQ(symlink("real/target.qmf", path("link.qmf").c_str()), 0);
    ASSERT_EQ(symlink("link.qmf", path("link2.qmf").c_str()), 0);
    add_mass(w, 1, 1, 0, 0, 1, 1);
    ASSERT_EQ(save_file(w, path("link2.qmf").c_str()), FS_OK);
    struct stat st;
    // lstat looks at the link itself. A save that renamed a new file over the name would have
    // turned the link into a plain file and left the target with its old text.
    ASSERT_EQ(lstat(path("link.qmf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(path("link2.qmf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_text(path("real/target.qmf")).rfind(kHeader, 0), 0u);

    // A link to a file not there yet creates it.
    ASSERT_EQ(symlink("real/fresh.qmf", path("dangling.qmf").c_str()), 0);
    ASSERT_EQ(save_file(w, path("dangling.qmf").c_str()), FS_OK);
    EXPECT_EQ(read_text(path("real/fresh.qmf")).rfind(kHeader, 0), 0u);
}

TEST_F(FileTest, FileWithOtherHardLinksIsWrittenInPlace)
{
    std::string p = path("a.qmf");
    write_text(p, "old");
    ASSERT_EQ(link(p.c_str(), path("b.qmf").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(p.c_str(), &before), 0);
    add_mass(w, 1, 1, 0, 0, 1, 1);
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    struct stat after;
    ASSERT_EQ(stat(p.c_str(), &after), 0);
    // The same inode shows that the file was rewritten and not replaced. Replacing it would leave
    // the old text under the other name, b.qmf.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_text(path("b.qmf")), read_text(p));
    EXPECT_EQ(read_text(p).rfind(kHeader, 0), 0u);
}

TEST_F(FileTest, FileOfAnotherOwnerIsWrittenInPlace)
{
    // Only root may change the owner of a file, so other users skip this test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to give a file away";
    std::string p = path("theirs.qmf");
    write_text(p, "old");
    ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    struct stat before;
    ASSERT_EQ(stat(p.c_str(), &before), 0);
    ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
    struct stat after;
    ASSERT_EQ(stat(p.c_str(), &after), 0);
    // A replacement would be a new file owned by the user who saves. The unchanged inode and owner
    // show that the existing file was written.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
}

TEST_F(FileTest, FailedWriteKeepsThePreviousFileAndReportsFailure)
{
    std::string p = path("keep.qmf");
    write_text(p, "previous contents\n");
    // Two thousand mass lines of about 20 bytes or more make some 40,000 bytes, far beyond the
    // limit set below.
    for (int i = 0; i < 2000; i++)
        add_mass(w, i, i, 0, 0, 1, 1);

    // Files may not grow past 4 KiB: the write fails part way.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowers the soft limit alone; the hard limit stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process when the limit is passed. Ignored, it lets the write
    // fail with EFBIG, which is the path under test.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    file_status st = save_file(w, p.c_str());
    // Copied at once, because the calls that follow may change errno.
    int error = errno;
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", p.c_str());
    int via_command = file_command(w, name, F_SAVE);
    // The limit applies to the whole process, the test program's own output included, so it is
    // lifted before any check can print.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(st, FS_WRITE_FAILED);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(via_command, 0);
    // Two failed saves in a row have left the old text whole, and no partly written temporary file
    // remains beside it.
    EXPECT_EQ(read_text(p), "previous contents\n");
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"keep.qmf"});
}

TEST_F(FileTest, FailedWriteInPlaceIsReportedToo)
{
    // /dev/full is not a plain file, so it is written in place, and every
    // write to it fails.
    add_mass(w, 1, 1, 0, 0, 1, 1);
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(save_file(w, "/dev/full"), FS_WRITE_FAILED);
    EXPECT_EQ(errno, ENOSPC);
}

TEST_F(FileTest, SaveIntoAMissingFolderFails)
{
    errno = 0;
    EXPECT_EQ(save_file(w, path("no/such/dir.qmf").c_str()), FS_OPEN_FAILED);
    EXPECT_EQ(errno, ENOENT);
    // A folder with the right name exists but cannot be written as a file. It gives the same
    // status as a missing path.
    ASSERT_EQ(mkdir(path("isdir.qmf").c_str(), 0755), 0);
    EXPECT_EQ(save_file(w, path("isdir.qmf").c_str()), FS_OPEN_FAILED);
}

TEST_F(FileTest, FolderWithoutRoomForATemporaryFileIsWrittenInPlace)
{
    // Permissions mean nothing to root: the check runs as nobody.
    std::string sub = path("locked");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::string p = sub + "/file.qmf";
    write_text(p, "old");
    // As root, the test hands the folder and the file to the user that the child will become. The
    // test folder is opened to 0755 because mkdtemp makes it accessible to its owner alone, and
    // the child has to pass through it.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(sub.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(p.c_str(), 0644), 0);
    // Set last, when the file is already in place: no new file can now be created in the folder,
    // yet the file itself is still writable by its owner.
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    add_mass(w, 1, 1, 0, 0, 1, 1);
    qmtest::single_threaded guard;  // the child is forked with no other thread
    // Runs the save in a forked child, so that giving up root does not affect the tests that
    // follow. The group is changed first, since after setuid the right to do so is gone. Exit code
    // 3 means that the rights could not be dropped, 1 that the save failed.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::_Exit(3);
            std::_Exit(save_file(w, p.c_str()) == FS_OK ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Gives back write permission so that TearDown can delete the folder's content.
    chmod(sub.c_str(), 0755);
    EXPECT_EQ(read_text(p).rfind(kHeader, 0), 0u);
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(sub))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"file.qmf"});
}

}  // namespace

namespace {

TEST_F(FileTest, ForceIndexOnePastTheTableChangesNothing)
{
    std::string text = std::string(kHeader) + "frce 4 1 10 20\nvisc 0.5\n";
    std::string messages;
    ASSERT_EQ(read_from(text, false, &messages), FS_OK);
    // The index is read, and then the next four characters, " 1 1", are taken as a command word;
    // the rest, "0 20", is skipped. The visc line after it is read normally, as the value below
    // shows.
    EXPECT_EQ(messages, "Unknown command:  1 1\n");
    for (int f = 0; f < BF_NUM; f++) {
        EXPECT_EQ(w.params.force_on[f], 0);
        EXPECT_EQ(w.params.cur_grav_val[f], default_params.cur_grav_val[f]);
        EXPECT_EQ(w.params.cur_misc_val[f], default_params.cur_misc_val[f]);
    }
    // What lies beside the tables is as the file says, not overwritten.
    EXPECT_EQ(w.params.cur_visc, 0.5);
    EXPECT_EQ(w.params.cur_stick, default_params.cur_stick);
    EXPECT_EQ(w.params.cur_dt, default_params.cur_dt);
    EXPECT_EQ(w.params.center_id, -1);
}

TEST_F(FileTest, NegativeCentreIsNotTranslatedEvenWhenAMassCarriesIt)
{
    // Springs may name a mass by a negative identifier, but a negative centre means none. So it
    // becomes -1 although the first mass carries -3.
    std::string text = std::string(kHeader) + "cent -3\nmass -3 1 1 0 0 1 1\nmass -1 2 2 0 0 1 1\n";
    w.params.center_id = 1;
    ASSERT_EQ(read_from(text, false), FS_OK);
    EXPECT_EQ(live_masses(w), 2);
    EXPECT_EQ(w.params.center_id, -1);
}

TEST_F(FileTest, UnknownUserNameIsOpenedLiterally)
{
    // The test depends on this user not existing; otherwise the tilde would be expanded to a real
    // home folder.
    ASSERT_EQ(getpwnam("qmnouser"), nullptr);
    ASSERT_EQ(mkdir(path("~qmnouser").c_str(), 0755), 0);
    write_text(path("~qmnouser/a.qmf"), std::string(kHeader) + "mass 1 5 6 0 0 1 1\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The literal name is relative, so it is found only from inside the test folder. The old
    // folder is restored before the results are checked, because the current folder is shared by
    // the whole process.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    char name[FILE_NAME_SIZE] = "~qmnouser/a";
    file_status st = file_command_status(w, name, F_LOAD);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(st, FS_OK);
    EXPECT_STREQ(name, "~qmnouser/a");
    ASSERT_EQ(live_masses(w), 1);
    EXPECT_EQ(w.masses[1].x, 5);
}

TEST_F(FileTest, ReplacedFileKeepsItsSetIdAndStickyBits)
{
    for (mode_t mode : {04755, 02750, 01644, 07700}) {
        SCOPED_TRACE(mode);
        std::string p = path("bits.qmf");
        write_text(p, "old");
        // Set after writing, since a write to a file may clear its set-id bits.
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
        struct stat before;
        ASSERT_EQ(stat(p.c_str(), &before), 0);
        // Some systems drop such bits for a user outside the file's group. The test stops here in
        // that case, so the save is not blamed for it.
        ASSERT_EQ((before.st_mode & 07777), mode) << "the file system will not hold these bits";
        ASSERT_EQ(save_file(w, p.c_str()), FS_OK);
        struct stat after;
        ASSERT_EQ(stat(p.c_str(), &after), 0);
        // A new inode proves that the save went through a replacement, the path where the bits
        // have to be copied. Writing in place would keep them without any effort.
        EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(read_text(p).rfind(kHeader, 0), 0u);
        EXPECT_EQ(dir_entries(), std::vector<std::string>{"bits.qmf"});
    }
}

TEST_F(FileTest, ReasonsNameTheSystemErrorOrTheProblem)
{
    // For failures of the system the reason is the text for the given error number. The other
    // statuses have fixed texts of their own and are passed 0.
    EXPECT_STREQ(file_status_reason(w, FS_OPEN_FAILED, ENOENT), "No such file or directory");
    EXPECT_STREQ(file_status_reason(w, FS_WRITE_FAILED, ENOSPC), "No space left on device");
    EXPECT_STREQ(file_status_reason(w, FS_NOT_REGULAR, 0), "not a regular file");
    EXPECT_STREQ(file_status_reason(w, FS_NOT_DATA_FILE, 0), "not a Quivermesh data file");
    EXPECT_STREQ(file_status_reason(w, FS_NAME_TOO_LONG, 0), "file name too long");
    EXPECT_STREQ(file_status_reason(w, FS_EMPTY_NAME, 0), "empty file name");
}

}  // namespace

// ------------------------------------------------------- outcome messages

// The line shown after a file command names the file as opened (extension
// added) and says what was done or why not; a load's warnings are counted.
TEST_F(FileTest, OutcomeMessagesNameTheFileAndTheReason)
{
    std::string messages;
    // Two unknown words leave two warnings counted in the World. The message function takes the
    // count from there, so the rows below for load and insert show "2 warnings".
    ASSERT_EQ(read_from(std::string(kHeader) + "zzzz 1\nyyyy 2\n", false, &messages), FS_OK);
    ASSERT_EQ(file_warnings(w), 2);
    std::string too_long(FILE_NAME_SIZE, 'n');
    struct {
        const char *name;
        int command;
        file_status st;
        int error;
        const char *want;
    } cases[] = {
        {"a", F_SAVE, FS_OK, 0, "Saved a.qmf"},
        {"b.qmf", F_LOAD, FS_OK, 0, "Loaded b.qmf with 2 warnings (WHERE)"},
        {"c", F_INSERT, FS_OK, 0, "Inserted c.qmf with 2 warnings (WHERE)"},
        {"", F_LOAD, FS_EMPTY_NAME, 0, "Cannot load: empty file name"},
        {"d", F_LOAD, FS_OPEN_FAILED, ENOENT, "Cannot load d.qmf: No such file or directory"},
        {"e", F_INSERT, FS_NOT_DATA_FILE, 0, "Cannot insert e.qmf: not a Quivermesh data file"},
        {"f", F_SAVE, FS_WRITE_FAILED, ENOSPC, "Cannot save f.qmf: No space left on device"},
    };
    for (const auto &c : cases) {
        char line[2 * FILE_NAME_SIZE + 128];
        int n =
            file_outcome_message(w, line, sizeof line, c.name, c.command, c.st, c.error, "WHERE");
        EXPECT_STREQ(line, c.want) << c.name;
        // The return value is the length of the text, without its terminating zero.
        EXPECT_EQ(n, (int)std::strlen(c.want));
    }
    // A name that cannot be extended is shown as given.
    char line[3 * FILE_NAME_SIZE];
    file_outcome_message(w, line, sizeof line, too_long.c_str(), F_SAVE, FS_NAME_TOO_LONG, 0, "");
    EXPECT_EQ(std::string(line),
              "Cannot save " + too_long + ": " + file_status_reason(w, FS_NAME_TOO_LONG, 0));
}
