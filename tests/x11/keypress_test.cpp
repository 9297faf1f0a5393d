// Keyboard commands, in-process on a private Xvfb: the file-name editor and
// its kill buffer, the order of the three consumers, and the command keys.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/filename_line.h"
#include "app/keypress.h"
#include "app/mouse.h"
#include "app/strip.h"
#include "core/phys.h"
#include "core/select.h"
#include "display_support.h"

using namespace qmtest;

namespace {

// Calls key_press directly with a character code, a keysym and a window, and checks what changed
// in the file-name line, the slider entry, the strip or the world. No key events pass through the
// server; the tests stand in for the event loop. The windows, widgets, file_line and the world are
// shared by the whole suite, so SetUp puts them back to a known state before each test. The
// parameterised tests cover single edits of the name, the later ones sequences of keys and the
// choice of consumer by window.
class KeyTest : public ::testing::Test {
protected:
    // The parameters are copied before bring_up and before the first test, so SetUp restores
    // values that no test has had a chance to change.
    static void SetUpTestSuite()
    {
        defaults() = default_params;
        bring_up(true);
        pump();
    }

    // The object is a function-local static, built at the first call and kept for the whole suite.
    // Returning a reference lets SetUpTestSuite assign to it and SetUp read it.
    static sim_state &defaults()
    {
        static sim_state d;
        return d;
    }

    // The model and the input state are reset first and the redraw comes last, so the picture on
    // screen matches the empty store when the test body starts. A key_active of -1 means that no
    // slider is taking keys.
    void SetUp() override
    {
        fresh_store();
        app_world().params = defaults();
        widgets.key_active = -1;
        file_line.file_op = F_NONE;
        strip_dismiss();
        set_name("");
        review_system(1);
        pump();
    }

    // Some tests end with the line still open, such as the one on panel keys, which leaves F_SAVE
    // set. Closing both consumers keeps that from reaching whatever runs next in the process.
    void TearDown() override
    {
        file_line.file_op = F_NONE;
        widgets.key_active = -1;
        pump();
    }

    // A negative cursor means the end of the name, so "abcd" without a second argument gives
    // position 4. The position comes from the full string while snprintf cuts the text to the
    // buffer, so callers must pass names that fit.
    static void set_name(const std::string &name, int cursor = -1)
    {
        snprintf(file_line.filename, sizeof file_line.filename, "%s", name.c_str());
        file_line.cursor_pos = cursor < 0 ? (int)name.size() : cursor;
    }

    // Starts keyboard entry in the "Mass" slider with a click on its box.
    static void start_mass_entry()
    {
        // Integer division: 219 / 2 gives 109, so both the press and the release land at y = 116.
        int t = (110 + 125 - 16) / 2;
        ASSERT_TRUE(check_widgets(xres.acts_win, 61, t + 7, 1, CW_PRESS));
        ASSERT_TRUE(check_widgets(xres.acts_win, 61, t + 7, 1, CW_RELEASE));
        // A fatal assertion in a helper returns from the helper alone, and the calling test goes
        // on. The next check ties the click to cur_mass, so a changed panel layout shows up as a
        // failure at this point rather than as odd text later.
        ASSERT_GE(widgets.key_active, 0);
        ASSERT_EQ(widgets.sliders[widgets.key_active].var, &app_world().params.cur_mass);
    }

    // XSync makes the server finish the drawing requests before the pixels are read. The two
    // colours are added because ink may be in either; the callers compare the sum with zero, so
    // its exact size does not matter.
    static int text_ink()
    {
        XSync(xres.dpy, False);
        return count_pixels(xres.text_win, 0, 0, xres.draw_wid, TEXT_HT, xres.fcolor) +
               count_pixels(xres.text_win, 0, 0, xres.draw_wid, TEXT_HT, xres.hcolor);
    }
};

// ------------------------------------------------------------ the editor

struct EditCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    const char *before;
    // An index between characters, from 0 before the first to the length after the last. For
    // "abcd" at 2 the cursor stands between b and c.
    int cursor;
    // The character code that goes with the key, 0 where the key gives none. It is given apart
    // from sym because the same code can come from different keys with different results.
    int ch;
    KeySym sym;
    const char *after;
    int cursor_after;
};

// Inherits the reset of KeyTest, so every row of the table starts from a closed line and an empty
// name.
class FileNameEditTest : public KeyTest, public ::testing::WithParamInterface<EditCase> {};

