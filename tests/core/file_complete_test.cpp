// File-name completion without a display: the matches in a folder, what
// they share, and the line that lists them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_complete.h"
#include "scratch_dir.h"
#include "text_file.h"

namespace {

using names = std::vector<std::string>;

// A folder of a few structures, a sub-folder, a link to it, a link in it
// back to the folder, a hidden file;
// the working folder and HOME are both this folder during each test.
class Complete : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        for (const char *f :
             {"chain.qmf", "chair.qmf", "bridge.qmf", ".hidden.qmf", "sub/a.qmf", "sub/b.qmf"}) {
            if (std::string(f).rfind("sub/", 0) == 0)
                mkdir(dir_.file("sub").c_str(), 0755);
            ASSERT_TRUE(qmtest::write_text(dir_.file(f), "#1.0\n"));
        }
        ASSERT_EQ(symlink("sub", dir_.file("link").c_str()), 0);
        // A link inside a sub-folder, named relative to that folder.
        ASSERT_EQ(symlink("..", dir_.file("sub/up").c_str()), 0);
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        const char *home = std::getenv("HOME");
        had_home_ = home != nullptr;
        if (home)
            home_ = home;
        setenv("HOME", dir_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (had_home_)
            setenv("HOME", home_.c_str(), 1);
        else
            unsetenv("HOME");
        ASSERT_EQ(chdir(cwd_), 0);
    }

    qmtest::scratch_dir dir_{"qm-complete-test"};
    char cwd_[4096] = "";
    bool had_home_ = false;
    std::string home_;
};

TEST_F(Complete, TypedStartsGrowToWhatTheirMatchesShare)
{
    const std::string abs = dir_.path();
    struct Row {
        std::string typed, completed;
        names matches;
    } rows[] = {
        {"ch", "chai", {"chain.qmf", "chair.qmf"}},
        {"b", "bridge.qmf", {"bridge.qmf"}},
        {"bridge.qmf", "bridge.qmf", {"bridge.qmf"}},
        {"su", "sub/", {"sub/"}},
        {"li", "link/", {"link/"}},  // a link to a folder is a folder
        {"sub/", "sub/", {"a.qmf", "b.qmf", "up/"}},
        {"sub/u", "sub/up/", {"up/"}},  // a link in a sub-folder: a folder there
        {"link/u", "link/up/", {"up/"}},
        {"sub/up/ch", "sub/up/chai", {"chain.qmf", "chair.qmf"}},
        {"link/b", "link/b.qmf", {"b.qmf"}},
        {"", "", {"bridge.qmf", "chain.qmf", "chair.qmf", "link/", "sub/"}},
        {".h", ".hidden.qmf", {".hidden.qmf"}},  // hidden names only when asked for
        {"zz", "zz", {}},
        {"nosuch/a", "nosuch/a", {}},
        {"chain.qmf/", "chain.qmf/", {}},
        {abs + "/ch", abs + "/chai", {"chain.qmf", "chair.qmf"}},
        {"~/ch", "~/chai", {"chain.qmf", "chair.qmf"}},  // the tilde stays as typed
        {"~/sub/a", "~/sub/a.qmf", {"a.qmf"}},
        {"~/sub/u", "~/sub/up/", {"up/"}},
        {abs + "/sub/u", abs + "/sub/up/", {"up/"}},
        {"~", "~/", {"~/"}},
        {"~nosuchuserqm/a", "~nosuchuserqm/a", {}},
        {"~nosuchuserqm", "~nosuchuserqm", {}},
    };
    for (const Row &r : rows) {
        name_completion c = complete_file_name(r.typed);
        EXPECT_EQ(c.text, r.completed) << "typed '" << r.typed << "'";
        EXPECT_EQ(c.names, r.matches) << "typed '" << r.typed << "'";
    }
}

TEST(CompletionLine, ListsWhatFitsThenHowManyMore)
{
    const names five = {"aaaa", "bbbb", "cccc", "dddd", "eeee"};  // 28 characters in all
    struct Row {
        names list;
        int width;
        std::string line;
    } rows[] = {
        {five, 80, "aaaa  bbbb  cccc  dddd  eeee"},
        {five, 28, "aaaa  bbbb  cccc  dddd  eeee"},  // exactly the width
        {five, 27, "aaaa  bbbb  ... and 3 more"},
        {five, 26, "aaaa  bbbb  ... and 3 more"},
        {five, 25, "aaaa  ... and 4 more"},
        {five, 20, "aaaa  ... and 4 more"},
        {five, 19, "... and 5 more"},
        {five, 3, "... and 5 more"},  // not even that fits: the strip cuts it
        {{"aaaa", "bbbb", "a-much-longer-name.qmf"}, 26, "aaaa  bbbb  ... and 1 more"},
        {{"only"}, 4, "only"},
        {{}, 80, ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(completion_line(r.list, r.width), r.line) << "width " << r.width;
}

}  // namespace
