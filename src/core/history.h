// Undo and redo over the object store and the parameter record.
//
// The core's actions (core/actions.h, core/panel_rules.h,
// core/file_actions.h, core/run_control.h) call history_record() just
// before every user action that changes the structure or the parameters,
// and act_undo / act_redo step back and forth; a front end calls those
// actions, never these functions, and after a step redraws the panel and
// the drawing area from the store and w.params (and w.chosen_force, which
// a step brings back too).  The physics never touches the history.
#ifndef QUIVERMESH_HISTORY_H
#define QUIVERMESH_HISTORY_H

struct World;

#include <cstddef>

// The limits: the newest step is kept whatever its size; older ones go
// first when either limit is passed.
static const int HISTORY_MAX_STEPS = 100;
static const size_t HISTORY_MAX_BYTES = (size_t)256 << 20;

// Pushes the current store and w.params as an undo step and drops every
// redo step.  A state equal to the newest undo step (the action before made
// no change) is not pushed twice.  False, with the history as it was, when the
// memory for the step cannot be had.
bool history_record(World &w);

// The same record in two halves, for an action that may fail (a load, an
// insert): history_prepare takes the live state (false when the memory for
// it cannot be had), history_commit then pushes it as history_record would,
// and history_cancel forgets it, leaving the history and its change count
// as they were.
bool history_prepare(World &w);
void history_commit(World &w);
void history_cancel(World &w);
// history_commit for an action that may have changed nothing: the prepared
// state is pushed only when the live state differs from it.
void history_commit_if_changed(World &w);

// Bring back the state before the newest undo step / after the newest redo
// step; false, with nothing changed, when there is none or the memory for
// the change cannot be had.  Steps equal to the
// live state (recorded before an action that changed nothing) are dropped on
// the way, so every successful call changes something.  On success every
// record, index, status flag (the selection included), count, the parent
// lists, w.params, w.chosen_force and w.simulated_time are as at that step;
// the rubber band is detached and w.store_generation is bumped, so a gesture
// holding indices ends.
bool history_undo(World &w);
bool history_redo(World &w);

bool history_can_undo(const World &w);
bool history_can_redo(const World &w);

// Drops every step.
void history_clear(World &w);

// Changes the limits (for tests); they apply from the next history call on.
void history_set_limits(World &w, int max_steps, size_t max_bytes);

int history_undo_count(const World &w);
int history_redo_count(const World &w);

// Bytes held by the history: the copied records, each block counted once
// however many steps share it, and the steps' own bookkeeping.
size_t history_bytes(const World &w);

// Grows by one at every record, undo and redo: a change counter for a
// caller that saves the structure only when it may have changed.
unsigned long history_changes(const World &w);

#endif
