// Keeping a structure in a data file: Save, Reset, Load and Insert through
// the panel and the file-name line.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

using namespace e2e;

namespace {

class Files : public SessionTest {};

struct Spot {
    int x, y;  // window position of a mass
};
const Spot spots[] = {{100, 100}, {200, 150}, {300, 100}};

// Ink in the 3x3 square around each mass: 9 for a solid disc, about half
// for the half-tone of a selected one, 0 for none.
std::vector<int> ink_at_spots(Driver &d)
{
    d.barrier();
    Image img = d.grab(d.drawing());
    std::vector<int> v;
    for (const Spot &p : spots)
        v.push_back(d.ink_near(img, p.x, p.y, 1));
    return v;
}

void expect_structure(const qmf_file &f, int copies, int h)
{
    ASSERT_TRUE(f.ok) << "no #1.0 header";
    ASSERT_EQ(f.masses.size(), 3u * copies);
    ASSERT_EQ(f.springs.size(), 2u * copies);
    for (size_t i = 0; i < f.masses.size(); i++) {
        const Spot &p = spots[i % 3];
        EXPECT_EQ(f.masses[i].x, p.x);
        EXPECT_EQ(f.masses[i].y, h - p.y);
        EXPECT_EQ(f.masses[i].vx, 0.0);
        EXPECT_EQ(f.masses[i].m, 1.0);
    }
    // Each copy's springs join its own first and second, second and third
    // masses.
    for (int c = 0; c < copies; c++) {
        int a = f.masses[3 * c].id, b = f.masses[3 * c + 1].id, e = f.masses[3 * c + 2].id;
        const qmf_spring &s1 = f.springs[2 * c], &s2 = f.springs[2 * c + 1];
        EXPECT_EQ(s1.m1, a);
        EXPECT_EQ(s1.m2, b);
        EXPECT_EQ(s2.m1, b);
        EXPECT_EQ(s2.m2, e);
        EXPECT_NEAR(s1.restlen, 111.8, 0.05);  // sqrt(100^2 + 50^2)
    }
}

TEST_F(Files, SaveResetLoadInsert)
{
    s.panel_click(panel::mass);
    for (const Spot &p : spots)
        d.click(dw, p.x, p.y);
    s.panel_click(panel::spring);
    d.drag(dw, spots[0].x, spots[0].y, spots[1].x, spots[1].y, 1);
    d.drag(dw, spots[1].x, spots[1].y, spots[2].x, spots[2].y, 1);
    for (int ink : ink_at_spots(d))
        EXPECT_EQ(ink, 9);

    // Save File: the line shows the prompt and the data folder; a name
    // typed after it and Return save there, and the line closes.
    s.panel_click(panel::save_file);
    EXPECT_GT(d.grab(d.text()).count(d.black(), 0, 0, 200, 12), 0) << "no file-name line";
    d.move(dw, 400, 300);
    d.type("tri");
    d.key(XK_Return);
    ASSERT_TRUE(d.barrier());
    // The line closes (no cursor block) and the strip confirms the save.
    {
        Image strip = d.grab(d.text());
        EXPECT_EQ(strip.count(d.green(), 0, 0, d.draw_width() - 3, 12), 0)
            << "the file-name line stayed open";
        EXPECT_GT(strip.count(d.black(), 0, 0, d.draw_width() - 3, 12), 0)
            << "no message after the save";
    }
    ASSERT_TRUE(s.scratch.exists("tri.qmf"));
    std::string saved = s.scratch.read("tri.qmf");
    EXPECT_EQ(saved.compare(0, 4, "#1.0"), 0);
    expect_structure(parse_qmf(saved), 1, h);

    // Reset empties the drawing area.
    s.panel_click(panel::reset);
    {
        Image img = d.grab(dw);
        EXPECT_EQ(img.count(d.black(), 0, 0, d.draw_width() - 3, h - 1), 0);
    }

    // A load of a file that is not there changes nothing.
    s.file_command(panel::load_file, s.scratch.file("nosuch"));
    for (int ink : ink_at_spots(d))
        EXPECT_EQ(ink, 0);

    // Load File brings the structure back, unselected.
    s.file_command(panel::load_file, s.scratch.file("tri"));
    for (int ink : ink_at_spots(d))
        EXPECT_EQ(ink, 9);

    // Insert File adds a second copy in place; with nothing selected before,
    // the copy is selected and covers the original with its half-tone.
    s.file_command(panel::insert_file, s.scratch.file("tri"));
    for (int ink : ink_at_spots(d)) {
        EXPECT_GT(ink, 0);
        EXPECT_LT(ink, 9);
    }
    s.file_command(panel::save_file, s.scratch.file("both"));
    expect_structure(parse_qmf(s.scratch.read("both.qmf")), 2, h);

    // The selected copy is the one that Delete removes.
    d.move(dw, 400, 300);
    d.key(XK_Delete);
    for (int ink : ink_at_spots(d))
        EXPECT_EQ(ink, 9);
    s.file_command(panel::save_file, s.scratch.file("after"));
    expect_structure(parse_qmf(s.scratch.read("after.qmf")), 1, h);

    EXPECT_TRUE(s.quits_cleanly());
}

// A save into a pipe whose reader leaves after its first bytes fails with
// the reason in the strip, and the program and its work go on.
TEST_F(Files, SaveIntoAPipeWhoseReaderLeavesFailsAndTheProgramGoesOn)
{
    // A structure whose file (150 KB) is much bigger than a pipe holds
    // (64 KB), so that most of it comes after the reader has left.
    std::string big = "#1.0 *** Quivermesh data file\n";
    for (int i = 0; i < 6000; i++)
        big += "mass " + std::to_string(i + 1) + " " + std::to_string(20 + i % 40 * 10) + " " +
               std::to_string(20 + i / 40 * 3) + " 0 0 1 1\n";
    ASSERT_TRUE(qmtest::write_text(s.scratch.file("big.qmf"), big));
    s.file_command(panel::load_file, "big");
    const std::string fifo = s.scratch.file("fifo.qmf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    pid_t reader = fork();
    if (reader == 0) {
        alarm(60);
        int fd = open(fifo.c_str(), O_RDONLY);
        char buf[100];
        _exit(fd >= 0 && read(fd, buf, sizeof buf) > 0 ? 0 : 1);
    }
    ASSERT_GT(reader, 0);
    // Our own end lets the reader's open return and keeps its read waiting
    // for the program's first bytes.
    int keep = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(keep, 0);
    s.file_command(panel::save_file, "fifo");
    close(keep);
    int st;
    ASSERT_EQ(waitpid(reader, &st, 0), reader);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the reader got nothing";

    ASSERT_TRUE(s.prog->running()) << "ended by SIGPIPE";
    EXPECT_TRUE(d.strip_starts_with("Cannot save fifo.qmf: Broken pipe"));
    // The structure is all there for the next save.
    s.file_command(panel::save_file, "after");
    EXPECT_EQ(parse_qmf(s.scratch.read("after.qmf")).masses.size(), 6000u);
    EXPECT_TRUE(s.quits_cleanly());
}

// A file whose structure needs more memory than the program may have (8 MB
// of the bare word "mass": 1.6 M masses, some 150 times the file's size)
// fails to load as any other file does: the strip says why, and the
// structure, the undo steps and the recovery file written at the end are
// those from before.  The program is held to its present size plus 256 MB.
TEST_F(Files, LoadThatCannotGetItsMemoryFailsAndTheProgramGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime needs more address space than the limit leaves";
#endif
    std::string pair =
        "#1.0 *** Quivermesh data file\nmass 1 100 100 0 0 1 1\n"
        "mass 2 200 150 0 0 1 1\nspng 1 1 2 1 1 50\n";
    ASSERT_TRUE(qmtest::write_text(s.scratch.file("pair.qmf"), pair));
    std::string words = "#1.0 *** Quivermesh data file\n";
    for (int i = 0; i < 1600000; i++)
        words += "mass\n";
    ASSERT_TRUE(qmtest::write_text(s.scratch.file("words.qmf"), words));
    s.file_command(panel::load_file, "pair");
    ASSERT_TRUE(d.strip_starts_with("Loaded pair.qmf"));
    s.file_command(panel::save_file, "before");
    const std::string before = s.scratch.read("before.qmf");
    ASSERT_EQ(parse_qmf(before).masses.size(), 2u);

    long vm_kb = 0;
    {
        std::ifstream status("/proc/" + std::to_string(s.prog->pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                vm_kb = std::atol(line.c_str() + 7);
    }
    ASSERT_GT(vm_kb, 0);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = (rlim_t)vm_kb * 1024 + ((rlim_t)256 << 20);
    ASSERT_EQ(prlimit(s.prog->pid(), RLIMIT_AS, &lim, nullptr), 0) << std::strerror(errno);

    for (Point button : {panel::load_file, panel::insert_file}) {
        bool insert = button.y == panel::insert_file.y;
        s.file_command(button, "words");
        ASSERT_TRUE(d.barrier());
        ASSERT_TRUE(s.prog->running()) << s.prog->stderr_text();
        EXPECT_TRUE(d.strip_starts_with(std::string(insert ? "Cannot insert" : "Cannot load") +
                                        " words.qmf: not enough memory for 1600000 masses"));
        s.file_command(panel::save_file, insert ? "after-insert" : "after-load");
        EXPECT_EQ(s.scratch.read(insert ? "after-insert.qmf" : "after-load.qmf"), before);
    }
    // The newest undo step is still the one before the pair was loaded.
    d.move(dw, 500, 400);
    d.key(XK_z, true);
    ASSERT_TRUE(d.barrier());
    s.file_command(panel::save_file, "undone");
    EXPECT_EQ(parse_qmf(s.scratch.read("undone.qmf")).masses.size(), 0u);
    d.key(XK_y, true);
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(s.quits_cleanly());
    // The recovery file holds the structure as it was.
    EXPECT_EQ(parse_qmf(s.scratch.read("state/quivermesh/recovery.qmf")).masses.size(), 2u);
}

// Save File names a file that this run did not just save there: Return
// asks first, Escape keeps the file and closes the line, a second Return
// replaces it; saving again to the name just saved does not ask.
TEST_F(Files, SaveAsksBeforeReplacingAFileItDidNotJustSave)
{
    const std::string theirs = make_qmf({{1, 50, 50}}, {});
    s.scratch.write("theirs.qmf", theirs);
    s.panel_click(panel::mass);
    d.click(dw, 100, 100);
    d.click(dw, 150, 100);
    auto masses_in = [&](const char *file) {
        return parse_qmf(s.scratch.read(file)).masses.size();
    };
    const std::string question = "theirs.qmf exists: Return replaces it, Escape keeps it";

    s.file_command(panel::save_file, "theirs");
    EXPECT_EQ(s.scratch.read("theirs.qmf"), theirs) << "replaced at the first Return";
    EXPECT_TRUE(d.strip_starts_with(question));
    d.key(XK_Escape);
    ASSERT_TRUE(d.barrier());
    EXPECT_EQ(s.scratch.read("theirs.qmf"), theirs) << "Escape replaced it";
    EXPECT_TRUE(d.strip_starts_with("Not saved: theirs.qmf is kept as it was"));
    // The line is closed: Return is no file command now.
    d.key(XK_Return);
    ASSERT_TRUE(d.barrier());
    EXPECT_EQ(s.scratch.read("theirs.qmf"), theirs);

    s.file_command(panel::save_file, "theirs");
    EXPECT_EQ(s.scratch.read("theirs.qmf"), theirs);
    EXPECT_TRUE(d.strip_starts_with(question));
    d.key(XK_Return);
    ASSERT_TRUE(d.barrier());
    EXPECT_EQ(masses_in("theirs.qmf"), 2u) << "the second Return did not save";
    EXPECT_TRUE(d.strip_starts_with("Saved theirs.qmf"));

    // Saved by this run, the file is replaced at one Return.
    d.click(dw, 200, 100);
    s.file_command(panel::save_file, "theirs");
    EXPECT_EQ(masses_in("theirs.qmf"), 3u) << "asked again about the file just saved";
    // So is a new name.
    s.file_command(panel::save_file, "fresh");
    EXPECT_EQ(masses_in("fresh.qmf"), 3u);

    EXPECT_TRUE(s.quits_cleanly());
}

// Tab completes the name on the line as a shell does: what the matching
// names share, a folder with its "/", "~" as the home folder; a second Tab
// on several names lists them in the strip, as many as fit and then how
// many more, until the next key.
TEST_F(Files, TabCompletesTheNameAsAShellDoes)
{
    s.scratch.write("chain.qmf", make_qmf({{1, 100, 100}}, {}));
    s.scratch.write("chair.qmf", make_qmf({{1, 200, 100}}, {}));
    ASSERT_EQ(mkdir(s.scratch.file("sub").c_str(), 0755), 0);
    s.scratch.write("sub/deep.qmf", make_qmf({{1, 300, 100}}, {}));
    s.scratch.write("home/kept.qmf", make_qmf({{1, 400, 100}}, {}));
    for (int i = 0; i < 40; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "many-%02d.qmf", i);
        s.scratch.write(name, make_qmf({}, {}));
    }
    // The line starts with the session's QUIVERMESHDIR, this folder.
    const std::string line = "Load file: " + s.scratch.path() + "/";
    auto key = [&](KeySym k, bool control = false) {
        d.key(k, control);
        ASSERT_TRUE(d.barrier());
    };

    s.panel_click(panel::load_file);
    d.move(dw, 400, 300);
    d.type("ch");
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with(line + "chai"));
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with("chain.qmf  chair.qmf"));
    // The next key takes the list away and edits the name.
    d.type("n");
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(d.strip_starts_with(line + "chain"));
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with(line + "chain.qmf"));
    key(XK_Return);
    EXPECT_TRUE(d.strip_starts_with("Loaded " + s.scratch.path() + "/chain.qmf"));
    EXPECT_EQ(d.ink_near(d.grab(dw), 100, h - 100, 1), 9) << "chain.qmf was not loaded";

