// The panel's rules as the core writes them once for every front end: a
// slider set, typed into and stepped, a check box or a force switched, a
// force chosen, the start-up, the drawn steps, what follows a selection, an
// undo and a load, each with its undo step and what it tells the front end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "builder.h"
#include "core/actions.h"
#include "core/file.h"
#include "core/file_actions.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/panel_rules.h"
#include "core/params.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "core/world.h"
#include "scratch_dir.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

// GoogleTest builds a new fixture object for each test, so w starts with default parameters and an
// empty history. Tests that loop over a table make a World of their own per case instead, so that
// one case's value or undo step can't leak into the next one's counts.
class PanelRules : public ::testing::Test {
protected:
    World w;
    int steps() const { return history_undo_count(w); }
    double value(int index) const { return *slider_value(w, index); }
};

// A null message becomes "(none)", because building a std::string from a null pointer is
// undefined. Two messages then compare by content, and a missing one shows up readably in a
// failure.
std::string text_of(const char *message) { return message ? message : "(none)"; }

// --- typed values --------------------------------------------------------------

TEST_F(PanelRules, TypedTextIsSetClampedOrRefusedWithItsMessage)
{
    // Each case starts from a Kspring of 1, so a want of 1.0 on the refused and the empty entries
    // means the value was left alone. A clamped entry still counts as set: it changes the value,
    // leaves an undo step and carries a message that quotes the text as typed.
    struct Case {
        const char *text;
        double want;
        int flags;
        const char *message;  // null: none
        int steps;            // undo steps it leaves
    } cases[] = {
        {"3.25", 3.25, AR_VALUES, nullptr, 1},
        {"  12,5 ", 12.5, AR_VALUES, nullptr, 1},  // blanks around, a decimal comma
        {"2.5", 2.5, AR_VALUES, nullptr, 1},
        {"1e9", 1e7, AR_VALUES, "Kspring: 1e9 is above the maximum 10000000.00; set to the maximum",
         1},
        {"1e999", 1e7, AR_VALUES,
         "Kspring: 1e999 is above the maximum 10000000.00; set to the maximum", 1},
        {"0", 0.01, AR_VALUES, "Kspring: 0 is below the minimum 0.01; set to the minimum", 1},
        {"1..2", 1.0, AR_REFUSED, "Kspring: 1..2 is not a number", 0},
        {"-", 1.0, AR_REFUSED, "Kspring: - is not a number", 0},
        {"", 1.0, AR_NONE, nullptr, 0},  // nothing typed: nothing set
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        World cw;
        action_result r = act_slider_text(cw, SL_KSPRING, c.text);
        // Exact comparison holds here because the value is either the parsed number itself or a
        // limit of the range. "1e999" lies past the largest double, yet ends at the maximum like
        // "1e9" and is not refused.
        EXPECT_EQ(cw.params.cur_ks, c.want);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(text_of(r.message), text_of(c.message));
        EXPECT_EQ(history_undo_count(cw), c.steps);
    }
}

// The message names the slider; the force sliders by the chosen force's
// names, with that force's range.
TEST_F(PanelRules, ATypedValueIsReadAgainstTheChosenForcesRange)
{
    // The choice has to be made before the text is read: it decides which label and range
    // SL_FORCE2 has, and which element of cur_misc_val it writes.
    w.chosen_force = FR_WALL;
    action_result r = act_slider_text(w, SL_FORCE2, "-3");
    EXPECT_EQ(text_of(r.message), "Exponent: -3 is below the minimum -0.00; set to the minimum");
    EXPECT_EQ(w.params.cur_misc_val[FR_WALL], 0.0);
    // -0.0 == 0.0 is true, so the comparison above can't tell the two zeros apart; only the sign
    // bit shows that the minimum itself, printed as -0.00, was stored.
    EXPECT_TRUE(std::signbit(w.params.cur_misc_val[FR_WALL]));
    EXPECT_EQ(w.params.cur_misc_val[FR_GRAV], default_params.cur_misc_val[FR_GRAV]);
    // Limits are printed in the slider's own format: 200 here without decimals, where Kspring's
    // maximum reads 10000000.00.
    r = act_slider_text(w, SL_GSNAP, "1e9");
    EXPECT_EQ(text_of(r.message), "Grid spacing: 1e9 is above the maximum 200; set to the maximum");
}

