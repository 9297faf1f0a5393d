// The data file's numbers are the same bytes whichever way the build writes
// and reads them: to_chars/from_chars, or the snprintf/strtod fallback that a
// C++ library without floating-point charconv (Emscripten's) builds.  Both
// are built here and held against each other on values that are hard to
// round.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/file_format.h"

namespace {

double from_bits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The values that make formatting and parsing hard: denormals and the edges
// of the range, halfway cases, values whose shortest form has many digits,
// the sizes a drawing has, and the zeros and infinities.
std::vector<double> hard_values()
{
    std::vector<double> v = {0.0,
                             -0.0,
                             1e-310,
                             -1e-310,
                             5e-324,
                             -5e-324,
                             from_bits(0x000FFFFFFFFFFFFFULL),  // the largest denormal
                             DBL_MIN,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_EPSILON,
                             1.0 + DBL_EPSILON,
                             0.1,
                             0.2,
                             0.3,
                             1.0 / 3.0,
                             2.0 / 3.0,
                             -1.0 / 3.0,
                             1e22,
                             1e23,
                             9007199254740993.0,
                             123456789012345678.0,
                             999999999999.5,
                             99999999.5,
                             0.5,
                             2.5,
                             1e100,
                             1.7e308,
                             54.772255750516614,
                             471.0,
                             HUGE_VAL,
                             -HUGE_VAL};
    for (int e = -20; e <= 20; e++) {
        v.push_back(std::pow(10.0, e));
        v.push_back(5.0 * std::pow(10.0, e));  // the ties of one fewer digit
        v.push_back(std::nextafter(std::pow(10.0, e), 0.0));
    }
    std::mt19937_64 rng(17);
    for (int i = 0; i < 20000; i++) {
        double r = from_bits(rng());
        if (!std::isnan(r))
            v.push_back(r);
        v.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) /
                    std::pow(10.0, static_cast<double>(rng() % 8)));
    }
    return v;
}

uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

#ifdef QM_FP_CHARCONV

std::string written(char *(*format)(char *, double, int), double v, int precision)
{
    char buf[FORMAT_ROOM + 1];
    char *end = format(buf, v, precision);
    return std::string(buf, end);
}

// What the reader stores for a number: the fast parse, or where that says
// out of range the stream functions, which read as strtod does.
double as_read(bool (*parse)(const char *, const char *, double &), const std::string &text)
{
    double v;
    if (parse(text.data(), text.data() + text.size(), v))
        return v;
    return std::strtod(text.c_str(), nullptr);
}

TEST(FileNumber, TheFallbackWritesTheBytesOfToChars)
{
    // The data file's precisions, and every other one the writer allows.
    for (double v : hard_values())
        for (int precision = 1; precision <= 18; precision++)
            ASSERT_EQ(written(format_general_printf, v, precision),
                      written(format_general_charconv, v, precision))
                << "%." << precision << "g of bits 0x" << std::hex << bits_of(v);
    for (double v : {std::nan(""), -std::nan("")})
        for (int precision : {8, 12, 18})
            EXPECT_EQ(written(format_general_printf, v, precision),
                      written(format_general_charconv, v, precision));
}

TEST(FileNumber, TheFallbackReadsTheValuesOfFromChars)
{
    std::vector<std::string> texts = {
        "0",
        "-0",
        "0.0",
        "-0.0e5",
        "1e-310",
        "-1e-310",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",  // just below half the smallest denormal
        "2.4703282292062328e-324",  // just above
        "1e-400",
        "-1e-400",
        "1e400",
        "-1e400",
        "1.7976931348623157e308",
        "1.7976931348623158e308",  // rounds down to the largest double
        "1.7976931348623159e308",  // rounds up past it
        "2.2250738585072011e-308",
        "0.1",
        "0.100000000000000006",
        "0.333333333333333315",
        "9007199254740993",
        "9007199254740993.0000000000000000000000000000001",
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "0",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
        "1.",
        "5e0",
        "1E5",
        "1e+5",
        "1e-5",
        "00012.5000"};
    for (double v : hard_values())
        for (int precision : {8, 12, 17, 18})
            texts.push_back(written(format_general_charconv, v, precision));
    for (const std::string &t : texts) {
        if (t.find_first_of("ni") != std::string::npos)
            continue;  // inf and nan never reach the parse: the reader checks for digits first
        ASSERT_EQ(bits_of(as_read(parse_double_strtod, t)),
                  bits_of(as_read(parse_double_charconv, t)))
            << t;
    }
}

TEST(FileNumber, TheFallbackReadsItsOwnBytesBackExactly)
{
    for (double v : hard_values()) {
        if (std::isinf(v))
            continue;
        std::string t = written(format_general_printf, v, 17);
        EXPECT_EQ(bits_of(as_read(parse_double_strtod, t)), bits_of(v)) << t;
    }
}

// Without to_chars the shortest form is built from printf, and must give
// the very same text, so the tool's output does not depend on the build.
TEST(FileNumber, TheShortestFormWithoutCharconvIsToCharsOwn)
{
    std::vector<double> values = hard_values();
    for (double v : {150.0, 0.1, 1e23, 1e22, 123456789012345680.0, 5e-324, 1e-7, 0.001, -0.0, 0.0,
                     1.7976931348623157e308, 100.0, 1e16, 12345678.9})
        values.push_back(v);
    for (double v : values) {
        char a[FORMAT_ROOM + 1], b[FORMAT_ROOM + 1];
        *format_shortest_printf(a, v) = '\0';
        *std::to_chars(b, b + FORMAT_ROOM, v).ptr = '\0';
        ASSERT_STREQ(a, b) << "bits 0x" << std::hex << bits_of(v);
    }
}

#endif

TEST(FileNumber, TheBuildsChoiceWritesAsPrintf)
{
    for (double v : hard_values())
        for (int precision : {8, 12, 18}) {
            char want[64], got[FORMAT_ROOM + 1];
            std::snprintf(want, sizeof want, "%.*g", precision, v);
            *format_general(got, v, precision) = '\0';
            ASSERT_STREQ(got, want) << precision;
        }
}

// The summary's numbers: both ways read back as the very double, and are no
// longer than the first "%.<p>g" that reads back.
TEST(FileNumber, TheShortestFormReadsBackInTheFewestDigits)
{
    std::vector<double> values = hard_values();
    for (double v : {0.1, 0.3, 1e23, 5e-324, 1.7976931348623157e308, -0.0, 0.30000000000000004})
        values.push_back(v);
    using writer = char *(*)(char *, double);
    std::vector<writer> ways = {format_shortest, format_shortest_printf};
    for (double v : values) {
        int fewest = 1;
        while (fewest < 17) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*g", fewest, v);
            if (std::strtod(buf, nullptr) == v)
                break;
            fewest++;
        }
        for (writer w : ways) {
            char out[FORMAT_ROOM + 1];
            *w(out, v) = '\0';
            double back = std::strtod(out, nullptr);
            ASSERT_TRUE(back == v && std::signbit(back) == std::signbit(v))
                << out << " for bits 0x" << std::hex << bits_of(v);
            char fewest_text[64];
            std::snprintf(fewest_text, sizeof fewest_text, "%.*g", fewest, v);
            EXPECT_LE(std::strlen(out), std::strlen(fewest_text)) << out << " " << fewest_text;
        }
    }
}

}  // namespace
