// Starting, stopping and stepping the run, its pacing and what the strip
// says about it.
#include "app/run.h"

#include "app/draw.h"
#include "app/panel.h"
#include "app/strip.h"
#include "core/actions.h"
#include "core/energy.h"
#include "core/history.h"
#include "core/pacing.h"
#include "core/phys.h"
#include "widget/widget.h"

namespace {

pacer pace;

// Masses removed since the run (or the single step) began, for the message.
unsigned long removed_at_start;

void show_removals() { strip_message(removal_message(removed_masses - removed_at_start)); }

}  // namespace

void run_started()
{
    removed_at_start = removed_masses;
    pace_restart(pace);
    show_status();
}

void run_stopped()
{
    pace_restart(pace);
    // The last timed redraw may be several steps old: draw where the
    // masses are now.
    review_system(1);
    show_status();
}

void run_toggle()
{
    int next = action == ACTION_STOPPED ? ACTION_RUNNING : ACTION_STOPPED;
    widget_change(W_MBUTTON, ACTION_RUNNING);
    update_mbutton(action, next);
    action = next;
    widget_notify(W_MBUTTON, ACTION_RUNNING);
}

void run_stop()
{
    if (action != ACTION_STOPPED)
        run_toggle();
}

void run_single_step()
{
    if (action != ACTION_STOPPED)
        return;
    removed_at_start = removed_masses;
    action_result r = act_single_step();
    pace_stepped(pace, last_dt);
    if (r.message != nullptr)
        strip_message(r.message);
    review_system(1);
    show_status();
}

bool run_step()
{
    unsigned long before = removed_masses;
    bool due = animate_obj();
    pace_stepped(pace, last_dt);
    if (removed_masses != before)
        show_removals();
    return due;
}

double run_wait() { return pace_wait(pace, pace_clock()); }

double run_speed() { return pace.speed; }

void run_set_speed(double speed)
{
    pace_set_speed(pace, speed);
    show_status();
}

void show_status()
{
    char line[STATUS_LINE_SIZE];
    format_status(line, sizeof line, current_status(simulated_time, mst.cur_dt, pace.speed));
    strip_status(line);
}
