// The file commands with their undo step, their message and the clamps of
// the sliders after a load.
#include "core/file_actions.h"

#include <cerrno>
#include <string>

#include "core/history.h"
#include "core/params.h"
#include "core/recovery.h"
#include "core/world.h"

namespace {

enum { LINE_SIZE = 2 * FILE_NAME_SIZE + 128 };

// The line of the latest file command on this thread.
char *line_buffer()
{
    thread_local char line[LINE_SIZE];
    return line;
}

// The end of a load or an insert that was prepared (history_prepare): its
// undo step kept only when it succeeded, and what follows it.
action_result finish_load(World &w, file_status st, const char *line)
{
    if (st != FS_OK) {
        history_cancel(w);
        return {AR_REFUSED, line};
    }
    history_commit(w);
    clamp_to_sliders(w.params, w.chosen_force);
    return {AR_ALL, line};
}

}  // namespace

action_result act_file_command(World &w, char *name, int command, const char *warnings_where,
                               file_status *status)
{
    bool changes = command == F_LOAD || command == F_INSERT;
    if (changes)
        history_prepare(w);
    file_status st = file_command_status(w, name, command);
    int error = errno;
    char *line = line_buffer();
    file_outcome_message(w, line, LINE_SIZE, name, command, st, error, warnings_where);
    if (status != nullptr)
        *status = st;
    if (changes)
        return finish_load(w, st, line);
    return {st == FS_OK ? AR_NONE : AR_REFUSED, line};
}

action_result act_open_path(World &w, const char *path, bool insert, const char *warnings_where,
                            file_status *status)
{
    history_prepare(w);
    file_status st = load_file(w, path, insert);
    int error = errno;
    char *line = line_buffer();
    file_outcome_line(w, line, LINE_SIZE, path, insert ? F_INSERT : F_LOAD, st, error,
                      warnings_where);
    if (status != nullptr)
        *status = st;
    return finish_load(w, st, line);
}

action_result act_open_kept_recovery(World &w, const char *warnings_where)
{
    const char *kept = recovery_kept_file();
    if (kept == nullptr)
        return {AR_REFUSED, "No recovery file was kept at start-up"};
    // A copy: the recovery write that follows the change moves the file.
    std::string path = kept;
    return act_open_path(w, path.c_str(), false, warnings_where);
}

action_result act_recovery_start(World &w, bool recover)
{
    thread_local std::string line;
    // Only a load that took replaces the tables, and recovery_start
    // changes the store in no other way.
    unsigned before = w.store_generation;
    line = recovery_start(w, recover);
    int flags = AR_NONE;
    if (w.store_generation != before) {
        clamp_to_sliders(w.params, w.chosen_force);
        flags = AR_ALL;
    }
    return {flags, line.empty() ? nullptr : line.c_str()};
}