TEST_F(PanelRules, ATypedValueGoesToTheSelection)
{
    int a = add_mass(w, 100, 100).elastic(0.5);
    int b = add_mass(w, 200, 100).elastic(0.5);
    int s = add_spring(w, a, b).k(2, 2);
    // One mass and one spring are selected together, so each slider has to pick out the kind of
    // object it applies to. Mass b stays unselected and must keep its value.
    w.masses[a].status |= S_SELECTED;
    w.springs[s].status |= S_SELECTED;
    // A new mass also changes the radius, so AR_DRAW comes with AR_VALUES; the spring's damping
    // further down asks for no redraw.
    EXPECT_EQ(act_slider_text(w, SL_MASS, "7").flags, AR_VALUES | AR_DRAW);
    EXPECT_EQ(w.masses[a].mass_val, 7);
    EXPECT_EQ(w.masses[a].radius, mass_radius(w, 7));
    EXPECT_EQ(w.masses[b].mass_val, 1);
    EXPECT_EQ(act_slider_text(w, SL_KDAMP, "3.5").flags, AR_VALUES);
    EXPECT_EQ(w.springs[s].kd, 3.5);
    // One undo step each, taking the value and the selection's back.
    ASSERT_EQ(act_undo(w).flags, AR_ALL);
    // Undo runs newest first: the damping goes back to 2 before the mass goes back to 1.
    EXPECT_EQ(w.springs[s].kd, 2);
    EXPECT_EQ(w.params.cur_kd, default_params.cur_kd);
    ASSERT_EQ(act_undo(w).flags, AR_ALL);
    EXPECT_EQ(w.masses[a].mass_val, 1);
}

// Return on an empty box sets nothing, but the value the slider shows goes
// to the selection, as an arrow's release sends it: in an undo step that
// takes the selection's value back, and in none when nothing changed.
TEST_F(PanelRules, AnEmptyEntrySendsTheShownValueToTheSelectionInAnUndoStep)
{
    // The mass weighs 3 while the panel shows 2, so sending the shown value makes a visible
    // change.
    int a = add_mass(w, 100, 100).weight(3).radius_from_weight();
    w.masses[a].status |= S_SELECTED;
    w.params.cur_mass = 2;
    // AR_VALUES is absent because the panel's own value stays at 2; only the mass and its radius
    // change.
    EXPECT_EQ(act_slider_text(w, SL_MASS, "   ").flags, AR_DRAW);
    EXPECT_EQ(w.masses[a].mass_val, 2);
    EXPECT_EQ(w.masses[a].radius, mass_radius(w, 2));
    EXPECT_EQ(w.params.cur_mass, 2);
    EXPECT_EQ(steps(), 1);
    // The flags are the same as for a real change, so a caller can't tell from them whether an
    // undo step was left; the history count is what shows it.
    EXPECT_EQ(act_slider_text(w, SL_MASS, "").flags, AR_DRAW);  // the same value again
    EXPECT_EQ(steps(), 1);
    ASSERT_EQ(act_undo(w).flags, AR_ALL);
    EXPECT_EQ(w.masses[a].mass_val, 3);
    EXPECT_EQ(w.masses[a].radius, mass_radius(w, 3));
}

TEST_F(PanelRules, SetSliderClampsAndTakesOnlyFiniteNumbers)
{
    // A number past a limit is set to that limit and leaves an undo step: 2 becomes 1 for the
    // elasticity, 500 becomes 200 for the grid. NaN and infinity are dropped instead, so the 0
    // expected for them is the viscosity's untouched default. This differs from typed text, where
    // an overflowing number is clamped.
    struct Case {
        int index;
        double v, want;
        int flags;
    } cases[] = {
        {SL_ELAST, 0.25, 0.25, AR_VALUES}, {SL_ELAST, 2, 1, AR_VALUES},
        {SL_DT, 0, 0.0001, AR_VALUES},     {SL_GSNAP, 500, 200, AR_VALUES},
        {SL_VISC, NAN, 0, AR_NONE},        {SL_VISC, INFINITY, 0, AR_NONE},
        {SL_FORCE1, -5, 0, AR_VALUES},  // gravity's magnitude starts at 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        World cw;
        EXPECT_EQ(act_set_slider(cw, c.index, c.v).flags, c.flags);
        EXPECT_EQ(*slider_value(cw, c.index), c.want);
        EXPECT_EQ(history_undo_count(cw), c.flags == AR_NONE ? 0 : 1);
    }
    // SL_NUM is one past the last slider and -1 one before the first. Both setters do nothing, and
    // slider_value answers null, so a caller must check the pointer before it reads through it.
    EXPECT_EQ(act_set_slider(w, SL_NUM, 1).flags, AR_NONE);
    EXPECT_EQ(act_set_slider(w, -1, 1).flags, AR_NONE);
    EXPECT_EQ(slider_value(w, SL_NUM), nullptr);
}