// The line has to be opened before the key, since with file_op at F_NONE the key would not be an
// edit. Besides text and cursor, each row proves that the edit left the line open and visible.
TEST_P(FileNameEditTest, EditsTheLine)
{
    const EditCase &c = GetParam();
    file_line.file_op = F_LOAD;
    set_name(c.before, c.cursor);
    key_press(c.ch, c.sym, xres.draw_win);
    EXPECT_STREQ(file_line.filename, c.after);
    EXPECT_EQ(file_line.cursor_pos, c.cursor_after);
    EXPECT_EQ(file_line.file_op, F_LOAD) << "the line closed";
    EXPECT_GT(text_ink(), 0) << "the line is not shown";
}

// Rows that share a code but differ in the key show which of the two decides: 127 from XK_Delete
// erases, 127 from XK_KP_Delete is inserted, and 8 from XK_h does nothing. Ctrl-T swaps the
// characters on either side of the cursor and steps on, so "abcd" at 2 becomes "acbd" at 3; at the
// end it swaps the last two and stays at 4.
INSTANTIATE_TEST_SUITE_P(
    Keys, FileNameEditTest,
    ::testing::Values(EditCase{"BackSpaceMiddle", "abcd", 2, 8, XK_BackSpace, "acd", 1},
                      EditCase{"BackSpaceAtStart", "abcd", 0, 8, XK_BackSpace, "abcd", 0},
                      EditCase{"DeleteKeyErasesBefore", "abcd", 4, 127, XK_Delete, "abc", 3},
                      EditCase{"BackSpaceEmpty", "", 0, 8, XK_BackSpace, "", 0},
                      EditCase{"Left", "abcd", 2, 0, XK_Left, "abcd", 1},
                      EditCase{"LeftAtStart", "abcd", 0, 0, XK_Left, "abcd", 0},
                      EditCase{"CtrlB", "abcd", 2, 2, XK_b, "abcd", 1},
                      EditCase{"Right", "abcd", 2, 0, XK_Right, "abcd", 3},
                      EditCase{"RightAtEnd", "abcd", 4, 0, XK_Right, "abcd", 4},
                      EditCase{"CtrlF", "abcd", 2, 6, XK_f, "abcd", 3},
                      EditCase{"Home", "abcd", 3, 0, XK_Home, "abcd", 0},
                      EditCase{"Begin", "abcd", 3, 0, XK_Begin, "abcd", 0},
                      EditCase{"CtrlA", "abcd", 3, 1, XK_a, "abcd", 0},
                      EditCase{"End", "abcd", 1, 0, XK_End, "abcd", 4},
                      EditCase{"CtrlE", "abcd", 1, 5, XK_e, "abcd", 4},
                      EditCase{"Clear", "abcd", 2, 0, XK_Clear, "", 0},
                      EditCase{"CtrlU", "abcd", 2, 21, XK_u, "", 0},
                      EditCase{"Tab", "abcd", 2, 9, XK_Tab, "abcd", 2},
                      EditCase{"NoCharacter", "abcd", 2, 0, XK_F1, "abcd", 2},
                      EditCase{"CtrlD", "abcd", 1, 4, XK_d, "acd", 1},
                      EditCase{"CtrlDAtEnd", "abcd", 4, 4, XK_d, "abcd", 4},
                      EditCase{"CtrlTAtEnd", "abcd", 4, 20, XK_t, "abdc", 4},
                      EditCase{"CtrlTMiddle", "abcd", 2, 20, XK_t, "acbd", 3},
                      EditCase{"CtrlTAtStart", "abcd", 0, 20, XK_t, "abcd", 0},
                      EditCase{"CtrlTOneChar", "a", 1, 20, XK_t, "a", 1},
                      EditCase{"Insert", "abcd", 2, 'X', XK_X, "abXcd", 3},
                      EditCase{"InsertAtStart", "abcd", 0, '/', XK_slash, "/abcd", 1},
                      EditCase{"CapitalQIsText", "ab", 2, 'Q', XK_Q, "abQ", 3},
                      EditCase{"Char127IsText", "ab", 2, 127, XK_KP_Delete, "ab\x7f", 3},
                      EditCase{"OtherControl", "abcd", 2, 12, XK_l, "abcd", 2},
                      // The special codes come from the keys, not from the characters.
                      EditCase{"CtrlHIsNoBackSpace", "abcd", 2, 8, XK_h, "abcd", 2},
                      EditCase{"Latin1Ignored", "abcd", 2, 0xe9, XK_eacute, "abcd", 2},
                      EditCase{"Byte255Ignored", "abcd", 2, 0xff, XK_ydiaeresis, "abcd", 2}),
    [](const auto &p) { return std::string(p.param.name); });

