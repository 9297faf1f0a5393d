// The command line of the X program: the option table, reverse video, the
// thickness check, the usage text and the data directory.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/file.h"

namespace {

// Runs parse_options on the words after a program name.
struct parsed {
    parse_result result;
    settings s;
};

parsed parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "quivermesh");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    parsed p;
    p.result = parse_options(static_cast<int>(words.size()), argv.data(), p.s);
    // The settings point into the words: copy what the tests look at.
    static std::deque<std::string> keep;
    auto own = [](const char *&field) {
        if (field) {
            keep.emplace_back(field);
            field = keep.back().c_str();
        }
    };
    own(p.s.display_name);
    own(p.s.geometry);
    own(p.s.fg);
    own(p.s.bg);
    own(p.s.hl);
    return p;
}

std::string str(const char *s)
{
    return s ? std::string(s) : std::string("(none)");
}

TEST(Options, NoArgumentsGiveTheDefaults)
{
    parsed p = parse({});
    ASSERT_EQ(p.result, PARSE_OK);
    EXPECT_EQ(p.s.display_name, nullptr);
    EXPECT_EQ(p.s.geometry, nullptr);
    EXPECT_EQ(str(p.s.fg), "white");
    EXPECT_EQ(str(p.s.bg), "black");
    EXPECT_EQ(p.s.hl, nullptr);
    EXPECT_FALSE(p.s.reverse);
    EXPECT_EQ(p.s.spthick, 0);
    EXPECT_TRUE(p.s.bboxing);
}

TEST(Options, EachOptionSetsItsSetting)
{
    const struct {
        std::vector<std::string> words;
        const char *display, *geometry, *fg, *bg, *hl;
        int spthick;
        bool bboxing;
    } cases[] = {
        {{"-display", "host:1"}, "host:1", nullptr, "white", "black", nullptr, 0, true},
        {{"-d", "host:2"}, "host:2", nullptr, "white", "black", nullptr, 0, true},
        {{"-geometry", "800x600+10+20"}, nullptr, "800x600+10+20", "white", "black", nullptr, 0, true},
        {{"-fg", "red"}, nullptr, nullptr, "red", "black", nullptr, 0, true},
        {{"-bg", "blue"}, nullptr, nullptr, "white", "blue", nullptr, 0, true},
        {{"-hl", "green"}, nullptr, nullptr, "white", "black", "green", 0, true},
        {{"-st", "3"}, nullptr, nullptr, "white", "black", nullptr, 3, true},
        {{"-st", "abc"}, nullptr, nullptr, "white", "black", nullptr, 0, true},
        {{"-st", " 12px"}, nullptr, nullptr, "white", "black", nullptr, 12, true},
        {{"-st", "+4"}, nullptr, nullptr, "white", "black", nullptr, 4, true},
        {{"-nbb"}, nullptr, nullptr, "white", "black", nullptr, 0, false},
        // A later occurrence wins.
        {{"-d", "a:0", "-display", "b:0", "-fg", "x", "-fg", "y"}, "b:0", nullptr, "y", "black", nullptr, 0, true},
        // A value is the next word, whatever it is.
        {{"-fg", "-rv"}, nullptr, nullptr, "-rv", "black", nullptr, 0, true},
        {{"-d", "-nbb", "-st", "-d"}, "-nbb", nullptr, "white", "black", nullptr, 0, true},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const std::string &w : c.words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        parsed p = parse(c.words);
        ASSERT_EQ(p.result, PARSE_OK);
        EXPECT_EQ(str(p.s.display_name), str(c.display));
        EXPECT_EQ(str(p.s.geometry), str(c.geometry));
        EXPECT_EQ(str(p.s.fg), str(c.fg));
        EXPECT_EQ(str(p.s.bg), str(c.bg));
        EXPECT_EQ(str(p.s.hl), str(c.hl));
        EXPECT_EQ(p.s.spthick, c.spthick);
        EXPECT_EQ(p.s.bboxing, c.bboxing);
    }
}

TEST(Options, ReverseVideoExchangesTheColoursAfterAllOptions)
{
    const struct {
        std::vector<std::string> words;
        const char *fg, *bg;
    } cases[] = {
        {{"-rv"}, "black", "white"},
        {{"-rv", "-fg", "red"}, "black", "red"},
        {{"-fg", "red", "-rv"}, "black", "red"},
        {{"-bg", "navy", "-rv", "-fg", "gold"}, "navy", "gold"},
        {{"-rv", "-rv"}, "black", "white"},
    };
    for (const auto &c : cases) {
        parsed p = parse(c.words);
        ASSERT_EQ(p.result, PARSE_OK);
        EXPECT_TRUE(p.s.reverse);
        EXPECT_EQ(str(p.s.fg), c.fg);
        EXPECT_EQ(str(p.s.bg), c.bg);
    }
}

TEST(Options, AnythingElseIsAUsageError)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-dis", "x"}, {"-displayx", "x"}, {"--display", "x"}, {"file.qmf"}, {"-"}, {""},
        {"-fg"},       {"-st"},            {"-rv", "-d"},      {"-RV"},      {"-nbbx"},
        {"-fg", "red", "extra"},
    };
    for (const auto &words : cases) {
        SCOPED_TRACE(words.back());
        EXPECT_EQ(parse(words).result, PARSE_USAGE);
    }
}