// --- the arrows ------------------------------------------------------------------

TEST_F(PanelRules, AnArrowPressLeavesOneUndoStepAndButtonOneMovesOneStep)
{
    // Button 1 moves the value by one step at the press: 5 + 0.01 = 5.01. With buttons 2 and 3 the
    // press leaves the value at 5, and the movement comes from the repeat ticks.
    struct Case {
        int index, direction, button;
        double start, want;
    } cases[] = {
        {SL_KSPRING, 1, 1, 5, 5.01}, {SL_KSPRING, -1, 1, 5, 4.99},   {SL_KSPRING, 1, 2, 5, 5},
        {SL_KSPRING, -1, 3, 5, 5},   {SL_DT, -1, 1, 0.0001, 0.0001},  // at the minimum
        {SL_GSNAP, 1, 1, 200, 200},  {SL_FORCE2, 1, 1, 0, 0.05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.direction << " " << c.button);
        World cw;
        // Writing through the pointer bypasses the action, so setting the start value leaves no
        // undo step and the count below belongs to the press alone.
        double *v = slider_var(cw.params, c.index, cw.chosen_force);
        *v = c.start;
        EXPECT_EQ(act_slider_arrow(cw, c.index, c.direction, c.button).flags, AR_VALUES);
        // 5 + 0.01 is rounded in binary, so the comparison allows a few units in the last place.
        EXPECT_DOUBLE_EQ(*v, c.want);
        // The step is recorded even where the value can't move, as at the minimum of SL_DT, or
        // doesn't move yet, as with buttons 2 and 3.
        EXPECT_EQ(history_undo_count(cw), 1);
    }
}

// Stepping below the wall exponent's negative-zero minimum stores that zero.
TEST_F(PanelRules, SteppingDownFromZeroLandsOnTheNegativeZeroMinimum)
{
    w.chosen_force = FR_WALL;
    w.params.cur_misc_val[FR_WALL] = 0.0;
    // One step down from 0.0 falls below the minimum, and the clamp replaces it with the minimum
    // itself, sign included.
    act_slider_arrow(w, SL_FORCE2, -1, 1);
    EXPECT_EQ(w.params.cur_misc_val[FR_WALL], 0.0);
    EXPECT_TRUE(std::signbit(w.params.cur_misc_val[FR_WALL]));
}

// A held arrow keeps its first speed for 2 s; then its step grows ten-fold
// for each further second, up to a hundredth of the range, never below the
// first speed.
TEST_F(PanelRules, AHeldArrowSpeedsUpAfterTwoSecondsUpToAHundredthOfTheRange)
{
    // For a hold of 2 s or more the step is the first speed times ten to the power of the whole
    // seconds held less one. Kdamp with button 3 starts at 0.1; after 4.5 s that is 0.1 * 10^3 =
    // 100. The cap is the range divided by 100, so 10000000 / 100 = 100000 from 7 s on. With
    // FR_CMASS the range runs from -1e7 to 1e7, which doubles the cap to 200000.
    struct Case {
        int index, f, button;
        double held, step;
    } cases[] = {
        {SL_KDAMP, FR_GRAV, 3, 0.0, 0.1},       {SL_KDAMP, FR_GRAV, 3, 1.0, 0.1},
        {SL_KDAMP, FR_GRAV, 3, 1.999, 0.1},     {SL_KDAMP, FR_GRAV, 3, 2.0, 1.0},
        {SL_KDAMP, FR_GRAV, 3, 2.999, 1.0},     {SL_KDAMP, FR_GRAV, 3, 3.0, 10.0},
        {SL_KDAMP, FR_GRAV, 3, 4.5, 100.0},     {SL_KDAMP, FR_GRAV, 3, 6.0, 10000.0},
        {SL_KDAMP, FR_GRAV, 3, 7.0, 100000.0},  {SL_KDAMP, FR_GRAV, 3, 60.0, 100000.0},
        {SL_KDAMP, FR_GRAV, 2, 1.5, 0.01},      {SL_KDAMP, FR_GRAV, 2, 2.5, 0.1},
        {SL_KDAMP, FR_GRAV, 2, 9.0, 100000.0},  {SL_ELAST, FR_GRAV, 2, 5.0, 0.01},
        {SL_GSNAP, FR_GRAV, 3, 3.0, 10.0},       // the first speed stays above the cap
        {SL_FORCE1, FR_CMASS, 3, 60.0, 200000},  // the chosen force's range
        {SL_FORCE1, FR_GRAV, 3, 60.0, 100000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "slider " << c.index << " button " << c.button << " held " << c.held);
        // The tolerance is relative, as the steps run from 0.01 to 200000 and no single absolute
        // one would suit both ends.
        EXPECT_NEAR(slider_repeat_step(c.index, c.f, c.button, c.held), c.step, c.step * 1e-9);
    }
}

