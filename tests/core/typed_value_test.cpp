// A value typed into a number box: what is a number (a decimal comma
// included), what is refused, and the clamping to the range with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/params.h"
#include "core/typed_value.h"

namespace {

struct read_case {
    const char *text;
    typed_kind kind;
    double value;  // when the kind carries one
};

TEST(TypedValue, ReadsNumbersAndRefusesTheRest)
{
    const double min = 0.01, max = 10000000.0;
    const read_case cases[] = {
        {"12.5", TYPED_NUMBER, 12.5},     {"12,5", TYPED_NUMBER, 12.5},  // a decimal comma
        {",5", TYPED_NUMBER, 0.5},        {"12,", TYPED_NUMBER, 12.0},
        {" 3 ", TYPED_NUMBER, 3.0},       {"+7", TYPED_NUMBER, 7.0},
        {"2.5e3", TYPED_NUMBER, 2500.0},  {"2,5E-1", TYPED_NUMBER, 0.25},
        {"1e7", TYPED_NUMBER, 1e7},       {"", TYPED_EMPTY, 0},
        {"   ", TYPED_EMPTY, 0},          {"1e9", TYPED_ABOVE, max},
        {"1e999", TYPED_ABOVE, max},  // too large for a double: above all the same
        {"0", TYPED_BELOW, min},          {"-5", TYPED_BELOW, min},
        {"-1e999", TYPED_BELOW, min},     {"1e-999", TYPED_BELOW, min},
        {"abc", TYPED_NOT_NUMBER, 0},     {"12a", TYPED_NOT_NUMBER, 0},
        {"2.5xyz", TYPED_NOT_NUMBER, 0},   // no leading number taken any more
        {"1,234.5", TYPED_NOT_NUMBER, 0},  // a comma beside a full stop is no point
        {"1.2.3", TYPED_NOT_NUMBER, 0},   {"1,2,3", TYPED_NOT_NUMBER, 0},
        {"1 2", TYPED_NOT_NUMBER, 0},     {".", TYPED_NOT_NUMBER, 0},
        {",", TYPED_NOT_NUMBER, 0},       {"-", TYPED_NOT_NUMBER, 0},
        {"e5", TYPED_NOT_NUMBER, 0},      {"1e", TYPED_NOT_NUMBER, 0},
        {"1e+", TYPED_NOT_NUMBER, 0},     {"--1", TYPED_NOT_NUMBER, 0},
        {"inf", TYPED_NOT_NUMBER, 0},     {"nan", TYPED_NOT_NUMBER, 0},
        {"0x10", TYPED_NOT_NUMBER, 0},
    };
    for (const read_case &c : cases) {
        typed_value r = read_typed_value(c.text, min, max);
        EXPECT_EQ(r.kind, c.kind) << '"' << c.text << '"';
        if (c.kind != TYPED_EMPTY && c.kind != TYPED_NOT_NUMBER) {
            EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
        }
    }
}

// The edges of a range, a negative zero and a value between the doubles
// as the X panel and the page store them.
TEST(TypedValue, KeepsTheExactValueWithinTheRange)
{
    EXPECT_EQ(read_typed_value("0.01", 0.01, 1).value, 0.01);
    EXPECT_EQ(read_typed_value("1", 0.01, 1).kind, TYPED_NUMBER);
    EXPECT_EQ(read_typed_value("1,0000000001", 0.01, 1).kind, TYPED_ABOVE);
    typed_value z = read_typed_value("-0", 0.0, 10.0);
    EXPECT_EQ(z.kind, TYPED_NUMBER);
    EXPECT_TRUE(std::signbit(z.value));
    EXPECT_EQ(read_typed_value("1.23456789012345e-310", 0.0, 1.0).value, 1.23456789012345e-310);
    // With the minimum above the maximum the minimum wins, as a redraw clamps.
    EXPECT_EQ(read_typed_value("1", 5, 2).kind, TYPED_BELOW);
    EXPECT_EQ(read_typed_value("7", 5, 2).kind, TYPED_ABOVE);
}

struct message_case {
    int slider;
    const char *text;
    const char *message;
};

TEST(TypedValue, MessagesNameTheSliderTheTextAndTheLimit)
{
    const message_case cases[] = {
        {SL_KSPRING, "1e9", "Kspring: 1e9 is above the maximum 10000000.00; set to the maximum"},
        {SL_KSPRING, " 0 ", "Kspring: 0 is below the minimum 0.01; set to the minimum"},
        {SL_ELAST, "2", "Elasticity: 2 is above the maximum 1.000; set to the maximum"},
        {SL_DT, "0,00001", "Time Step: 0,00001 is below the minimum 0.0001; set to the minimum"},
        {SL_KSPRING, "1.2.3", "Kspring: 1.2.3 is not a number"},
        {SL_KSPRING, "12,5", ""},
        {SL_KSPRING, "", ""},
    };
    for (const message_case &c : cases) {
        const slider_limit &l = slider_limits[c.slider];
        typed_value r = read_typed_value(c.text, l.min, l.max);
        char out[160];
        EXPECT_EQ(std::string(typed_value_message(out, sizeof out, r, l.label, c.text, l.format,
                                                  l.min, l.max)),
                  c.message);
    }
    // A small buffer gets the start of the message, terminated.
    typed_value r = read_typed_value("1e9", 0.01, 10000000.0);
    char small[8];
    typed_value_message(small, sizeof small, r, "Kspring", "1e9", "%10.2lf", 0.01, 10000000.0);
    EXPECT_EQ(std::string(small), "Kspring");
}

TEST(TypedValue, OnlyTheCharactersOfANumberAreTyped)
{
    for (int c = 0; c < 256; c++) {
        bool number =
            (c >= '0' && c <= '9') || std::string("+-.,eE").find((char)c) != std::string::npos;
        EXPECT_EQ(typed_char(c), number) << c;
    }
}

}  // namespace
