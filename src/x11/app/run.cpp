// The X side of the run: the Go! button, the strip and the redraws around
// the core's run control.
#include "app/run.h"

#include "app/draw.h"
#include "app/panel.h"
#include "app/strip.h"
#include "core/energy.h"
#include "core/run_control.h"
#include "widget/widget.h"

namespace {

run_control run;

// The Go! button's variable is this program's word on whether the run goes
// (the toolkit flips it, the tests set it); the core's copy follows it.
run_control &ctl()
{
    run.running = action != ACTION_STOPPED;
    return run;
}

}  // namespace

void run_changing() { ctl().set_running(action == ACTION_STOPPED); }

void run_started() { show_status(); }

void run_stopped()
{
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
    action_result r = ctl().single_step();
    if (r.message != nullptr)
        strip_message(r.message);
    review_system(1);
    show_status();
}

bool run_step()
{
    run_step_result r = ctl().step();
    if (r.message != nullptr)
        strip_message(r.message);
    return r.redraw;
}

double run_wait() { return run.wait(pace_clock()); }

double run_speed() { return run.speed(); }

void run_set_speed(double speed)
{
    run.set_speed(speed);
    show_status();
}

void run_faster()
{
    run.faster();
    show_status();
}

void run_slower()
{
    run.slower();
    show_status();
}

void run_unpaced()
{
    run.unpaced();
    show_status();
}

void show_status()
{
    char line[STATUS_LINE_SIZE];
    run.status_line(line, sizeof line);
    strip_status(line);
}