TEST_F(PanelRules, ATickMovesTheValueWithinTheRangeAndLeavesNoUndoStep)
{
    // Button 3 held for 4.5 s steps by 100, giving 5000100; button 2 at 0 s then takes off 0.01.
    w.params.cur_kd = 5000000;
    EXPECT_EQ(act_slider_repeat(w, SL_KDAMP, 1, 3, 4.5).flags, AR_VALUES);
    EXPECT_DOUBLE_EQ(w.params.cur_kd, 5000100);
    act_slider_repeat(w, SL_KDAMP, -1, 2, 0);
    EXPECT_DOUBLE_EQ(w.params.cur_kd, 5000099.99);
    // The full step of 100000 would overshoot, so the value stops at the maximum.
    w.params.cur_kd = 9999999;
    act_slider_repeat(w, SL_KDAMP, 1, 3, 60);
    EXPECT_EQ(w.params.cur_kd, 1e7);
    // The press has already recorded the state before the hold. If ticks recorded too, one long
    // hold would take many undos to reverse.
    EXPECT_EQ(steps(), 0);
}

TEST_F(PanelRules, AnArrowsReleaseSendsTheValueToTheSelection)
{
    int a = add_mass(w, 100, 100);
    int b = add_mass(w, 200, 100);
    int s = add_spring(w, a, b).k(2, 2);
    w.springs[s].status |= S_SELECTED;
    // The press moves only the panel's value, from 1 to 1.01; the spring keeps its 2 until the
    // release.
    act_slider_arrow(w, SL_KSPRING, 1, 1);
    EXPECT_EQ(w.springs[s].ks, 2);  // not yet
    EXPECT_EQ(act_slider_release(w, SL_KSPRING).flags, AR_NONE);
    EXPECT_DOUBLE_EQ(w.springs[s].ks, 1.01);
    // The release adds no step of its own: the one counted here is the press's.
    EXPECT_EQ(steps(), 1);
}

// --- check boxes -------------------------------------------------------------------

TEST_F(PanelRules, EachCheckBoxSwitchesItsFlagInOneUndoStep)
{
    // The pointer to member lets one loop check every box against its own field of sim_state. Only
    // the two boxes that change what is drawn ask for AR_DRAW.
    struct Case {
        int k;
        char sim_state::*flag;
        int flags;
    } cases[] = {
        {CB_FIXED_MASS, &sim_state::fix_mass, AR_VALUES | AR_DRAW},
        {CB_SHOW_SPRINGS, &sim_state::show_spring, AR_VALUES | AR_DRAW},
        {CB_ADAPTIVE_STEP, &sim_state::adaptive_step, AR_VALUES},
        {CB_GRID_SNAP, &sim_state::grid_snap, AR_VALUES},
        {CB_WALL_TOP, &sim_state::w_top, AR_VALUES},
        {CB_WALL_LEFT, &sim_state::w_left, AR_VALUES},
        {CB_WALL_RIGHT, &sim_state::w_right, AR_VALUES},
        {CB_WALL_BOTTOM, &sim_state::w_bottom, AR_VALUES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.k);
        World cw;
        char was = cw.params.*c.flag;
        // The address is compared, not just the value, so two boxes with equal defaults can't be
        // mixed up unnoticed.
        EXPECT_EQ(check_box_flag(cw, c.k), &(cw.params.*c.flag));
        EXPECT_EQ(act_check_box(cw, c.k, !was).flags, c.flags);
        EXPECT_EQ(cw.params.*c.flag, was ? 0 : 1);
        EXPECT_EQ(history_undo_count(cw), 1);
        act_undo(cw);
        EXPECT_EQ(cw.params.*c.flag, was);
    }
    EXPECT_EQ(check_box_flag(w, CB_NUM), nullptr);
    EXPECT_EQ(act_check_box(w, CB_NUM, true).flags, AR_NONE);
    EXPECT_EQ(steps(), 0);
}

