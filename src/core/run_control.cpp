// The run's state and what starting, stopping, stepping and the speed keys
// do to it, the same for every front end.
#include "core/run_control.h"

#include "core/energy.h"
#include "core/history.h"
#include "core/lab.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/world.h"

bool run_set_running(World &w, bool on)
{
    run_control &r = w.run;
    // Without this, a second start during a run would record another undo step and restart the
    // removal count.
    if (on == r.running)
        return false;
    if (on) {
        history_record(w);
        r.removed_at_start = w.removed_masses;
    }
    r.running = on;
    pace_restart(r.pace);
    return true;
}

double run_control::wait(double now) { return pace_wait(pace, now); }

run_step_result run_step(World &w)
{
    run_control &r = w.run;
    if (!r.running)
        return {false, nullptr};
    // The count before the step decides whether there is a message, the count at the start of the
    // run what it says: if the run had removed 3 masses and this step removes 2, removal_message
    // gets 5.
    unsigned long before = w.removed_masses;
    lab_step_begin(w);
    bool redraw = animate_obj(w);
    lab_step_end(w);
    // last_dt is read after animate_obj, so the pacer gets the value as this step left it.
    pace_stepped(r.pace, w.last_dt);
    if (w.removed_masses == before)
        return {redraw, nullptr};
    return {redraw, removal_message(w.removed_masses - r.removed_at_start)};
}

action_result run_single_step(World &w)
{
    run_control &r = w.run;
    if (r.running)
        return {AR_NONE, nullptr};
    // Set before the step, since the field may still hold the count from the start of an earlier
    // run.
    r.removed_at_start = w.removed_masses;
    lab_step_begin(w);
    action_result result = act_single_step(w);
    lab_step_end(w);
    pace_stepped(r.pace, w.last_dt);
    return result;
}

void run_control::set_speed(double s) { pace_set_speed(pace, s); }
// The new speed is worked out from the current one and goes through set_speed, as every speed key
// does.
void run_control::faster() { set_speed(speed_faster(pace.speed)); }
void run_control::slower() { set_speed(speed_slower(pace.speed)); }
void run_control::unpaced() { set_speed(SPEED_UNPACED); }

int run_status_line(const World &w, char *buf, size_t size)
{
    const run_control &r = w.run;
    // The reached speed belongs to the run going on; stopped, there is none.
    return format_status(buf, size,
                         current_status(w, w.simulated_time, w.params.cur_dt, r.pace.speed,
                                        r.running ? r.pace.reached : REACHED_UNKNOWN));
}
