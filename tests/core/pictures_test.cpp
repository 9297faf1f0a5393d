// The pictures committed under docs/examples are what scripts/make-pictures
// makes: the same decoded frames, delays and loop, whatever bytes the
// library versions encode them in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decoded_picture.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif

namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so the names are sorted; without that, two folders holding the
// same files could still compare as different lists.
std::vector<std::string> pictures_in(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommittedPictures, AreWhatTheScriptMakes)
{
    if (std::string(QM_SIM).empty())
        GTEST_SKIP() << "quivermesh-sim is not built";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/qm-pictures-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path made = tmpl;
    const fs::path committed = fs::path(QM_SOURCE_DIR) / "docs" / "examples";
    // std::system hands the line to a shell; the quotes keep a path with spaces in it one
    // argument.
    std::string cmd = std::string("'") + QM_SOURCE_DIR + "/scripts/make-pictures' --sim '" +
                      QM_SIM + "' '" + made.string() + "'";
    int st = std::system(cmd.c_str());
    // The result is a wait status, not an exit code, hence the macros.
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd;

    std::vector<std::string> names = pictures_in(made);
    // A file missing on either side shows here; the loop then goes on, and fails on the name that
    // cannot be read.
    EXPECT_EQ(names, pictures_in(committed));
    size_t gifs = 0;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::string why;
        if (fs::path(name).extension() == ".gif") {
            gifs++;
            qmtest::decoded_gif want, got;
            ASSERT_TRUE(qmtest::read_gif((made / name).string(), &want, &why)) << why;
            ASSERT_TRUE(qmtest::read_gif((committed / name).string(), &got, &why)) << why;
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.loops, want.loops);
            EXPECT_EQ(got.delays, want.delays);
            // This has to stop the test: the loop below indexes both lists by the length of one.
            ASSERT_EQ(got.frames.size(), want.frames.size());
            for (size_t i = 0; i < got.frames.size(); i++)
                EXPECT_TRUE(got.frames[i].px == want.frames[i].px) << "frame " << i << " differs";
            // Small enough for a web page.
            EXPECT_LE(fs::file_size(committed / name), 300u * 1024u);
        } else {
            qmtest::decoded_image want, got;
            ASSERT_TRUE(qmtest::read_png((made / name).string(), &want, &why)) << why;
            ASSERT_TRUE(qmtest::read_png((committed / name).string(), &got, &why)) << why;
            EXPECT_EQ(got.width, want.width);
            // Compared inside EXPECT_TRUE, so a mismatch prints one short sentence and not the
            // pixel data.
            EXPECT_TRUE(got.px == want.px) << "the pixels differ";
        }
    }
    // Both folders could lose the same picture and still agree, so the number is fixed here;
    // adding or dropping a GIF means changing it.
    EXPECT_EQ(gifs, 11u);
    fs::remove_all(made);
}

}  // namespace