TEST_F(PanelRules, FixedMassFixesAndFreesTheSelection)
{
    int a = add_mass(w, 100, 100).status(S_SELECTED | S_TEMPFIXED);
    int b = add_mass(w, 200, 100);
    act_check_box(w, CB_FIXED_MASS, true);
    // Both bits are masked and the result must equal S_FIXED alone: fixing a mass also clears
    // S_TEMPFIXED.
    EXPECT_EQ(w.masses[a].status & (S_FIXED | S_TEMPFIXED), S_FIXED);
    EXPECT_EQ(w.masses[b].status & S_FIXED, 0);
    act_check_box(w, CB_FIXED_MASS, false);
    EXPECT_EQ(w.masses[a].status & S_FIXED, 0);
}

// --- forces ----------------------------------------------------------------------

TEST_F(PanelRules, SwitchingAForceOnChoosesItAndClampsItsValuesOnly)
{
    // These go straight into the parameters, past the limits that the actions keep. FR_CENTER's
    // value is the control: it is not the force being switched, so it has to stay at 3e7.
    w.params.cur_grav_val[FR_CMASS] = 2e7;
    w.params.cur_misc_val[FR_CMASS] = -5;
    w.params.cur_grav_val[FR_CENTER] = 3e7;
    EXPECT_EQ(act_switch_force(w, FR_CMASS, true).flags, AR_FORCE);
    EXPECT_EQ(w.params.force_on[FR_CMASS], 1);
    EXPECT_EQ(w.chosen_force, FR_CMASS);
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], 1e7);
    EXPECT_EQ(w.params.cur_misc_val[FR_CMASS], 0);
    EXPECT_EQ(w.params.cur_grav_val[FR_CENTER], 3e7);
    // The force sliders have no storage of their own: slider_value points into the chosen force's
    // element, so a pointer taken before a new choice still refers to the old force.
    EXPECT_EQ(slider_value(w, SL_FORCE1), &w.params.cur_grav_val[FR_CMASS]);
    EXPECT_EQ(steps(), 1);
    // Off: the choice stays, and so do the values.
    act_switch_force(w, FR_GRAV, true);
    w.params.cur_grav_val[FR_CMASS] = 2e7;
    // Switching off reports AR_NONE but still records an undo step, which makes three with the two
    // switches on.
    EXPECT_EQ(act_switch_force(w, FR_CMASS, false).flags, AR_NONE);
    EXPECT_EQ(w.params.force_on[FR_CMASS], 0);
    EXPECT_EQ(w.chosen_force, FR_GRAV);
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], 2e7);
    EXPECT_EQ(steps(), 3);
    // An undo takes back a switch and its choice together.
    act_undo(w);
    EXPECT_EQ(w.params.force_on[FR_CMASS], 1);
    // The first undo brought FR_CMASS back on; this one takes back gravity's switch, and the
    // choice returns to FR_CMASS with it.
    act_undo(w);
    EXPECT_EQ(w.chosen_force, FR_CMASS);
    EXPECT_EQ(w.params.force_on[FR_GRAV], 0);
    EXPECT_EQ(act_switch_force(w, BF_NUM, true).flags, AR_NONE);
    EXPECT_EQ(act_switch_force(w, -1, true).flags, AR_NONE);
}

TEST_F(PanelRules, ChoosingAForceLeavesItsSwitchAndClampsItsValues)
{
    // 400 is past the limit of 360 for gravity's direction. It survives because only the newly
    // chosen force is clamped.
    w.params.cur_misc_val[FR_GRAV] = 400;
    w.params.cur_grav_val[FR_WALL] = -3e7;
    EXPECT_EQ(act_choose_force(w, FR_WALL).flags, AR_FORCE);
    EXPECT_EQ(w.chosen_force, FR_WALL);
    EXPECT_EQ(w.params.force_on[FR_WALL], 0);
    EXPECT_EQ(w.params.cur_grav_val[FR_WALL], -1e7);
    EXPECT_EQ(w.params.cur_misc_val[FR_GRAV], 400);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(act_choose_force(w, BF_NUM).flags, AR_NONE);
    EXPECT_EQ(steps(), 1);
}

// --- the start-up and the drawn steps ---------------------------------------------------

