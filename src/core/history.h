// Undo and redo over the object store and the parameter record.
//
// A front end calls history_record() just before every user action that
// changes the structure or the parameters, and history_undo() /
// history_redo() on the keys; after either of those succeeds it redraws the
// panel and the drawing area from the store and mst (and cur_force, which
// a step brings back too).  The physics never touches the history.
#ifndef QUIVERMESH_HISTORY_H
#define QUIVERMESH_HISTORY_H

#include <cstddef>

// The limits: the newest step is kept whatever its size; older ones go
// first when either limit is passed.
static const int HISTORY_MAX_STEPS = 100;
static const size_t HISTORY_MAX_BYTES = (size_t)256 << 20;

// Pushes the current store and mst as an undo step and drops every redo
// step.  A state equal to the newest undo step (the action before made no
// change) is not pushed twice.  False, with the history as it was, when the
// memory for the step cannot be had.
bool history_record();

// The same record in two halves, for an action that may fail (a load, an
// insert): history_prepare takes the live state (false when the memory for
// it cannot be had), history_commit then pushes it as history_record would,
// and history_cancel forgets it, leaving the history and its change count
// as they were.
bool history_prepare();
void history_commit();
void history_cancel();

// Bring back the state before the newest undo step / after the newest redo
// step; false, with nothing changed, when there is none or the memory for
// the change cannot be had.  Steps equal to the
// live state (recorded before an action that changed nothing) are dropped on
// the way, so every successful call changes something.  On success every
// record, index, status flag (the selection included), count, the parent
// lists, mst, cur_force and simulated_time are as at that step; the rubber
// band is detached and store_generation is bumped, so a gesture holding
// indices ends.
bool history_undo();
bool history_redo();

bool history_can_undo();
bool history_can_redo();

// Drops every step.
void history_clear();

// Changes the limits (for tests); they apply from the next history call on.
void history_set_limits(int max_steps, size_t max_bytes);

int history_undo_count();
int history_redo_count();

// Bytes held by the history: the copied records, each block counted once
// however many steps share it, and the steps' own bookkeeping.
size_t history_bytes();

// Grows by one at every record, undo and redo: a change counter for a
// caller that saves the structure only when it may have changed.
unsigned long history_changes();

#endif
