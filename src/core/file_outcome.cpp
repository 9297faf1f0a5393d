// The line a front end shows after a file command: what was done to which
// file, or why it could not be done.
#include <cstdio>

#include "core/file.h"

int file_outcome_line(const World &w, char *buf, size_t size, const char *path, int command,
                      file_status st, int error, const char *warnings_where)
{
    const char *verb = command == F_SAVE ? "save" : command == F_INSERT ? "insert" : "load";
    const char *done = command == F_SAVE ? "Saved" : command == F_INSERT ? "Inserted" : "Loaded";
    if (st == FS_OK) {
        int warnings = command == F_SAVE ? 0 : file_warnings(w);
        if (warnings > 0)
            return std::snprintf(buf, size, "%s %s with %d warning%s (%s)", done, path, warnings,
                                 warnings == 1 ? "" : "s", warnings_where);
        return std::snprintf(buf, size, "%s %s", done, path);
    }
    if (st == FS_EMPTY_NAME)
        return std::snprintf(buf, size, "Cannot %s: %s", verb, file_status_reason(w, st, error));
    return std::snprintf(buf, size, "Cannot %s %s: %s", verb, path,
                         file_status_reason(w, st, error));
}

int file_outcome_message(const World &w, char *buf, size_t size, const char *name, int command,
                         file_status st, int error, const char *warnings_where)
{
    // The name as opened, extension and all, where there is one.
    const char *path = name;
    if (st != FS_EMPTY_NAME && st != FS_NAME_TOO_LONG) {
        const char *extended = extend_file(name);
        if (extended != nullptr)
            path = extended;
    }
    return file_outcome_line(w, buf, size, path, command, st, error, warnings_where);
}
