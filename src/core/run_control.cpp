// The run's state and what starting, stopping, stepping and the speed keys
// do to it, the same for every front end.
#include "core/run_control.h"

#include "core/energy.h"
#include "core/history.h"
#include "core/phys.h"
#include "core/quivermesh.h"

bool run_control::set_running(bool on)
{
    if (on == running)
        return false;
    if (on) {
        history_record();
        removed_at_start = removed_masses;
    }
    running = on;
    pace_restart(pace);
    return true;
}

double run_control::wait(double now) { return pace_wait(pace, now); }

run_step_result run_control::step()
{
    if (!running)
        return {false, nullptr};
    unsigned long before = removed_masses;
    bool redraw = animate_obj();
    pace_stepped(pace, last_dt);
    if (removed_masses == before)
        return {redraw, nullptr};
    return {redraw, removal_message(removed_masses - removed_at_start)};
}

action_result run_control::single_step()
{
    if (running)
        return {AR_NONE, nullptr};
    removed_at_start = removed_masses;
    action_result r = act_single_step();
    pace_stepped(pace, last_dt);
    return r;
}

void run_control::set_speed(double s) { pace_set_speed(pace, s); }
void run_control::faster() { set_speed(speed_faster(pace.speed)); }
void run_control::slower() { set_speed(speed_slower(pace.speed)); }
void run_control::unpaced() { set_speed(SPEED_UNPACED); }

int run_control::status_line(char *buf, size_t size) const
{
    // The reached speed belongs to the run going on; stopped, there is none.
    return format_status(buf, size,
                         current_status(simulated_time, mst.cur_dt, pace.speed,
                                        running ? pace.reached : REACHED_UNKNOWN));
}
