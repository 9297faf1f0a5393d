// One run of a sweep as the command line describes it: the --set options,
// the row of a sweep file that --task (or the scheduler's environment)
// chooses, and output names with {task} and {COLUMN} in them.
#ifndef QUIVERMESH_SWEEP_RUN_H
#define QUIVERMESH_SWEEP_RUN_H

#include <deque>
#include <string>
#include <vector>

#include "cli/sweep_file.h"
#include "core/param_set.h"

struct sweep_request {
    std::vector<std::string> sets;  // the values of --set, in order
    const char *sweep = nullptr;    // --sweep FILE
    const char *task = nullptr;     // --task N
    bool steps_given = false;       // --steps on the command line
};

struct sweep_run {
    // The sweep row's settings in its column order, then those of --set.
    std::vector<param_setting> settings;
    bool has_task = false;
    long long task = 0;
    bool has_steps = false;  // the row has a "steps" column
    long long steps = 0;
    const char *sweep = nullptr;
    sweep_row row;
    std::deque<std::string> names;  // the output names made by expand_name
};

// The task number: --task when given, else $SLURM_ARRAY_TASK_ID, else
// $PARALLEL_SEQ - 1, else $QUIVERMESH_TASK (an empty variable counts as
// unset).  False with error when none gives one or the one that does is not
// a whole number from 0 (from 1 for $PARALLEL_SEQ).
bool choose_task(const char *given, long long &task, std::string &error);

// Checks every --set and, with a sweep file, reads its row.  False with the
// usage error's text.
bool prepare_sweep_run(const sweep_request &req, sweep_run &run, std::string &error);

// With a sweep file, *name with "{task}" replaced by the task number and
// "{COLUMN}" by the row's value in that column; a "{...}" that is neither
// is an error.  Without one, *name is left as it is.  option names the
// option for the message.  *name then points into run.names.
bool expand_name(sweep_run &run, const char *option, const char **name, std::string &error);

#endif
