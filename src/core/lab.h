// The lab: what a class measures on a run, for every front end.  The
// recorder samples the energies and up to LAB_MAX_PROBES masses (the
// probes) every K steps of a run; a period detector follows each probe; a
// stopwatch counts simulated time; the period table keeps measurements
// across runs.  All of it lives in the world (w.lab), made on first use:
// the run control's step and single step feed it (run_control.cpp), once a
// step, never inside the physics.
//
// The samples belong to the run since the last load, Reset or Restore
// State, which clear them; an undo or redo cuts them back to the step it
// brings back.  The period detectors start again after either, and when a
// probe's mass, springs or fixing change.  The probes stay across an undo
// and Restore State; a load and Reset clear them.  The table and the
// stopwatch stay until the user clears them.
//
// A front end draws from lab_samples, lab_probe, lab_period and the text
// lines below, forwards the keys of lab_key (core/actions.h), and writes
// lab_export_csv and lab_table_csv through its own file commands.
#ifndef QUIVERMESH_LAB_H
#define QUIVERMESH_LAB_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/period.h"
#include "core/period_table.h"
#include "core/recorder.h"
#include "core/stopwatch.h"

struct World;

// What the lab keeps of a probe's mass to tell that it changed.
struct probe_signature {
    double mass = 0, ks = 0, kd = 0, rest = 0;
    int status = 0, springs = 0;
};

struct lab_state {
    recorder rec;
    unsigned long epoch = 0;                       // w.run_epoch of the samples
    int probe[LAB_MAX_PROBES] = {-1, -1, -1, -1};  // mass index by slot; -1: free
    // The number of the first sample taken with the slot's present mass.
    uint64_t probe_since[LAB_MAX_PROBES] = {};
    period_detector period[LAB_MAX_PROBES];
    probe_signature signature[LAB_MAX_PROBES];
    stopwatch watch;
    std::vector<period_row> table;
};

// The world's lab, made when missing.
lab_state &lab_use(World &w);

// --- the run's hooks (the run control, the history, the loads) ---------

// Before one step of the run or a single step: a recording that has no
// sample yet takes the present state as its first (step 0 after a load),
// with K chosen from the time step.
void lab_step_begin(World &w);
// After it: the stopwatch counts the step, the detectors take the probes'
// positions, and a step that is a multiple of K is sampled.
void lab_step_end(World &w);

// One probe's detector around a step, as the lab follows each probe (and
// quivermesh-sim --period the masses it names): before the step a
// detector not yet started takes the position of mass m; after it the
// detector starts again when m is dead or fixed or its mass or springs
// changed (g keeps what they were), and takes m's new position.
void probe_before_step(const World &w, int m, period_detector &d, probe_signature &g);
void probe_after_step(const World &w, int m, period_detector &d, probe_signature &g);

// The simulated time starts again from 0 (a load, Reset, Restore State):
// the time and step count are 0, a new run begins, the samples go;
// keep_probes keeps the probes that still name a live mass.
void run_time_restart(World &w, bool keep_probes);

// An undo or redo brought a state back (core/history.cpp).
void lab_restored(World &w);

// --- the samples -------------------------------------------------------

// The samples, oldest first; null before the first step of a run.
const recorder *lab_samples(const World &w);

// Whether probe slot has values in sample i of lab_samples (it held its
// present mass then).
bool lab_sample_has_probe(const World &w, size_t i, int slot);

// K: the steps between samples of the recording, or, before one starts,
// what the present time step would give.
long long lab_sample_every(const World &w);

// "Samples every 10 steps (0.01), 1234 kept" for the recording shown.
std::string lab_recording_line(const World &w);

// The samples as CSV, with the header and numbers of quivermesh-sim
// --energy (core/energy_csv.h) and the probes' columns named by their
// store index (the number a save gives the mass), followed by a row of the
// present state when it is later than the newest sample (or there is
// none): for a run from a load, the bytes of `quivermesh-sim --energy F
// --every K --steps N --probe ID...` for the same file, K and steps.
std::string lab_export_csv(const World &w);

// --- the probes --------------------------------------------------------

// The mass in slot (0 to LAB_MAX_PROBES - 1), or -1.
int lab_probe(const World &w, int slot);
// The slot of mass m, or -1 when it is no probe.
int lab_probe_slot(const World &w, int m);
// Makes live mass m a probe in the first free slot; false when it is not a
// live mass or every slot is taken.  True, with nothing changed, for a
// probe already.
bool lab_add_probe(World &w, int m);
void lab_remove_probe(World &w, int m);
void lab_clear_probes(World &w);

// 'p': the selected masses stop being probes when all of them are, else
// those that are not become probes while slots are free.  AR_DRAW;
// AR_REFUSED with a message when no mass is selected or some did not fit.
action_result lab_toggle_probes(World &w);

// --- the period --------------------------------------------------------

// The period of the probe in slot so far (count 0: none yet).
period_result lab_period(const World &w, int slot);
// "T = 1.98692 ± 0.00003 (6 periods)" for it (format_period).
std::string lab_period_line(const World &w, int slot, bool latin1 = false);

// --- the stopwatch -----------------------------------------------------

// 't' and 'T': start or stop it; stop it at 0.
void lab_stopwatch_toggle(World &w);
void lab_stopwatch_reset(World &w);
stopwatch lab_stopwatch(const World &w);
std::string lab_stopwatch_line(const World &w);

// --- the period table --------------------------------------------------

// Adds a row for the probe in slot: its mass, its springs' constants and
// its period.  AR_DRAW, or AR_REFUSED with a message when the slot has no
// probe or the probe no period yet.
action_result lab_table_add(World &w, int slot);
size_t lab_table_size(const World &w);
const period_row &lab_table_row(const World &w, size_t i);
void lab_table_clear(World &w);
// period_table_csv of the table.
std::string lab_table_csv(const World &w);

#endif
