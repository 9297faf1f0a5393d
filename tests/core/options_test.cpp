// The command line of the X program: the option table, reverse video, the
// thickness check, the usage text and the data directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    // What parse_options returned; the tests check it first, because the settings are compared
    // only for a command line that was accepted.
    parse_result result;
    settings s;
};

// Takes the words by value, so adding the program name leaves the caller's table untouched. The
// strings die on return, which is why the text settings are moved to longer-lived storage first.
parsed parse(std::vector<std::string> words)
{
    // Must come before the pointers are collected: inserting afterwards could move the strings and
    // leave argv dangling.
    words.insert(words.begin(), "quivermesh");
    std::vector<char *> argv;
    // &w[0] gives writable, null-terminated text even for an empty word, so "" reaches the parser
    // as a real argument.
    for (std::string &w : words)
        argv.push_back(&w[0]);
    // Ends the array with a null as main's argv does; the count passed on leaves it out.
    argv.push_back(nullptr);
    parsed p;
    p.result = parse_options(static_cast<int>(words.size()), argv.data(), p.s);
    // The settings point into the words: copy what the tests look at.
    static std::deque<std::string> keep;
    // Appending to a deque does not move its existing elements, so c_str() pointers handed out
    // earlier stay valid for the whole test run. A vector could move short strings and break them.
    // A null field stays null, so a test can still tell that a setting was not given.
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

// Lets text settings be compared by content instead of by address, and turns null into a printable
// value, since a std::string must not be built from a null pointer.
std::string str(const char *s) { return s ? std::string(s) : std::string("(none)"); }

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
    EXPECT_FALSE(p.s.recover);
    EXPECT_EQ(p.s.speed, 10.0);
}

TEST(Options, RecoverAndSpeedSetTheirSettings)
{
    // "0" and "max" both end up as 0.0. In the last row the second -speed replaces the first, 4
    // then 8, and the -recover between them still counts.
    const struct {
        std::vector<std::string> words;
        bool recover;
        double speed;
    } cases[] = {
        {{"-recover"}, true, 10.0},
        {{"-speed", "2.5"}, false, 2.5},
        {{"-speed", "0"}, false, 0.0},
        {{"-speed", "max"}, false, 0.0},
        {{"-speed", "1024"}, false, 1024.0},
        {{"-speed", "0.125"}, false, 0.125},
        {{"-speed", "4", "-recover", "-speed", "8"}, true, 8.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.back());
        parsed p = parse(c.words);
        ASSERT_EQ(p.result, PARSE_OK);
        EXPECT_EQ(p.s.recover, c.recover);
        EXPECT_EQ(p.s.speed, c.speed);
    }
}

TEST(Options, EachOptionSetsItsSetting)
{
    // Each row lists the complete expected settings, not just the one changed, so an option that
    // disturbs another setting fails too. For -st the leading number counts and the rest is
    // ignored: " 12px" gives 12, "abc" gives 0. In the last row -d swallows "-nbb", so bboxing
    // stays true, and -st swallows "-d", which holds no number and gives 0.
    const struct {
        std::vector<std::string> words;
        const char *display, *geometry, *fg, *bg, *hl;
        int spthick;
        bool bboxing;
    } cases[] = {
        {{"-display", "host:1"}, "host:1", nullptr, "white", "black", nullptr, 0, true},
        {{"-d", "host:2"}, "host:2", nullptr, "white", "black", nullptr, 0, true},
        {{"-geometry", "800x600+10+20"},
         nullptr,
         "800x600+10+20",
         "white",
         "black",
         nullptr,
         0,
         true},
        {{"-fg", "red"}, nullptr, nullptr, "red", "black", nullptr, 0, true},
        {{"-bg", "blue"}, nullptr, nullptr, "white", "blue", nullptr, 0, true},
        {{"-hl", "green"}, nullptr, nullptr, "white", "black", "green", 0, true},
        {{"-st", "3"}, nullptr, nullptr, "white", "black", nullptr, 3, true},
        {{"-st", "abc"}, nullptr, nullptr, "white", "black", nullptr, 0, true},
        {{"-st", " 12px"}, nullptr, nullptr, "white", "black", nullptr, 12, true},
        {{"-st", "+4"}, nullptr, nullptr, "white", "black", nullptr, 4, true},
        {{"-nbb"}, nullptr, nullptr, "white", "black", nullptr, 0, false},
        // A later occurrence wins.
        {{"-d", "a:0", "-display", "b:0", "-fg", "x", "-fg", "y"},
         "b:0",
         nullptr,
         "y",
         "black",
         nullptr,
         0,
         true},
        // A value is the next word, whatever it is.
        {{"-fg", "-rv"}, nullptr, nullptr, "-rv", "black", nullptr, 0, true},
        {{"-d", "-nbb", "-st", "-d"}, "-nbb", nullptr, "white", "black", nullptr, 0, true},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const std::string &w : c.words)
            joined += w + " ";
        // The cases share the same assertions, so the trace is what tells which command line
        // failed.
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
    // The colours here are those after the exchange. With -bg navy -rv -fg gold, the parser first
    // collects fg gold and bg navy, then swaps them once to fg navy and bg gold. A second -rv does
    // not swap back: it sets a flag and is not a toggle.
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
    // Names must match in full: no abbreviation, longer spelling, double dash or other case. A
    // stray word or a missing value fails the whole line even when valid options precede it, as in
    // -rv -d. A speed must be 0, max or lie within range, so 0.1 and 2000 are both refused.
    const std::vector<std::vector<std::string>> cases = {
        {"-dis", "x"},
        {"-displayx", "x"},
        {"--display", "x"},
        {"file.qmf"},
        {"-"},
        {""},
        {"-fg"},
        {"-st"},
        {"-rv", "-d"},
        {"-RV"},
        {"-nbbx"},
        {"-fg", "red", "extra"},
        {"-recoverx"},
        {"-recover", "file"},
        {"--recover"},
        {"-speed"},
        {"-speed", "fast"},
        {"-speed", "-1"},
        {"-speed", "2000"},
        {"-speed", "0.1"},
        {"-speed", "nan"},
        {"-speeds", "2"},
    };
    for (const auto &words : cases) {
        SCOPED_TRACE(words.back());
        EXPECT_EQ(parse(words).result, PARSE_USAGE);
    }
}