TEST_F(PanelRules, TheStartSwitchesEveryForceOffAndChoosesGravity)
{
    // Everything begins opposite to what the start should leave: all forces on, another one
    // chosen, and values out of range for both gravity and the wall.
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 1;
    w.chosen_force = FR_WALL;
    w.params.cur_grav_val[FR_GRAV] = -4;
    w.params.cur_grav_val[FR_WALL] = 4e7;
    EXPECT_EQ(act_panel_start(w).flags, AR_ALL);
    for (int f = 0; f < BF_NUM; f++)
        EXPECT_EQ(w.params.force_on[f], 0) << f;
    EXPECT_EQ(w.chosen_force, FR_GRAV);
    EXPECT_EQ(w.params.cur_grav_val[FR_GRAV], 0);
    // The wall's value stays out of range until that force is chosen or switched on, as the start
    // clamps only gravity's.
    EXPECT_EQ(w.params.cur_grav_val[FR_WALL], 4e7);
    EXPECT_EQ(steps(), 0);
}

TEST_F(PanelRules, DrawnStepsBringAnAdaptiveStepWithinItsSlider)
{
    // With the adaptive step on, AR_VALUES comes back even for 0.3, which needs no clamping, since
    // the run may have changed the step and the panel must show it. With it off, a value out of
    // range is left as it is.
    struct Case {
        char adaptive;
        double dt, shown;
        int flags;
    } cases[] = {
        {1, 1.7, 1.0, AR_VALUES}, {1, 0.00002, 0.0001, AR_VALUES}, {1, 0.3, 0.3, AR_VALUES},
        {0, 1.7, 1.7, AR_NONE},   {0, 0.00002, 0.00002, AR_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.adaptive) << " " << c.dt);
        World cw;
        cw.params.adaptive_step = c.adaptive;
        cw.params.cur_dt = c.dt;
        EXPECT_EQ(act_steps_drawn(cw).flags, c.flags);
        EXPECT_EQ(cw.params.cur_dt, c.shown);
        EXPECT_EQ(history_undo_count(cw), 0);
    }
}

// --- what follows a selection, an undo, a load ----------------------------------------

TEST_F(PanelRules, ASelectionsValuesComeToThePanelWithinTheRanges)
{
    int a = add_mass(w, 100, 100).weight(0.001);  // below the slider's minimum
    w.params.cur_dt = 7;                          // an adaptive run's step, say
    // The mass's 0.001 is raised to 0.01 for the panel only; the mass itself keeps 0.001, so
    // selecting never alters the structure. The time step is clamped in the same pass, from 7 to
    // 1.
    action_result r = act_select_all(w);
    EXPECT_EQ(r.flags, AR_DRAW | AR_VALUES);
    EXPECT_EQ(w.params.cur_mass, 0.01);
    EXPECT_EQ(w.params.cur_dt, 1.0);
    EXPECT_EQ(w.masses[a].mass_val, 0.001);
    // Nothing new to report: nothing to show.
    w.masses[a].mass_val = 0.01;
    // The mass now matches the panel's 0.01, so AR_VALUES is absent and the clamping pass is
    // skipped too: the 7 stays.
    w.params.cur_dt = 7;
    EXPECT_EQ(act_select_all(w).flags, AR_DRAW);
    EXPECT_EQ(w.params.cur_dt, 7);
}

TEST_F(PanelRules, UndoStopsTheRunAndClampsForTheForceItBringsBack)
{
    w.chosen_force = FR_CMASS;
    w.params.cur_grav_val[FR_CMASS] = -2e7;  // recorded out of range
    w.params.cur_dt = 3;
    // The history keeps the state exactly as it stands, out-of-range values included, so the
    // clamping has to happen when the state comes back.
    history_record(w);
    w.chosen_force = FR_GRAV;
    w.params.cur_visc = 4;
    w.run.running = true;
    EXPECT_EQ(act_undo(w).flags, AR_ALL);
    EXPECT_FALSE(w.run.running);
    EXPECT_EQ(w.chosen_force, FR_CMASS);
    // The clamp must use the force that the undo restores. Its range reaches down to -1e7, while
    // gravity's, chosen until then, starts at 0 and would have given 0.
    EXPECT_EQ(w.params.cur_grav_val[FR_CMASS], -1e7);
    EXPECT_EQ(w.params.cur_dt, 1.0);
    EXPECT_EQ(act_redo(w).flags, AR_ALL);
    EXPECT_EQ(w.params.cur_visc, 4);
    w.run.running = true;
    // There is nothing left to redo, yet the run is stopped all the same: a refused redo is not
    // without effect.
    EXPECT_EQ(act_redo(w).flags, AR_REFUSED);
    EXPECT_FALSE(w.run.running);
}

