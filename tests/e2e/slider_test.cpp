// Typing a value into a slider's number box: Return commits it (clamped to
// the slider's range), Escape abandons it, a text that is not a number
// leaves the value and the entry open.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "e2e_session.h"
#include "qmf.h"

using namespace e2e;

namespace {

class Slider : public SessionTest {};

struct Entry {
    Point box;
    const char *typed;
    KeySym end;            // Return or Escape
    const char *keyword;   // the data-file line that shows the value
    const char *expected;  // its text after the keyword
};

TEST_F(Slider, TypedValuesAreSetOnReturn)
{
    const Entry entries[] = {
        {panel::mass_box, "2.5", XK_Return, "cmas", "2.5"},
        {panel::elasticity_box, "-3", XK_Return, "elas", "0"},  // clamped to the minimum
        {panel::kspring_box, "3.5", XK_Return, "kspr", "3.5"},
        {panel::kdamp_box, "abc", XK_Return, "kdmp", "1"},           // not a number: unchanged
        {panel::slider_box(303, 318), "7", XK_Escape, "visc", "0"},  // abandoned
        {panel::slider_box(340, 355), "0.01", XK_Return, "step", "0.01"},
        {panel::grid_box, "35", XK_Return, "gsnp", "35 0"},
    };

    for (const Entry &e : entries) {
        s.panel_click(e.box);
        d.type(e.typed);  // the pointer stays on the panel
        d.key(e.end);
        ASSERT_TRUE(d.barrier());
    }
    s.file_command(panel::save_file, s.scratch.file("params"));
    qmf_file f = parse_qmf(s.scratch.read("params.qmf"));
    ASSERT_TRUE(f.ok);
    for (const Entry &e : entries)
        EXPECT_EQ(f.params[e.keyword], e.expected) << "typed " << e.typed << " for " << e.keyword;

    EXPECT_TRUE(s.quits_cleanly());
}

// As a new user types: a decimal comma, arrows among the digits, a number
// past the range, and a text that is no number, refused with the entry left
// open until it is mended.
TEST_F(Slider, CommasArrowsLargeAndBadNumbers)
{
    s.panel_click(panel::kspring_box);
    d.type("12,5");
    d.key(XK_Return);
    s.panel_click(panel::elasticity_box);
    d.key(XK_Up);
    d.key(XK_Right);
    d.type("0,5");
    d.key(XK_Left);
    d.key(XK_Return);
    s.panel_click(panel::mass_box);
    d.type("1e9");
    d.key(XK_Return);
    s.panel_click(panel::kdamp_box);
    d.type("1..2");
    d.key(XK_Return);  // refused: the entry stays open
    for (int i = 0; i < 4; i++)
        d.key(XK_BackSpace);
    d.type("3");
    d.key(XK_Return);
    ASSERT_TRUE(d.barrier());
    s.file_command(panel::save_file, s.scratch.file("typed"));
    qmf_file f = parse_qmf(s.scratch.read("typed.qmf"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.params["kspr"], "12.5");
    EXPECT_EQ(f.params["elas"], "0.5");
    EXPECT_EQ(f.params["cmas"], "10000000");
    EXPECT_EQ(f.params["kdmp"], "3");
    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