TEST(Options, ScaleTakesOneToThreeAndNothingElse)
{
    // A scale of 0 means that the option was not given, so "-scale 0" has to be an error rather
    // than a second way to say it. Unlike -st, trailing characters are refused: "2x" is not read
    // as 2.
    struct {
        std::vector<std::string> words;
        parse_result result;
        int scale;
    } cases[] = {
        {{}, PARSE_OK, 0},
        {{"-scale", "1"}, PARSE_OK, 1},
        {{"-scale", "2"}, PARSE_OK, 2},
        {{"-scale", "3"}, PARSE_OK, 3},
        {{"-scale", "1", "-scale", "3"}, PARSE_OK, 3},
        {{"-scale", "0"}, PARSE_USAGE, 0},
        {{"-scale", "4"}, PARSE_USAGE, 0},
        {{"-scale", "-2"}, PARSE_USAGE, 0},
        {{"-scale", "2x"}, PARSE_USAGE, 0},
        {{"-scale", ""}, PARSE_USAGE, 0},
        {{"-scale"}, PARSE_USAGE, 0},
    };
    for (const auto &c : cases) {
        // Brackets make an empty word visible in the failure text.
        std::string shown;
        for (const std::string &w : c.words)
            shown += "[" + w + "]";
        parsed p = parse(c.words);
        EXPECT_EQ(p.result, c.result) << shown;
        // The scale is compared only after a successful parse; the 0 in the refused rows is a
        // filler.
        if (c.result == PARSE_OK) {
            EXPECT_EQ(p.s.scale, c.scale) << shown;
        }
    }
}