// A full name refuses the character and leaves the cursor alone, even with the cursor in the
// middle. One character less, 254, still takes the x and ends at 255, which pins the limit from
// both sides.
TEST_F(KeyTest, LengthLimitOf255)
{
    file_line.file_op = F_SAVE;
    std::string full(255, 'a'), almost(254, 'a');
    set_name(full, 10);
    key_press('x', XK_x, xres.draw_win);
    EXPECT_EQ(std::string(file_line.filename), full);
    EXPECT_EQ(file_line.cursor_pos, 10);

    set_name(almost);
    key_press('x', XK_x, xres.draw_win);
    EXPECT_EQ(std::string(file_line.filename), almost + "x");
    EXPECT_EQ(file_line.cursor_pos, 255);
}

TEST_F(KeyTest, KillAndYank)
{
    file_line.file_op = F_LOAD;
    // Ctrl-K in the middle kills to the end.
    set_name("abcdef", 2);
    // With the cursor at 2 of "abcdef", "cdef" goes to the kill buffer and the cursor does not
    // move.
    key_press(11, XK_k, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "ab");
    EXPECT_EQ(file_line.cursor_pos, 2);
    // Ctrl-U keeps the kill buffer, so Ctrl-Y brings the text back.
    key_press(21, XK_u, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "");
    key_press(25, XK_y, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "cdef");
    EXPECT_EQ(file_line.cursor_pos, 4);
    // A yank in the middle lands at the cursor.
    file_line.cursor_pos = 1;
    // The name is "cdef" with the cursor after the c. Inserting "cdef" there gives c + cdef + def,
    // and the cursor moves from 1 by four to 5.
    key_press(25, XK_y, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "ccdefdef");
    EXPECT_EQ(file_line.cursor_pos, 5);
    // The buffer survives the end of the line.
    key_press(0, XK_Escape, xres.draw_win);
    // Reopening for another command shows that the buffer belongs to neither the command nor the
    // name.
    file_line.file_op = F_SAVE;
    set_name("x");
    key_press(25, XK_y, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "xcdef");
    // Ctrl-K at the end empties it; the next yank inserts nothing.
    key_press(11, XK_k, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "xcdef");
    key_press(25, XK_y, xres.draw_win);
    EXPECT_STREQ(file_line.filename, "xcdef");
    EXPECT_EQ(file_line.cursor_pos, 5);
}

// A yank is all or nothing: 252 + 3 = 255 fits, while 253 + 3 = 256 changes neither text nor
// cursor instead of inserting a part.
TEST_F(KeyTest, YankLimit)
{
    file_line.file_op = F_LOAD;
    set_name("abc", 0);
    // The cursor must be at 0 for the kill to take all three characters. Both rows below yank this
    // same buffer, so it also has to survive the first yank.
    key_press(11, XK_k, xres.draw_win);  // kill buffer "abc"
    struct Row {
        int length;
        bool fits;
    } rows[] = {{252, true}, {253, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.length);
        std::string name(r.length, 'n');
        set_name(name, 5);
        key_press(25, XK_y, xres.draw_win);
        if (r.fits) {
            EXPECT_EQ(std::string(file_line.filename), name.substr(0, 5) + "abc" + name.substr(5));
            EXPECT_EQ(file_line.cursor_pos, 8);
        } else {
            EXPECT_EQ(std::string(file_line.filename), name);
            EXPECT_EQ(file_line.cursor_pos, 5);
        }
    }
}

TEST_F(KeyTest, ReturnAndEscapeCloseTheLine)
{
    World &w = app_world();
    struct Row {
        const char *name;
        const char *text;
        int ch;
        KeySym sym;
        const char *strip;  // what the strip says afterwards
    } rows[] = {
        {"Return on an empty name", "", 13, XK_Return, "Cannot load: empty file name"},
        {"Return on a missing file", "/nonexistent-dir/none", 13, XK_Return,
         "Cannot load /nonexistent-dir/none.qmf: No such file or directory"},
        {"Escape", "kept", 27, XK_Escape, ""},
    };
    // A mass added once, before the loop, has to outlive all three rows: a load that cleared the
    // store before it failed would be caught by the last check of a row.
    int m = add_mass(w, 100, 100);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // As the event loop does before every key; no status line behind.
        strip_dismiss();
        strip_status("");
        file_line.file_op = F_LOAD;
        set_name(r.text);
        key_press(r.ch, r.sym, xres.draw_win);
        EXPECT_EQ(file_line.file_op, F_NONE);
        EXPECT_STREQ(file_line.filename, r.text) << "the name must stay for the next attempt";
        EXPECT_STREQ(strip_text(), r.strip);
        if (r.strip[0] == '\0')
            EXPECT_EQ(text_ink(), 0) << "the strip was not cleared";
        else
            EXPECT_GT(text_ink(), 0) << "the message is not shown";
        EXPECT_TRUE(w.masses[m].status & S_ALIVE) << "the store changed";
    }
    // Control characters with the same codes are not Return and Escape.
    for (int ch : {13, 27}) {
        // Codes 13 and 27 are also what Ctrl-M and Ctrl-[ produce. With those keysyms the line
        // stays open and the text stays as it was, so the decision rests on the keysym.
        file_line.file_op = F_LOAD;
        set_name("ab");
        key_press(ch, ch == 13 ? XK_m : XK_bracketleft, xres.draw_win);
        EXPECT_EQ(file_line.file_op, F_LOAD);
        EXPECT_STREQ(file_line.filename, "ab");
    }
}

