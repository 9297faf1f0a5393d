// The data file: its writer, its reader (load and insert) and file-name
// expansion.
#ifndef QUIVERMESH_FILE_H
#define QUIVERMESH_FILE_H

#include <cstdio>

enum { F_NONE = 0, F_LOAD = 1, F_SAVE = 2, F_INSERT = 3 };

#define FILE_NAME_SIZE 256

// The name buffer is FILE_NAME_SIZE bytes.  A name whose tilde expansion
// would pass FILE_NAME_SIZE - 1 characters, or which then no longer fits
// with the extension, is refused: false, and name is left unchanged.
int file_command(char *name, int command);

// name with ".qmf" appended unless it already ends so, in a static buffer
// that each call overwrites; null when the result would not fit in
// FILE_NAME_SIZE bytes.
char *extend_file(const char *name);

// Expands a leading "~" or "~user" in place and returns name; null, with name
// unchanged, for an unknown user or an expansion that would not fit.
char *tilde_expand(char *name);

void skip_to_eol(FILE *f);

// The outcome of a file operation, for callers that report why it failed.
// After FS_OPEN_FAILED and FS_WRITE_FAILED errno holds the system's reason.
enum file_status {
    FS_OK = 0,
    FS_EMPTY_NAME,     // no name given
    FS_NAME_TOO_LONG,  // expansion or extension would overrun the buffer
    FS_OPEN_FAILED,    // the file cannot be opened or created
    FS_NOT_DATA_FILE,  // empty, or not starting with the version tag
    FS_WRITE_FAILED,   // a write, the flush, the close or the rename failed
};

// The same operations on a name that is already expanded and extended.
file_status load_file(const char *path, bool insert);
file_status save_file(const char *path);

// file_command with the reason for a failure.
file_status file_command_status(char *name, int command);

// The text of the version tag that starts every data file.
extern const char file_version[];

#endif