// The option, then the resource, then the environment, then the screen's
// resolution; a setting that names no scale from 1 to 3 is passed over.
TEST(Options, ScaleComesFromOptionResourceEnvironmentThenDpi)
{
    // An option of 0 stands for "not given". The dpi limit is 192 / 1.05 = 182.857, so the rows
    // with 182.85 and 182.86 sit just either side of it. With resource "2.5" and environment "0"
    // both are passed over, and 96 dpi then gives 1.
    struct {
        int option;
        const char *resource, *env;
        double dpi;
        int scale;
    } cases[] = {
        {0, nullptr, nullptr, 96, 1},
        {0, nullptr, nullptr, 0, 1},       // resolution unknown
        {0, nullptr, nullptr, 182.85, 1},  // below 192 / 1.05
        {0, nullptr, nullptr, 182.86, 2},
        {0, nullptr, nullptr, 191.8, 2},  // 192 dpi measured in rounded millimetres
        {0, nullptr, nullptr, 192, 2},
        {0, nullptr, nullptr, 288, 2},  // the rule never picks 3 itself
        {0, nullptr, "3", 96, 3},
        {0, nullptr, "1", 300, 1},  // the environment overrides the dpi
        {0, "2", "3", 96, 2},       // the resource comes before the environment
        {0, "1", nullptr, 250, 1},
        {0, " 2 ", nullptr, 96, 2},  // blanks around a number are fine
        {3, "1", "2", 96, 3},        // the option comes first
        {1, "3", "3", 400, 1},
        {0, "4", "3", 96, 3},  // out of range: passed over
        {0, "big", "2", 96, 2},
        {0, "", "", 200, 2},
        {0, "2.5", "0", 96, 1},
        {0, "99999999999999999999", nullptr, 96, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(choose_scale(c.option, c.resource, c.env, c.dpi), c.scale)
            << "option " << c.option << ", resource " << (c.resource ? c.resource : "(none)")
            << ", environment " << (c.env ? c.env : "(none)") << ", " << c.dpi << " dpi";
}

// -threads takes a whole count from 0 (the default) to 16; anything else is
// a usage error.
TEST(Options, ThreadsTakesACountFrom0To16)
{
    // The default equals an explicit "-threads 0", so the value alone does not tell the two apart.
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
    // A count too large for an int is refused here, whereas -st saturates such a number.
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
    // The first error in word order decides: -bogus ends the parse before the negative thickness
    // is reached.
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
                 "                  [-recover] [-speed s] [-scale k] [-threads n]\n");
    // Continuation lines must line up under the first option, so each starts with as many spaces
    // as "Usage: quivermesh " has characters, which is 18.
    const char *second = std::strchr(usage_text, '\n') + 1;
    EXPECT_EQ(std::strspn(second, " "), std::strlen("Usage: quivermesh "));
    const char *third = std::strchr(second, '\n') + 1;
    EXPECT_EQ(std::strspn(third, " "), std::strlen("Usage: quivermesh "));
    EXPECT_STREQ(thickness_message, "String thickness value must be non-negative\n");
}

TEST(OptionsDeathTest, UsagePrintsTheTextAndExitsWith255)
{
    // usage() ends its process, so the check runs it in a child and compares that child's entire
    // stderr with the text. An exit status keeps only eight bits, which makes 255 the largest
    // possible.
    EXPECT_EXIT(usage(), ::testing::ExitedWithCode(255), ::testing::StrEq(usage_text));
}

// Puts QUIVERMESHDIR back after each test, so the tests may set or remove it freely without
// affecting later ones.
class DataDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *v = std::getenv("QUIVERMESHDIR");
        // Unset and empty are different states, and an empty value is itself one of the tested
        // cases, so the saved string alone would not be enough to restore from.
        had_ = v != nullptr;
        // Copied because a later setenv may invalidate the pointer that getenv returned.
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
        // Filling the buffer with a non-zero byte means that the terminator found below was
        // written by data_directory and was not there by chance.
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
    // The value is passed through unchanged: no slash is added, "~" is not expanded, and an empty
    // value does not fall back to the default.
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
    // The built-in folder must end in a slash, although a value from the environment need not.
    EXPECT_EQ(default_data_directory[std::strlen(default_data_directory) - 1], '/');
}

TEST_F(DataDirectory, ValueTooLongForTheBufferIsNotUsed)
{
    // FILE_NAME_SIZE - 1 characters plus the terminator fill the buffer exactly. One more
    // character gives the default folder, not a truncated path.
    std::string longest(FILE_NAME_SIZE - 1, 'd');
    longest[0] = '/';
    setenv("QUIVERMESHDIR", longest.c_str(), 1);
    EXPECT_EQ(get(), longest);
    setenv("QUIVERMESHDIR", (longest + "e").c_str(), 1);
    EXPECT_EQ(get(), default_data_directory);
}

// The X program reads its options before it opens the display, so these
// run without one.
std::string program_path() { return std::string(QM_BINARY_DIR) + "/quivermesh"; }

// Returns the exit status, or -1 if the program could not be started or did not exit normally.
// What it wrote to stderr replaces the contents of err.
int run_program(const std::vector<std::string> &words, std::string *err)
{
    std::string cmd = program_path();
    // Quoting keeps the shell from splitting or expanding a word; the words must not contain a
    // single quote themselves.
    for (const std::string &w : words)
        cmd += " '" + w + "'";
    // The order matters: stderr is first pointed at the pipe, then stdout is discarded. The other
    // way round both would go to /dev/null and err would stay empty.
    cmd += " 2>&1 >/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    err->clear();
    char buf[512];
    size_t n;
    // Reads to the end before pclose, so the program can write everything it has to say, however
    // much exceeds one buffer.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        err->append(buf, n);
    int status = pclose(p);
    // A real exit status lies between 0 and 255, so -1 cannot be confused with one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramCommandLine, BadOptionsEndTheProgramWith255)
{
    if (access(program_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "the X program is not built here";
    std::string err;
    for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
             {"-dis", "x"}, {"--display", ":0"}, {"-fg"}, {"file.qmf"}}) {
        EXPECT_EQ(run_program(words, &err), 255);
        // Exact equality also rules out extra messages, such as a complaint about the display.
        EXPECT_EQ(err, usage_text);
    }
    // The status is the same as for a usage error; only the message tells the two apart.
    EXPECT_EQ(run_program({"-st", "-1"}, &err), 255);
    EXPECT_EQ(err, thickness_message);
}

}  // namespace