    // A folder gets its "/", and Tab goes on inside it.
    s.panel_click(panel::load_file);
    key(XK_u, true);
    d.type("su");
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with("Load file: sub/"));
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with("Load file: sub/deep.qmf"));

    // "~" is the home folder, and stays as typed.
    key(XK_u, true);
    d.type("~/k");
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with("Load file: ~/kept.qmf"));

    // Forty names share "many-": the first Tab adds nothing, the second
    // lists what fits in the strip's 106 characters.
    ASSERT_EQ(d.draw_width(), 642);
    key(XK_u, true);
    d.type("many-");
    key(XK_Tab);
    EXPECT_TRUE(d.strip_starts_with("Load file: many-"));
    key(XK_Tab);
    EXPECT_TRUE(
        d.strip_starts_with("many-00.qmf  many-01.qmf  many-02.qmf  many-03.qmf  "
                            "many-04.qmf  many-05.qmf  many-06.qmf  ... and 33 more"));
    key(XK_Escape);

    EXPECT_TRUE(s.quits_cleanly());
}

#ifdef QM_FAULT_SHIM
// A save over a file with a second name is a rewrite in place over a
// backup; when both the rewrite and the roll-back fail (the fault shim fails
// every pwrite after the backup's and the first of the rewrite), the backup
// stays as NAME.bak, and the strip and standard error say so.
TEST(FilesFault, FailedRollBackSaysWhereTheOldContentsAre)
{
    Session s;
    const std::string old = "old bytes that must stay\n";
    s.scratch.write("t.qmf", old);
    ASSERT_EQ(link(s.scratch.file("t.qmf").c_str(), s.scratch.file("u.qmf").c_str()), 0);
    std::string big = "#1.0 *** Quivermesh data file\n";
    for (int i = 0; i < 6000; i++)
        big += "mass " + std::to_string(i + 1) + " " + std::to_string(20 + i % 40 * 10) + " " +
               std::to_string(20 + i / 40 * 3) + " 0 0 1 1\n";
    s.scratch.write("big.qmf", big);
    // Only the program is started with the shim.
    setenv("LD_PRELOAD", QM_FAULT_SHIM, 1);
    setenv("QM_FAULT", "pwrite=5@2", 1);
    std::string started = s.start();
    unsetenv("LD_PRELOAD");
    unsetenv("QM_FAULT");
    ASSERT_EQ(started, "");
    Driver &d = s.drv;
    s.file_command(panel::load_file, "big");
    s.file_command(panel::save_file, "t");
    ASSERT_TRUE(d.strip_starts_with("t.qmf exists: Return replaces it, Escape keeps it"));
    d.key(XK_Return);
    ASSERT_TRUE(d.barrier());

    const std::string said =
        "Cannot save t.qmf: Input/output error; t.qmf is damaged, its old contents are in "
        "t.qmf.bak";
    EXPECT_TRUE(d.strip_starts_with(said));
    EXPECT_EQ(s.scratch.read("t.qmf.bak"), old);
    EXPECT_NE(s.scratch.read("t.qmf"), old) << "the fault did not damage the file";
    EXPECT_NE(s.prog->stderr_text().find("quivermesh: " + said + "\n"), std::string::npos)
        << s.prog->stderr_text();
    EXPECT_TRUE(s.quits_cleanly());
}
#endif

// A name starting with "~/" is kept in the home folder, which each session
// has to itself.
TEST_F(Files, TildeNamesTheHomeFolder)
{
    s.panel_click(panel::mass);
    d.click(dw, 100, 100);
    s.file_command(panel::save_file, "~/kept");
    qmf_file f = parse_qmf(s.scratch.read("home/kept.qmf"));
    ASSERT_TRUE(f.ok) << "nothing saved in the session's home folder";
    ASSERT_EQ(f.masses.size(), 1u);
    EXPECT_EQ(f.masses[0].x, 100);
    EXPECT_EQ(f.masses[0].y, h - 100);
    EXPECT_FALSE(s.scratch.exists("kept.qmf"));

    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
