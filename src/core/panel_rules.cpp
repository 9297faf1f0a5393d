// The panel's rules: what setting, typing and stepping a slider, switching a
// check box or a force, choosing a force and the start-up do to the world.
#include "core/panel_rules.h"

#include <cmath>

#include "core/history.h"
#include "core/params.h"
#include "core/quivermesh.h"
#include "core/typed_value.h"
#include "core/world.h"

namespace {

// A held arrow repeats at its first speed for this long; then its step grows
// ten-fold for each further second, up to REPEAT_MOST_OF_RANGE of the
// slider's range per tick.
const double REPEAT_FAST_AFTER = 2.0;
const double REPEAT_MOST_OF_RANGE = 0.01;

enum { MESSAGE_SIZE = 160 };

bool is_slider(int index) { return index >= 0 && index < SL_NUM; }

// The pointer depends on w.chosen_force for the force sliders, so it is fetched anew at each use
// and not held across a change of force.
double *value_of(World &w, int index) { return slider_var(w.params, index, w.chosen_force); }

void clamp_slider(World &w, int index)
{
    clamp_value(value_of(w, index), slider_min(index, w.chosen_force),
                slider_max(index, w.chosen_force));
}

char *flag_of(sim_state &p, int k)
{
    // The entries must stay in the order of the check_box enum, since k indexes them directly. A
    // box added to the enum without a flag here would leave a null entry, which callers take as
    // "no such box".
    char *flags[CB_NUM] = {&p.fix_mass, &p.show_spring, &p.adaptive_step, &p.grid_snap,
                           &p.w_top,    &p.w_left,      &p.w_right,       &p.w_bottom};
    return k >= 0 && k < CB_NUM ? flags[k] : nullptr;
}

// The chosen force becomes f, its two values within f's ranges.
action_result choose(World &w, int f)
{
    // Set before the clamps, because clamp_slider finds both the value and its range through
    // w.chosen_force; the other way round, the previous force's values would be clamped.
    w.chosen_force = f;
    clamp_slider(w, SL_FORCE1);
    clamp_slider(w, SL_FORCE2);
    return {AR_FORCE, nullptr};
}

}  // namespace

action_result act_panel_start(World &w)
{
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    choose(w, FR_GRAV);
    return {AR_ALL, nullptr};
}

const double *slider_value(const World &w, int index)
{
    if (!is_slider(index))
        return nullptr;
    // The cast only lets slider_var take a const world; the result goes out as a pointer to const,
    // so a caller can't write through it.
    return slider_var(const_cast<sim_state &>(w.params), index, w.chosen_force);
}

slider_view slider_shown(const World &w, int index)
{
    if (!is_slider(index))
        return {"", "", 0.0, 0.0, 0.0};
    int f = w.chosen_force;
    const slider_limit &l = slider_limits[index];
    // The range and label follow the chosen force, while the format and step depend on the slider
    // alone.
    return {slider_label(index, f), l.format, slider_min(index, f), slider_max(index, f), l.step};
}

action_result act_set_slider(World &w, int index, double v)
{
    // Tested before history_record, so that a refused value leaves no undo step behind.
    if (!is_slider(index) || !std::isfinite(v))
        return {AR_NONE, nullptr};
    history_record(w);
    *value_of(w, index) = v;
    clamp_slider(w, index);
    // Applied after the clamp, so the selection gets the value within the range and not the raw v.
    action_result r = act_slider(w, slider_limits[index].id);
    r.flags |= AR_VALUES;
    return r;
}

action_result act_slider_text(World &w, int index, const char *text)
{
    if (!is_slider(index) || text == nullptr)
        return {AR_NONE, nullptr};
    int f = w.chosen_force;
    double lo = slider_min(index, f), hi = slider_max(index, f);
    typed_value r = read_typed_value(text, lo, hi);
    if (r.kind == TYPED_EMPTY) {
        // The shown value goes to the selection, in an undo step when that
        // changes it.
        const bool prepared = history_prepare(w);
        action_result done = act_slider_release(w, index);
        if (prepared)
            history_commit_if_changed(w);
        return done;
    }
    // The result carries a pointer to this buffer, so it must outlive the call. The text holds
    // until the next non-empty entry on the same thread overwrites it; a front end that keeps it
    // longer must copy it.
    thread_local char message[MESSAGE_SIZE];
    typed_value_message(message, sizeof message, r, slider_name(index, f), text,
                        slider_limits[index].format, lo, hi);
    if (r.kind == TYPED_NOT_NUMBER)
        return {AR_REFUSED, message};
    action_result done = act_set_slider(w, index, r.value);
    // A message from act_set_slider takes precedence; an empty buffer means there is nothing to
    // report, and message stays null.
    if (done.message == nullptr && message[0])
        done.message = message;
    return done;
}