TEST_F(KeyTest, ReturnRunsTheFileCommand)
{
    World &w = app_world();
    // The process id keeps test processes running at the same time from sharing one file. The name
    // has no extension; the save command adds .qmf, as the fopen below relies on.
    std::string path = std::string("/tmp/qm-keypress-") + std::to_string(getpid());
    add_mass(w, 123, 45);
    file_line.file_op = F_SAVE;
    set_name(path);
    key_press(13, XK_Return, xres.draw_win);
    EXPECT_EQ(file_line.file_op, F_NONE);
    FILE *f = fopen((path + ".qmf").c_str(), "r");
    ASSERT_NE(f, nullptr) << "nothing saved";
    // Eight zeroed bytes for a read of four, so the text is terminated for the string comparison.
    char head[8] = {};
    EXPECT_EQ(fread(head, 1, 4, f), 4u);
    fclose(f);
    EXPECT_STREQ(head, "#1.0");

    // Emptying the store first means that the mass found afterwards can only come from the file.
    // The name is not set again, because Return leaves it in place.
    fresh_store();
    file_line.file_op = F_LOAD;
    key_press(13, XK_Return, xres.draw_win);
    EXPECT_EQ(file_line.file_op, F_NONE);
    // One mass was added, yet the count is 2: index 0 is already taken in a fresh store and the
    // added mass sits at index 1. The fatal form guards the read of masses[1] below.
    ASSERT_EQ(w.num_mass, 2);
    EXPECT_EQ(w.masses[1].x, 123);
    remove((path + ".qmf").c_str());
}

// ------------------------------------------------------------ consumers

TEST_F(KeyTest, PanelKeyGoesToSliderEntryAndDrawingKeyToTheFileName)
{
    World &w = app_world();
    // Both consumers are open at the same time, so the window passed with a key is what tells them
    // apart.
    file_line.file_op = F_SAVE;
    set_name("ab");
    start_mass_entry();

    key_press('7', XK_7, xres.acts_win);
    EXPECT_STREQ(widgets.keybuff, "7");
    EXPECT_STREQ(file_line.filename, "ab");

    key_press('7', XK_7, xres.draw_win);
    EXPECT_STREQ(widgets.keybuff, "7");
    EXPECT_STREQ(file_line.filename, "ab7");

    // Capital Q in the entry is no command (it would quit at once), nor is
    // byte 255 text for the file name: the entry takes both, and keeps
    // neither, as they are no part of a number.
    key_press('Q', XK_Q, xres.acts_win);
    key_press(0xff, XK_ydiaeresis, xres.acts_win);
    EXPECT_STREQ(widgets.keybuff, "7");
    EXPECT_STREQ(file_line.filename, "ab7");
    key_press('5', XK_5, xres.acts_win);
    EXPECT_STREQ(widgets.keybuff, "75");
    key_press(8, XK_BackSpace, xres.acts_win);
    EXPECT_STREQ(widgets.keybuff, "7");

    // Return from the panel commits the number, not the file.
    key_press(13, XK_Return, xres.acts_win);
    EXPECT_EQ(widgets.key_active, -1);
    // The entry "7" reaches the parameter at Return, and the entry then closes while the file
    // command stays open.
    EXPECT_EQ(w.params.cur_mass, 7.0);
    EXPECT_EQ(file_line.file_op, F_SAVE);
    EXPECT_STREQ(file_line.filename, "ab7");

    // With the entry over, panel keys edit the file name too.
    key_press('c', XK_c, xres.acts_win);
    EXPECT_STREQ(file_line.filename, "ab7c");
}

