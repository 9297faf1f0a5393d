// The X side of the run: the Go! button, the strip and the redraws around
// the core's run control.
#include "app/run.h"

#include "app/app_world.h"
#include "app/draw.h"
#include "app/panel.h"
#include "app/strip.h"
#include "core/energy.h"
#include "core/run_control.h"
#include "core/world.h"
#include "widget/widget.h"

namespace {

// The Go! button's variable is this program's word on whether the run goes
// (a click on Go! and Space flip it, the tests set it); the world's run
// follows it.
World &ctl()
{
    World &w = app_world();
    w.run.running = panel.action != ACTION_STOPPED;
    return w;
}

}  // namespace

namespace {

int next_action() { return panel.action == ACTION_STOPPED ? ACTION_RUNNING : ACTION_STOPPED; }

// The run is about to start or stop: in the core first.
void run_changing() { run_set_running(ctl(), panel.action == ACTION_STOPPED); }

// The Go! button's variable has flipped: the run has started or stopped.
void run_changed(int next)
{
    panel.action = next;
    if (panel.action != ACTION_STOPPED) {
        show_status();
        return;
    }
    // The last timed redraw may be several steps old: draw where the
    // masses are now.
    review_system(1);
    show_status();
}

}  // namespace

void run_clicked()
{
    int next = next_action();
    run_changing();
    run_changed(next);
}

void run_toggle()
{
    int next = next_action();
    run_changing();
    update_mbutton(panel.action, next);
    run_changed(next);
}

void run_stop()
{
    if (panel.action != ACTION_STOPPED)
        run_toggle();
}

void run_single_step()
{
    if (panel.action != ACTION_STOPPED)
        return;
    action_result r = run_single_step(ctl());
    if (r.message != nullptr)
        strip_message(r.message);
    review_system(1);
    show_status();
}

bool run_step()
{
    run_step_result r = run_step(ctl());
    if (r.message != nullptr)
        strip_message(r.message);
    return r.redraw;
}

double run_wait() { return app_world().run.wait(pace_clock()); }

double run_speed() { return app_world().run.speed(); }

void run_set_speed(double speed)
{
    app_world().run.set_speed(speed);
    show_status();
}

void run_faster()
{
    app_world().run.faster();
    show_status();
}

void run_slower()
{
    app_world().run.slower();
    show_status();
}

void run_unpaced()
{
    app_world().run.unpaced();
    show_status();
}

void show_status()
{
    char line[STATUS_LINE_SIZE];
    run_status_line(app_world(), line, sizeof line);
    strip_status(line);
}