TEST_F(PanelRules, UndoAndRedoSayWhetherTheyHaveAStep)
{
    EXPECT_FALSE(can_undo(w));
    EXPECT_FALSE(can_redo(w));
    act_set_slider(w, SL_VISC, 2);
    EXPECT_TRUE(can_undo(w));
    EXPECT_FALSE(can_redo(w));
    // The undo moves the only step over to the redo side, so the two answers swap; the redo swaps
    // them back.
    act_undo(w);
    EXPECT_FALSE(can_undo(w));
    EXPECT_TRUE(can_redo(w));
    act_redo(w);
    EXPECT_TRUE(can_undo(w));
    EXPECT_FALSE(can_redo(w));
}

// --- what a slider shows ----------------------------------------------------------

TEST_F(PanelRules, ASliderShowsItsTableEntryAndTheChosenForcesNamesAndRanges)
{
    for (int f = 0; f < BF_NUM; f++) {
        // slider_shown takes no force argument and reads the choice from the World, so the force
        // has to be chosen before the sliders are looked at.
        act_choose_force(w, f);
        for (int i = 0; i < SL_NUM; i++) {
            SCOPED_TRACE(testing::Message() << "force " << f << ", slider " << i);
            slider_view v = slider_shown(w, i);
            EXPECT_STREQ(v.label, slider_label(i, f));
            EXPECT_STREQ(v.format, slider_limits[i].format);
            EXPECT_EQ(v.min, slider_min(i, f));
            EXPECT_EQ(v.max, slider_max(i, f));
            EXPECT_EQ(v.step, slider_limits[i].step);
        }
    }
    // The force sliders' names and ranges differ between forces.
    act_choose_force(w, FR_GRAV);
    // The loop above compares two lookups that would still agree if both ignored the force; these
    // checks show that the force does matter.
    slider_view gravity = slider_shown(w, SL_FORCE2);
    act_choose_force(w, FR_CMASS);
    slider_view centre = slider_shown(w, SL_FORCE2);
    EXPECT_STRNE(gravity.label, centre.label);
    EXPECT_NE(gravity.min, centre.min);
    // The cast gives both list elements the type int, without which the list's type can't be
    // deduced. An index out of range yields empty strings, not null ones, so the label and format
    // can be read without a check.
    for (int i : {-1, (int)SL_NUM}) {
        slider_view none = slider_shown(w, i);
        EXPECT_STREQ(none.label, "");
        EXPECT_STREQ(none.format, "");
        EXPECT_EQ(none.min, 0.0);
        EXPECT_EQ(none.max, 0.0);
        EXPECT_EQ(none.step, 0.0);
    }
}

class FileRules : public PanelRules {
protected:
    qmtest::scratch_dir dir{"qm-panel-rules"};

    // A file whose values lie past the sliders' ranges.
    std::string wild_file()
    {
        // A separate World builds the file, so w's history and parameters are untouched when a
        // test begins to count.
        World src;
        add_mass(src, 100, 100);
        src.params.cur_mass = 0.001;
        src.params.cur_dt = 5;
        src.params.cur_grav_val[FR_GRAV] = -10;
        std::string p = dir.file("wild.qmf");
        // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
        // function returning a string can't do.
        EXPECT_EQ(save_file(src, p.c_str()), FS_OK);
        return p;
    }
};

TEST_F(FileRules, ALoadIsOneUndoStepAndItsValuesComeWithinTheRanges)
{
    std::string p = wild_file();
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", p.c_str());
    // Preset to a status the load must not give, so FS_OK can only have come from the command.
    file_status st = FS_NOT_DATA_FILE;
    action_result r = act_file_command(w, name, F_LOAD, "see the log", &st);
    EXPECT_EQ(st, FS_OK);
    EXPECT_EQ(r.flags, AR_ALL);
    EXPECT_EQ(text_of(r.message), "Loaded " + p);
    EXPECT_EQ(w.params.cur_mass, 0.01);
    EXPECT_EQ(w.params.cur_dt, 1.0);
    EXPECT_EQ(w.params.cur_grav_val[FR_GRAV], 0);
    EXPECT_EQ(steps(), 1);
    // An insert alike.
    EXPECT_EQ(act_open_path(w, p.c_str(), true, "see the log").flags, AR_ALL);
    // One mass came from the load and one from the insert, which adds to the structure instead of
    // replacing it.
    EXPECT_EQ(qmtest::live_masses(w), 2);
    EXPECT_EQ(steps(), 2);
}

