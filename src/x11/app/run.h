// The run of the simulation on the window: the Go! button and Space, the
// single step, the speed keys, the removal message and the status line in
// the strip.  What each does to the run is core/run_control's.
#ifndef QUIVERMESH_RUN_H
#define QUIVERMESH_RUN_H

// A click on Go! (the button already drawn as it will be): the run starts
// or stops in the core, the start recording its undo step before anything
// else happens, and the window shows it.
void run_clicked();

// Space: what a click on Go! does, the undo step and the button included.
void run_toggle();

// Stops a running run as the button would (for undo); nothing when stopped.
void run_stop();

// '.': one step of a stopped run, recorded as an undo step and redrawn.
void run_single_step();

// One animation step of the running loop; returns animate_obj's result.
bool run_step();

// Seconds the running loop waits before its next step; 0 to step now.
double run_wait();

// The speed in simulated time per wall second (0: as fast as the machine
// allows).  Setting it restarts the pacing and shows the new status.
double run_speed();
void run_set_speed(double speed);

// '+', '-' and '*': the speed doubled, halved, or unpaced, shown at once.
void run_faster();
void run_slower();
void run_unpaced();

// Puts the status line of the present state in the strip (drawn when no
// message or file-name line covers it).
void show_status();

#endif