// -threads takes a whole count from 0 (the default) to 16; anything else is
// a usage error.
TEST(Options, ThreadsTakesACountFrom0To16)
{
    EXPECT_EQ(parse({}).s.threads, 0);
    const struct {
        const char *value;
        int threads;
    } good[] = {{"0", 0}, {"1", 1}, {"8", 8}, {"16", 16}};
    for (const auto &c : good) {
        parsed p = parse({"-threads", c.value});
        ASSERT_EQ(p.result, PARSE_OK) << c.value;
        EXPECT_EQ(p.s.threads, c.threads) << c.value;
    }
    for (const char *bad : {"17", "-1", "two", "4x", "", "99999999999999999999"}) {
        EXPECT_EQ(parse({"-threads", bad}).result, PARSE_USAGE) << bad;
    }
    EXPECT_EQ(parse({"-threads"}).result, PARSE_USAGE);
}

TEST(Options, NegativeThicknessIsRefusedAtOnce)
{
    EXPECT_EQ(parse({"-st", "-1"}).result, PARSE_BAD_THICKNESS);
    // At once: what follows is not looked at.
    EXPECT_EQ(parse({"-st", "-5", "-bogus"}).result, PARSE_BAD_THICKNESS);
    EXPECT_EQ(parse({"-bogus", "-st", "-5"}).result, PARSE_USAGE);
    // Out of the range of an int: saturated, not undefined.
    EXPECT_EQ(parse({"-st", "-99999999999999999999"}).result, PARSE_BAD_THICKNESS);
    EXPECT_EQ(parse({"-st", "99999999999999999999"}).s.spthick, 2147483647);
}

TEST(Options, MessagesAreTheDocumentedText)
{
    EXPECT_STREQ(usage_text,
                 "Usage: quivermesh [-d|display displayname] [-geometry geom] [-rv]\n"
                 "                  [-bg color] [-fg color] [-hl color] [-st int] [-nbb]\n"
                 "                  [-threads n]\n");
    const char *second = std::strchr(usage_text, '\n') + 1;
    EXPECT_EQ(std::strspn(second, " "), std::strlen("Usage: quivermesh "));
    EXPECT_STREQ(thickness_message, "String thickness value must be non-negative\n");
}

TEST(OptionsDeathTest, UsagePrintsTheTextAndExitsWith255)
{
    EXPECT_EXIT(usage(), ::testing::ExitedWithCode(255), ::testing::StrEq(usage_text));
}

class DataDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *v = std::getenv("QUIVERMESHDIR");
        had_ = v != nullptr;
        if (v)
            saved_ = v;
    }
    void TearDown() override
    {
        if (had_)
            setenv("QUIVERMESHDIR", saved_.c_str(), 1);
        else
            unsetenv("QUIVERMESHDIR");
    }
    static std::string get()
    {
        char buf[FILE_NAME_SIZE];
        std::memset(buf, 'x', sizeof buf);
        data_directory(buf);
        EXPECT_NE(std::memchr(buf, '\0', sizeof buf), nullptr);
        return buf;
    }
    bool had_ = false;
    std::string saved_;
};

TEST_F(DataDirectory, ComesFromTheEnvironmentExactly)
{
    for (const char *v : {"/tmp", "/tmp/", "relative/dir", "", "~/x"}) {
        setenv("QUIVERMESHDIR", v, 1);
        EXPECT_EQ(get(), v);
    }
}

TEST_F(DataDirectory, DefaultsToTheBuiltInFolder)
{
    unsetenv("QUIVERMESHDIR");
    EXPECT_EQ(get(), default_data_directory);
    EXPECT_GT(std::strlen(default_data_directory), 0u);
    EXPECT_EQ(default_data_directory[std::strlen(default_data_directory) - 1], '/');
}

TEST_F(DataDirectory, ValueTooLongForTheBufferIsNotUsed)
{
    std::string longest(FILE_NAME_SIZE - 1, 'd');
    longest[0] = '/';
    setenv("QUIVERMESHDIR", longest.c_str(), 1);
    EXPECT_EQ(get(), longest);
    setenv("QUIVERMESHDIR", (longest + "e").c_str(), 1);
    EXPECT_EQ(get(), default_data_directory);
}

// The X program reads its options before it opens the display, so these
// run without one.
std::string program_path()
{
    return std::string(QM_BINARY_DIR) + "/quivermesh";
}

int run_program(const std::vector<std::string> &words, std::string *err)
{
    std::string cmd = program_path();
    for (const std::string &w : words)
        cmd += " '" + w + "'";
    cmd += " 2>&1 >/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    err->clear();
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        err->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramCommandLine, BadOptionsEndTheProgramWith255)
{
    if (access(program_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "the X program is not built here";
    std::string err;
    for (const std::vector<std::string> &words :
         std::vector<std::vector<std::string>>{{"-dis", "x"}, {"--display", ":0"}, {"-fg"}, {"file.qmf"}}) {
        EXPECT_EQ(run_program(words, &err), 255);
        EXPECT_EQ(err, usage_text);
    }
    EXPECT_EQ(run_program({"-st", "-1"}, &err), 255);
    EXPECT_EQ(err, thickness_message);
}

} // namespace