action_result act_slider_arrow(World &w, int index, int direction, int button)
{
    if (!is_slider(index))
        return {AR_NONE, nullptr};
    history_record(w);
    // Buttons 2 and 3 change no value here, but still need the undo step above, as the repeat
    // ticks record none.
    if (button == 1) {
        double step = slider_limits[index].step;
        *value_of(w, index) += direction < 0 ? -step : step;
        clamp_slider(w, index);
    }
    return {AR_VALUES, nullptr};
}

double slider_repeat_step(int index, int f, int button, double held)
{
    if (!is_slider(index))
        return 0.0;
    double mult = button == 3 ? 10 : 1;
    double delta = slider_limits[index].step * mult;
    if (held >= REPEAT_FAST_AFTER) {
        // Ten-fold at 2 s, a hundred-fold at 3 s, ...; never smaller than
        // the first speed, even where that is more than the cap.
        double most = (slider_max(index, f) - slider_min(index, f)) * REPEAT_MOST_OF_RANGE;
        double grown = delta;
        // With step 1 and range 0 to 10000, button 2 has a cap of 100: held 2.5 s gives 10, held 3
        // s gives 100, and longer holds stay there. Stopping at the cap also keeps a long hold
        // from overflowing. Where the first distance is 10 and the cap 5, the loop doesn't run and
        // delta stays 10.
        for (double t = REPEAT_FAST_AFTER; t <= held && grown > 0 && grown < most; t += 1.0)
            grown *= 10;
        if (grown > most)
            grown = most;
        if (grown > delta)
            delta = grown;
    }
    return delta;
}

action_result act_slider_repeat(World &w, int index, int direction, int button, double held)
{
    if (!is_slider(index))
        return {AR_NONE, nullptr};
    double delta = slider_repeat_step(index, w.chosen_force, button, held);
    if (direction < 0)
        *value_of(w, index) -= delta;
    else
        *value_of(w, index) += delta;
    // Only the slider's value moves during the repeat; the selection gets it at
    // act_slider_release.
    clamp_slider(w, index);
    return {AR_VALUES, nullptr};
}

action_result act_slider_release(World &w, int index)
{
    if (!is_slider(index))
        return {AR_NONE, nullptr};
    return act_slider(w, slider_limits[index].id);
}

const char *check_box_flag(const World &w, int k)
{
    return flag_of(const_cast<sim_state &>(w.params), k);
}

action_result act_check_box(World &w, int k, bool on)
{
    char *flag = flag_of(w.params, k);
    if (flag == nullptr)
        return {AR_NONE, nullptr};
    history_record(w);
    *flag = on ? 1 : 0;
    // The flag is already written here, since act_fixed_mass is handed only the world and not the
    // new state.
    switch (k) {
    case CB_FIXED_MASS: return {act_fixed_mass(w).flags | AR_VALUES, nullptr};
    case CB_SHOW_SPRINGS: return {AR_DRAW | AR_VALUES, nullptr};
    default: return {AR_VALUES, nullptr};
    }
}

action_result act_switch_force(World &w, int f, bool on)
{
    if (f < 0 || f >= BF_NUM)
        return {AR_NONE, nullptr};
    // The only record for the whole switch: choose makes none, so one undo takes back both the
    // flag and the chosen force.
    history_record(w);
    w.params.force_on[f] = on ? 1 : 0;
    if (!on)
        return {AR_NONE, nullptr};
    return choose(w, f);
}

action_result act_choose_force(World &w, int f)
{
    if (f < 0 || f >= BF_NUM)
        return {AR_NONE, nullptr};
    history_record(w);
    return choose(w, f);
}

action_result act_steps_drawn(World &w)
{
    if (!w.params.adaptive_step)
        return {AR_NONE, nullptr};
    // This changes the stored time step itself, not a copy for display, and records no undo step.
    clamp_slider(w, SL_DT);
    return {AR_VALUES, nullptr};
}
