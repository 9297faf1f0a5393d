// Undo and redo with real input: every destructive action, a drag, a run
// and every panel edit come back with Ctrl-Z exactly as Save File wrote
// them before; Restore State without a snapshot keeps the structure; keys
// typed for a slider stay with it.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

using namespace e2e;

namespace {

class Undo : public SessionTest {
protected:
    // Three masses and two springs, as a user builds them.
    void build()
    {
        s.panel_click(panel::mass);
        d.click(dw, 100, 100);
        d.click(dw, 200, 150);
        d.click(dw, 300, 100);
        s.panel_click(panel::spring);
        d.drag(dw, 100, 100, 200, 150, 1);
        d.drag(dw, 200, 150, 300, 100, 1);
        s.panel_click(panel::edit);
    }

    // What Save File writes now.
    std::string saved(const std::string &name)
    {
        s.file_command(panel::save_file, s.scratch.file(name));
        return s.scratch.read(name + ".qmf");
    }

    void ctrl(KeySym sym)
    {
        d.move(dw, 500, 400);
        d.key(sym, true);
        ASSERT_TRUE(d.barrier());
    }
};

TEST_F(Undo, EveryLosingActionComesBackWithCtrlZ)
{
    build();
    const std::string before = saved("before");
    ASSERT_EQ(parse_qmf(before).masses.size(), 3u);
    ASSERT_EQ(parse_qmf(before).springs.size(), 2u);

    // Select all and BackSpace over the drawing area.
    s.panel_click(panel::select_all);
    d.move(dw, 500, 400);
    d.key(XK_BackSpace);
    ASSERT_TRUE(d.barrier());
    EXPECT_EQ(parse_qmf(saved("deleted")).masses.size(), 0u);
    ctrl(XK_z);
    EXPECT_EQ(saved("undone-delete"), before);

    // Reset.
    s.panel_click(panel::reset);
    EXPECT_EQ(parse_qmf(saved("reset")).masses.size(), 0u);
    ctrl(XK_z);
    EXPECT_EQ(saved("undone-reset"), before);

    // Load File of another structure.
    ASSERT_TRUE(qmtest::write_text(s.scratch.file("other.qmf"),
                                   qmtest::read_text(QM_SOURCE_DIR "/examples/bridge.qmf")));
    s.file_command(panel::load_file, s.scratch.file("other"));
    EXPECT_GT(parse_qmf(saved("loaded")).masses.size(), 3u);
    ctrl(XK_z);
    EXPECT_EQ(saved("undone-load"), before);

    // A button-2 drag of one mass, then back and forth.
    d.click(dw, 300, 100);
    d.drag(dw, 300, 100, 380, 60, 2);
    ASSERT_TRUE(d.barrier());
    const std::string dragged = saved("dragged");
    ASSERT_NE(dragged, before);
    ctrl(XK_z);
    EXPECT_EQ(saved("undone-drag"), before) << "the positions did not come back exactly";
    // Shift or Caps Lock change nothing: the key is chosen by character.
    d.modifier(XK_Shift_L, true);
    ctrl(XK_y);
    d.modifier(XK_Shift_L, false);
    EXPECT_EQ(saved("redone-drag"), dragged);
    ctrl(XK_z);
    EXPECT_EQ(saved("undone-again"), before);

    // A run of two seconds under gravity: undo stops it and brings back the
    // file from before Go!, byte for byte.
    s.panel_click(panel::gravity);
    const std::string before_run = saved("before-run");
    s.panel_click(panel::go);
    sleep_ms(2000);
    ctrl(XK_z);
    const std::string after_undo = saved("undone-run");
    EXPECT_EQ(after_undo, before_run);
    // Stopped: a second look a moment later sees the same file.
    sleep_ms(300);
    EXPECT_EQ(saved("still"), before_run) << "undo did not stop the run";

    EXPECT_TRUE(s.quits_cleanly());
}

// Every edit made in the panel is a step of its own: an arrow of a slider,
// a typed value, a check box, a force switched on.
TEST_F(Undo, EveryPanelEditIsOneStep)
{
    const struct {
        const char *name;
        Point where;
        const char *typed;  // typed into the slider's box, then Return
    } edits[] = {
        {"the viscosity slider's right arrow", panel::slider_right(303, 318), nullptr},
        {"the mass slider's left arrow, on the selection", panel::slider_left(110, 125), nullptr},
        {"a value typed for the spring constant", panel::kspring_box, "7.5"},
        {"Fixed Mass, on the selection", panel::fixed_mass, nullptr},
        {"Show Springs", panel::show_springs, nullptr},
        {"Adaptive Time Step", {12, 381}, nullptr},
        {"Grid Snap", panel::grid_snap, nullptr},
        {"the left wall", {16, 436}, nullptr},
        {"gravity switched on", panel::gravity, nullptr},
    };
    build();
    s.panel_click(panel::select_all);
    for (const auto &e : edits) {
        SCOPED_TRACE(e.name);
        const std::string before = saved("before");
        s.panel_click(e.where);
        if (e.typed) {
            d.type(e.typed);
            d.key(XK_Return);
            ASSERT_TRUE(d.barrier());
        }
        const std::string after = saved("after");
        ASSERT_NE(after, before) << "the edit changed nothing";
        ctrl(XK_z);
        EXPECT_EQ(saved("undone"), before);
        ctrl(XK_y);
        EXPECT_EQ(saved("redone"), after);
    }
    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(Undo, RestoreStateWithoutASnapshotChangesNothing)
{
    build();
    const std::string before = saved("before");
    s.panel_click(panel::restore_state);
    EXPECT_EQ(saved("after"), before);
    // The strip says why (the save's own message replaced it since, so the
    // restore is tried again and the strip read at once).
    s.panel_click(panel::restore_state);
    ASSERT_TRUE(d.barrier());
    // "No saved state to restore" is 25 characters; the status line it
    // covers would reach much further.
    Image strip = d.grab(d.text());
    EXPECT_GT(strip.count(d.black(), 0, 0, 3 + 6 * 25, 12), 40) << "no message in the strip";
    EXPECT_EQ(strip.count(d.black(), 3 + 6 * 26, 0, 400, 12), 0) << "not the message";
    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(Undo, BackSpaceOverTheDrawingAreaEditsTheSliderEntry)
{
    build();
    s.panel_click(panel::select_all);
    s.panel_click(panel::mass_box);
    // Typed with the pointer over the drawing area, then the strip.
    d.move(dw, 500, 400);
    d.type("27");
    d.key(XK_BackSpace);
    d.move(d.text(), 100, 7);
    d.type("5");
    d.key(XK_Return);
    ASSERT_TRUE(d.barrier());
    qmf_file f = parse_qmf(saved("after"));
    ASSERT_EQ(f.masses.size(), 3u) << "BackSpace deleted the selection";
    EXPECT_EQ(f.springs.size(), 2u);
    for (const qmf_mass &m : f.masses)
        EXPECT_EQ(m.m, 25.0) << "the entry did not get 2, erase, 5";
    // The slider change is one undo step.
    ctrl(XK_z);
    for (const qmf_mass &m : parse_qmf(saved("undone")).masses)
        EXPECT_EQ(m.m, 1.0);
    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
