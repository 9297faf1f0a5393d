// The examples: each loads without a message, fits the drawing area, sets
// its own parameters, keeps its title through a save and runs for thousands
// of steps without losing a mass.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "core/file.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "scratch_dir.h"
#include "stderr_capture.h"
#include "text_file.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif

namespace {

using qmtest::live_masses;
using qmtest::read_text;

namespace fs = std::filesystem;

const int kRunSteps = 3000;

// Only regular ".qmf" names are taken, as full paths. The folder is read anew at each call, and a
// directory iterator that cannot open it throws.
std::vector<std::string> example_files()
{
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(std::string(QM_SOURCE_DIR) + "/examples"))
        if (e.path().extension() == ".qmf")
            files.push_back(e.path().string());
    // directory_iterator promises no order, so the sort gives a repeatable run and a list that can
    // be compared with the generator's sorted names.
    std::sort(files.begin(), files.end());
    return files;
}

// Loads a file into the store of w with standard error collected.
file_status load_quietly(World &w, const std::string &path, std::string *messages)
{
    // The capture lives until the return, so its text has to be fetched before that. The string
    // passed in is overwritten at each call, even when the load fails.
    qmtest::stderr_capture cap;
    file_status st = load_file(w, path.c_str(), false);
    *messages = cap.text();
    return st;
}

class ExamplesTest : public ::testing::Test {
protected:
    // Fresh for each test, but shared by every file a test loops over.
    World w;
};

// The other tests loop over this list and would pass without checking anything if it were empty.
TEST_F(ExamplesTest, ThereAreAtLeastEight) { EXPECT_GE(example_files().size(), 8u); }

TEST_F(ExamplesTest, EachLoadsCleanAndFitsTheDrawingArea)
{
    for (const std::string &file : example_files()) {
        SCOPED_TRACE(file);
        // Puts the parameters back to the defaults, so that what the previous file set cannot be
        // taken for this one's.
        w.params = default_params;
        std::string messages;
        ASSERT_EQ(load_quietly(w, file, &messages), FS_OK);
        EXPECT_EQ(messages, "");
        EXPECT_GE(live_masses(w), 2);
        // num_mass bounds the slots, not the live masses, so dead ones are skipped.
        for (int i = 0; i < w.num_mass; i++) {
            if (!(w.masses[i].status & S_ALIVE))
                continue;
            // The whole disc must be inside, not just its centre: with radius 5 in a width of 642,
            // x may run from 5 to 637.
            EXPECT_GE(w.masses[i].x, w.masses[i].radius);
            EXPECT_LE(w.masses[i].x, w.draw_wid - w.masses[i].radius);
            EXPECT_GE(w.masses[i].y, w.masses[i].radius);
            EXPECT_LE(w.masses[i].y, w.draw_ht - w.masses[i].radius);
            EXPECT_GT(w.masses[i].mass_val, 0);
        }
        // Slot 0 is left out. The test is for equality, not for a bit, so a spring with any
        // further status flag fails too.
        for (int s = 1; s < w.num_spring; s++)
            EXPECT_EQ(w.springs[s].status, S_ALIVE) << "spring " << s;
        // Every example sets its parameters, a force among them.
        std::string text = read_text(file);
        // The leading newline and the trailing space match a whole word at the start of a line,
        // not part of a title or of a longer word.
        for (const char *word :
             {"\ncmas ", "\nelas ", "\nkspr ", "\nkdmp ", "\nvisc ", "\nstep ", "\nwall "})
            EXPECT_NE(text.find(word), std::string::npos) << word;
        bool some_force = false;
        for (int f = 0; f < BF_NUM; f++)
            some_force = some_force || w.params.force_on[f] != 0;
        EXPECT_TRUE(some_force);
    }
}

