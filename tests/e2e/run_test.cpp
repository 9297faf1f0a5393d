// Watching a run with real input: Space starts and stops it like Go!, the
// full stop steps once, + and - change the speed the status line shows, the
// picture after a stop is the true one, a blow-up explains itself and ? shows
// the help.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>

#include "e2e_session.h"
#include "qmf.h"
#include "text_file.h"

using namespace e2e;

namespace {

class Run : public SessionTest {
protected:
    // Keys are sent with the pointer over the drawing area. The barrier makes the program catch up
    // before the caller looks at the picture or a file. A failed assertion here leaves only this
    // helper; the test itself goes on.
    void key(KeySym sym, bool control = false)
    {
        d.move(dw, 500, 400);
        d.key(sym, control);
        ASSERT_TRUE(d.barrier());
    }

    bool strip_starts_with(const std::string &text) { return d.strip_starts_with(text); }

    // Works on a copy in the scratch folder, so saving never touches the shipped example. The name
    // is given to the program without ".qmf", as in saved().
    void load(const std::string &example)
    {
        ASSERT_TRUE(
            qmtest::write_text(s.scratch.file(example + ".qmf"),
                               qmtest::read_text(QM_SOURCE_DIR "/examples/" + example + ".qmf")));
        s.file_command(panel::load_file, s.scratch.file(example));
    }

    // Returns the whole text of the file, so two calls compare the complete saved state, not just
    // one value.
    std::string saved(const std::string &name)
    {
        s.file_command(panel::save_file, s.scratch.file(name));
        return s.scratch.read(name + ".qmf");
    }
};

TEST_F(Run, PlusAndMinusChangeTheSpeedTheStatusLineShows)
{
    key(XK_l, true);
    // The speed goes between the two strings with nothing else around it, so "x10" cannot pass for
    // "x1024".
    const std::string at = "t 0.000  dt 0.0250  x";
    const std::string rest = "  masses 0  springs 0  E 0.0 = K 0.0 + S 0.0 + G 0.0";
    EXPECT_TRUE(strip_starts_with(at + "10" + rest));
    d.type("+");
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(strip_starts_with(at + "20" + rest));
    // Each minus halves the speed: 20 to 10 to 5.
    d.type("--");
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(strip_starts_with(at + "5" + rest));
    d.type("*");
    ASSERT_TRUE(d.barrier());
    // Drops the trailing "x", because the line reads "max" here and not "xmax".
    EXPECT_TRUE(strip_starts_with(at.substr(0, at.size() - 1) + "max" + rest));
    d.type("-");
    ASSERT_TRUE(d.barrier());
    EXPECT_TRUE(strip_starts_with(at + "1024" + rest));
    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(Run, SpaceStartsAndStopsAndTheStoppedPictureIsTrue)
{
    load("ball");
    Image start = d.grab(dw);
    key(XK_space);
    EXPECT_TRUE(d.wait_drawing([&](const Image &img) { return !img.same_as(start); }))
        << "Space did not start the run";
    EXPECT_GT(d.grab(d.panel()).count(d.green(), 132, 229, 194, 257), 100) << "Go! is not lit";
    // Gives the masses time to move well away from the start, so that a stale picture would differ
    // from the redrawn one.
    sleep_ms(700);
    key(XK_space);
    EXPECT_EQ(d.grab(d.panel()).count(d.green(), 132, 229, 194, 257), 0) << "Go! is still lit";
    // Grabbed before Ctrl-L, which redraws and would hide a picture left behind by the run.
    Image stopped = d.grab(dw);
    const std::string after_stop = saved("stopped");
    key(XK_l, true);
    Image redrawn = d.grab(dw);
    EXPECT_TRUE(stopped.same_as(redrawn))
        << "the picture after the stop is not where the masses are";
    EXPECT_EQ(saved("still"), after_stop) << "the run went on after Space";
    // The run was one undo step: back to the picture before it.
    key(XK_z, true);
    EXPECT_TRUE(d.grab(dw).same_as(start)) << "undo did not bring back the loaded structure";
    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(Run, TheFullStopStepsOnceAndIsOneUndoStep)
{
    load("ball");
    const std::string before = saved("before");
    key(XK_period);
    const std::string one = saved("one");
    EXPECT_NE(one, before) << "no step";
    // Long enough for a run, had one started, to change the saved positions.
    sleep_ms(300);
    EXPECT_EQ(saved("one-later"), one) << "the step started a run";
    Image stepped = d.grab(dw);
    key(XK_l, true);
    EXPECT_TRUE(stepped.same_as(d.grab(dw))) << "the step was not drawn";
    key(XK_period);
    EXPECT_NE(saved("two"), one);
    key(XK_z, true);
    // Each undo takes back one step: the first returns to the state after step one, the second to
    // the loaded file.
    EXPECT_EQ(saved("back-one"), one);
    key(XK_z, true);
    EXPECT_EQ(saved("back-two"), before);
    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(Run, ABlowUpSaysWhatHappened)
{
    load("bridge");
    // The time step slider. 0.5 is twenty times the 0.0250 an empty session shows. The keys go
    // through d directly, since key() would move the pointer off the panel.
    s.panel_click(panel::slider_box(340, 355));
    d.type("0.5");
    d.key(XK_Return);
    // The first change after the load also writes the recovery file, which
    // a busy disk can make slow.
    ASSERT_TRUE(d.barrier(20000));
    key(XK_space);
    // Polls for up to 20 seconds, because the moment of the blow-up is not fixed.
    long end = now_ms() + 20000;
    bool shown = false;
    while (!shown && now_ms() < end) {
        sleep_ms(50);
        shown = strip_starts_with("Removed ");
    }
    EXPECT_TRUE(shown) << "no message about the removed masses";
    key(XK_space);
    EXPECT_TRUE(s.quits_cleanly());
}

TEST_F(Run, QuestionMarkShowsTheHelpUntilTheNextRedraw)
{
    load("chain");
    Image before = d.grab(dw);
    d.move(dw, 500, 400);
    d.type("?");
    ASSERT_TRUE(d.barrier());
    Image help = d.grab(dw);
    EXPECT_FALSE(help.same_as(before));
    // Many lines of text across the middle of the area.
    int rows_with_ink = 0;
    // Each row with more than 20 black pixels adds one, so a few thin lines cannot reach the 60
    // rows asked for below.
    for (int y = 0; y < h; y++)
        rows_with_ink += help.count(d.black(), 0, y, d.draw_width() - 3, y) > 20;
    EXPECT_GT(rows_with_ink, 60) << "no text drawn";
    key(XK_l, true);
    EXPECT_TRUE(d.grab(dw).same_as(before)) << "Ctrl-L did not end the help";
    key(XK_F1);
    EXPECT_TRUE(d.grab(dw).same_as(help)) << "F1 is not the same help";
    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
