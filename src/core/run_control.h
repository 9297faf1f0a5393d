// The run of the simulation as the user steers it, for any front end:
// starting and stopping (Go! and Space) with the undo step a run leaves,
// the steps of a running run at the pacer's times, the single step of a
// stopped run, the speed, the message about masses a run removed, and the
// status line.  The front end keeps only its own waiting, drawing and
// showing of messages.
#ifndef QUIVERMESH_RUN_CONTROL_H
#define QUIVERMESH_RUN_CONTROL_H

#include <cstddef>

#include "core/actions.h"
#include "core/pacing.h"

struct World;

// What one step of a running run did.
struct run_step_result {
    bool redraw;          // animate_obj's answer: a redraw is due
    const char *message;  // removal_message when this step removed masses, else nullptr
};

struct run_control {
    bool running = false;
    pacer pace;
    // removed_masses when the run (or the single step) began: the message
    // counts every mass the run has removed so far, not just the last step's.
    unsigned long removed_at_start = 0;

    // The speed (simulated time per wall second; SPEED_UNPACED: as fast as
    // the machine allows).  Every change restarts the pacing.
    double speed() const { return pace.speed; }
    void set_speed(double s);
    void faster();   // '+'
    void slower();   // '-'
    void unpaced();  // '*'

    // Seconds to wait, at wall time now (pace_clock, or a test's own
    // clock), before the next step of the run is due; 0: step now.
    double wait(double now);
};

// The run of world w (w.run).

// Starts (on) or stops the run; false, with nothing done, when it already
// is so.  The start records the undo step of the state the run starts
// from, so that one undo after a run brings that state back; the stop
// records nothing.  Either restarts the pacing.
bool run_set_running(World &w, bool on);

// One animation step of the running run, counted for the pacing; nothing
// ({false, nullptr}) while stopped.
run_step_result run_step(World &w);

// '.': one step of a stopped run after an undo step (act_single_step), its
// removal message counting from this step alone; AR_NONE with nothing done
// while running.
action_result run_single_step(World &w);

// Writes the status line of the present state (simulated time, the
// parameters' step, the run's speed and, while the run falls behind it, the
// speed it reaches, counts, energy) into buf, as format_status does.
int run_status_line(const World &w, char *buf, size_t size);

#endif