TEST_F(FileRules, AFailedLoadIsRefusedAndLeavesNoUndoStep)
{
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", dir.file("missing").c_str());
    // A time step out of range serves as a marker: had the failed load run the clamping, it would
    // have become 1.
    w.params.cur_dt = 5;
    file_status st = FS_OK;
    action_result r = act_file_command(w, name, F_LOAD, "see the log", &st);
    EXPECT_EQ(st, FS_OPEN_FAILED);
    EXPECT_EQ(r.flags, AR_REFUSED);
    // The name was given without an extension; the message shows the one the command added, then
    // the system's text for a file that isn't there.
    EXPECT_EQ(text_of(r.message),
              "Cannot load " + dir.file("missing.qmf") + ": No such file or directory");
    EXPECT_EQ(w.params.cur_dt, 5);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(act_open_path(w, dir.file("missing").c_str(), false, "see the log").flags,
              AR_REFUSED);
    EXPECT_EQ(steps(), 0);
}

TEST_F(FileRules, ASaveChangesNothingAndSaysWhereItWrote)
{
    add_mass(w, 10, 10);
    // As with a failed load, the 5 shows that saving doesn't clamp the panel's values.
    w.params.cur_dt = 5;
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", dir.file("out").c_str());
    action_result r = act_file_command(w, name, F_SAVE, "see the log");
    EXPECT_EQ(r.flags, AR_NONE);
    EXPECT_EQ(text_of(r.message), "Saved " + dir.file("out.qmf"));
    EXPECT_TRUE(dir.exists("out.qmf"));
    EXPECT_EQ(w.params.cur_dt, 5);
    EXPECT_EQ(steps(), 0);
}

TEST_F(FileRules, TheRecoveryFileAtStartUpAndWithCtrlR)
{
    const char *had = std::getenv("XDG_STATE_HOME");
    // The text is copied at once, because setenv may invalidate the pointer that getenv returned.
    // After that, had serves only as a null test.
    std::string kept_state = had ? had : "";
    // This must come before the first recovery call, so that the recovery file is looked for under
    // the scratch directory and not in the user's own state directory.
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    recovery_reset();
    // Nothing kept: Ctrl-R is refused.
    action_result r = act_recovery_start(w, false);
    EXPECT_EQ(r.flags, AR_NONE);
    EXPECT_EQ(r.message, nullptr);
    r = act_open_kept_recovery(w, "see the log");
    EXPECT_EQ(r.flags, AR_REFUSED);
    EXPECT_EQ(text_of(r.message), "No recovery file was kept at start-up");
    // A file an earlier run left, recovered at the start.
    std::string wild = wild_file();
    // The recovery state outlives any single World, so it is reset before each simulated start-up;
    // otherwise the previous one would carry over.
    recovery_reset();
    std::string shared = recovery_file();
    // Both paths lie under the scratch directory, so the rename stays within one file system. It
    // is an ASSERT because every check below depends on the file being in place.
    ASSERT_EQ(std::rename(wild.c_str(), shared.c_str()), 0) << shared;
    World started;
    r = act_recovery_start(started, true);
    EXPECT_EQ(r.flags, AR_ALL);
    EXPECT_EQ(text_of(r.message), "Recovered 1 mass from " + shared);
    EXPECT_EQ(started.params.cur_mass, 0.01);
    // Recovering at the start leaves no undo step, so the user can't undo back to the empty World.
    EXPECT_EQ(history_undo_count(started), 0);
    // Kept instead, then opened with Ctrl-R in one undo step.
    recovery_reset();
    World later;
    r = act_recovery_start(later, false);
    // Declining the recovery changes nothing in the World, hence AR_NONE, but a message is given;
    // with no file found, the message was null.
    EXPECT_EQ(r.flags, AR_NONE);
    ASSERT_NE(r.message, nullptr);
    r = act_open_kept_recovery(later, "see the log");
    EXPECT_EQ(r.flags, AR_ALL);
    EXPECT_EQ(later.params.cur_dt, 1.0);
    // Opened later, the same content counts as a user's action and can be undone, unlike the
    // recovery at the start.
    EXPECT_EQ(history_undo_count(later), 1);
    recovery_reset();
    // A variable that was unset is removed again, not left as an empty string, since the two can
    // mean different things to a reader of the environment.
    if (had)
        setenv("XDG_STATE_HOME", kept_state.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

}  // namespace