TEST_F(KeyTest, DeleteKeysRemoveTheSelection)
{
    World &w = app_world();
    for (KeySym sym : {XK_BackSpace, XK_Delete}) {
        SCOPED_TRACE(XKeysymToString(sym));
        fresh_store();
        int sel = add_mass(w, 100, 100), other = add_mass(w, 200, 100);
        int s = add_spring(w, sel, other);
        select_object(w, sel, 1, 0);
        review_system(1);
        // Each key is paired with its usual code, 8 or 127. The spring was not selected itself; it
        // goes because one of its end masses does.
        key_press(sym == XK_BackSpace ? 8 : 127, sym, xres.draw_win);
        EXPECT_FALSE(w.masses[sel].status & S_ALIVE);
        EXPECT_FALSE(w.springs[s].status & S_ALIVE);
        EXPECT_TRUE(w.masses[other].status & S_ALIVE);
        // The drawing was redrawn without it.
        image pm = grab_pm();
        // A box of 5 by 5 pixels around each mass, with wy turning the world's y into a window
        // row. The second count guards against a drawing that was merely wiped.
        EXPECT_EQ(pm.count(98, wy(100) - 2, 102, wy(100) + 2), 0);
        EXPECT_GT(pm.count(198, wy(100) - 2, 202, wy(100) + 2), 0);
    }
}

// The rows include near misses of real commands: lower-case q beside the quitting Q, and code 8
// from the h key beside BackSpace. The mass is selected so that a mistaken delete would have
// something to remove.
TEST_F(KeyTest, OtherKeysAreNoCommands)
{
    World &w = app_world();
    struct Row {
        int ch;
        KeySym sym;
    } rows[] = {{13, XK_Return},       {27, XK_Escape}, {'q', XK_q}, {8, XK_h},
                {0xff, XK_ydiaeresis}, {0, XK_F1},      {'x', XK_x}};
    int m = add_mass(w, 100, 100);
    select_object(w, m, 1, 0);
    for (const Row &r : rows) {
        key_press(r.ch, r.sym, xres.draw_win);
        key_press(r.ch, r.sym, xres.acts_win);
    }
    EXPECT_TRUE(w.masses[m].status & S_ALIVE);
    EXPECT_TRUE(w.masses[m].status & S_SELECTED);
    EXPECT_EQ(file_line.file_op, F_NONE);
}

// '#' shows the state hash in the strip, the line quivermesh-sim --hash
// prints: here for the known state of the core's hash test.
TEST_F(KeyTest, HashKeyShowsTheStateHashInTheStrip)
{
    World &w = app_world();
    // The expected digits belong to this exact state, including the negative zero, so a different
    // value in the set-up can call for different digits.
    add_mass(w, 1.0, 2.0).vel(-0.5, 0.0);
    int second = add_mass(w, 0.1, -0.0).vel(3.0, 1e300);
    w.simulated_time = 0.75;
    w.params.cur_dt = 0.025;
    key_press('#', XK_numbersign, xres.draw_win);
    EXPECT_STREQ(strip_text(), "State hash fb3f6054ae251fe2");
    EXPECT_EQ(file_line.file_op, F_NONE);
    // A second press after a change must give another hash, which rules out a value kept from the
    // first press. It comes from the panel window, so the command is seen to work in both.
    w.masses[second].x = 1.5;
    key_press('#', XK_numbersign, xres.acts_win);
    EXPECT_STRNE(strip_text(), "State hash fb3f6054ae251fe2") << "the hash of the state now";
}

TEST_F(KeyTest, CtrlLRedrawsTheDrawingArea)
{
    World &w = app_world();
    add_mass(w, 100, 100);
    review_system(1);
    // Scribble on the window only; the redraw copies the picture back.
    XFillRectangle(xres.dpy, xres.draw_win, xres.fggc, 300, 200, 40, 40);
    XSync(xres.dpy, False);
    // Confirms that the scribble really is on screen, 40 x 40 = 1600 pixels, before the key is
    // expected to remove it.
    ASSERT_EQ(count_pixels(xres.draw_win, 300, 200, 40, 40, xres.fcolor), 1600);
    key_press(12, XK_l, xres.draw_win);
    EXPECT_EQ(count_pixels(xres.draw_win, 300, 200, 40, 40, xres.fcolor), 0);
    // The mass must still be visible, so a redraw that just cleared the window would fail.
    EXPECT_GT(count_pixels(xres.draw_win, 98, wy(100) - 2, 5, 5, xres.fcolor), 0);
}

}  // namespace
