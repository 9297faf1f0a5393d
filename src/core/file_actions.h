// The file commands as a user gives them, for any front end: Load File,
// Insert File and Save File on a typed name, a file opened by its own path,
// the recovery file kept at start-up, and the program's start with the
// recovery file.  A load or an insert is one undo step, kept only when it
// succeeded; after one the sliders show values within their ranges
// (clamp_to_sliders for the chosen force).  The message is the line for the
// strip, as file_outcome_message writes it.
#ifndef QUIVERMESH_FILE_ACTIONS_H
#define QUIVERMESH_FILE_ACTIONS_H

#include "core/actions.h"
#include "core/file.h"

struct World;

// File command command (F_LOAD, F_INSERT, F_SAVE) on name as typed ("~"
// expanded and ".qmf" added, file_command_status), the load's warnings
// said to be in warnings_where.  AR_ALL after a load or an insert, AR_NONE
// after a save, AR_REFUSED when it failed; the outcome as the message, and
// in *status when status is given.
action_result act_file_command(World &w, char *name, int command, const char *warnings_where,
                               file_status *status = nullptr);

// Loads (or with insert, inserts) the file at path as it stands, no
// extension added (a front end that opens files by their own names), as
// act_file_command does.
action_result act_open_path(World &w, const char *path, bool insert, const char *warnings_where,
                            file_status *status = nullptr);

// Ctrl-R: loads the recovery file kept at start-up (recovery_kept_file)
// with act_open_path; AR_REFUSED, "No recovery file was kept at start-up",
// when none was.
action_result act_open_kept_recovery(World &w, const char *warnings_where);

// The program's start with its recovery file (recovery_start): AR_ALL when
// it recovered the shared file into w (no undo step: the run begins from
// it), else AR_NONE; the line for the user as the message, null when there
// is nothing to say.
action_result act_recovery_start(World &w, bool recover);

#endif