// Saved again as it was loaded, an example keeps its first line, the title
// after the fixed text included.
TEST_F(ExamplesTest, EachKeepsItsTitleThroughASave)
{
    qmtest::scratch_dir scratch("qm-examples-title");
    ASSERT_NE(scratch.path(), "");
    for (const std::string &file : example_files()) {
        SCOPED_TRACE(file);
        w.params = default_params;
        std::string messages;
        ASSERT_EQ(load_quietly(w, file, &messages), FS_OK);
        std::string text = read_text(file);
        // The newline is kept in the piece compared. Without one, npos + 1 wraps to 0 and the
        // piece is empty, which the prefix check then rejects.
        std::string first = text.substr(0, text.find('\n') + 1);
        EXPECT_EQ(first.rfind("#1.0 *** Quivermesh data file: ", 0), 0u);
        std::string out = scratch.file("saved.qmf");
        ASSERT_EQ(save_file(w, out.c_str()), FS_OK);
        std::string saved = read_text(out);
        EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), first);
    }
}

TEST_F(ExamplesTest, EachRunsThousandsOfStepsInTheSimulatorWithoutLosingAMass)
{
    if (std::string(QM_SIM).empty())
        GTEST_SKIP() << "quivermesh-sim is not built";
    qmtest::scratch_dir scratch("qm-examples-test");
    // With an empty path the names built below would land in the root folder.
    ASSERT_NE(scratch.path(), "");
    const std::string &dir = scratch.path();
    for (const std::string &file : example_files()) {
        SCOPED_TRACE(file);
        w.params = default_params;
        std::string messages;
        ASSERT_EQ(load_quietly(w, file, &messages), FS_OK);
        // Counted now because loading the result further down reuses the same store.
        int before = live_masses(w);

        std::string out = dir + "/out.qmf", err = dir + "/err";
        std::string cmd = "'" + std::string(QM_SIM) + "' --steps " + std::to_string(kRunSteps) +
                          " --out '" + out + "' '" + file + "' 2>'" + err + "'";
        // system() gives a wait status, and WEXITSTATUS means something only once WIFEXITED holds.
        int st = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        EXPECT_EQ(read_text(err), "");

        w.params = default_params;
        ASSERT_EQ(load_quietly(w, out, &messages), FS_OK);
        EXPECT_EQ(messages, "");
        EXPECT_EQ(live_masses(w), before);
        for (int i = 0; i < w.num_mass; i++) {
            if (!(w.masses[i].status & S_ALIVE))
                continue;
            // After the run only the centre is held to the area, a looser bound than the one on a
            // freshly loaded example.
            EXPECT_TRUE(std::isfinite(w.masses[i].x) && std::isfinite(w.masses[i].y));
            // The walls keep every mass inside.
            EXPECT_GE(w.masses[i].x, 0);
            EXPECT_LE(w.masses[i].x, w.draw_wid);
            EXPECT_GE(w.masses[i].y, 0);
            EXPECT_LE(w.masses[i].y, w.draw_ht);
        }
    }
}

TEST_F(ExamplesTest, FilesAreWhatTheGeneratorWrites)
{
    std::string script = std::string(QM_SOURCE_DIR) + "/scripts/make-examples";
    // The shell returns non-zero when it finds no interpreter, so the test is skipped instead of
    // failing.
    if (std::system("python3 -c '' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3";
    qmtest::scratch_dir scratch("qm-examples-gen");
    ASSERT_NE(scratch.path(), "");
    const std::string &dir = scratch.path();
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + dir + "'").c_str()), 0);
    std::vector<std::string> names;
    // No filter on the extension here, so a stray file from the generator shows up as a
    // difference.
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> ours;
    for (const std::string &f : example_files())
        ours.push_back(fs::path(f).filename().string());
    // An example the generator does not write is caught only here, since the loop below walks the
    // generated names.
    EXPECT_EQ(names, ours);
    for (const std::string &n : names)
        EXPECT_EQ(read_text(dir + "/" + n),
                  read_text(std::string(QM_SOURCE_DIR) + "/examples/" + n))
            << n;
}

}  // namespace
