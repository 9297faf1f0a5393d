// The data file: its writer, its reader (load and insert) and file-name
// expansion.
#ifndef QUIVERMESH_FILE_H
#define QUIVERMESH_FILE_H

struct World;

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

enum { F_NONE = 0, F_LOAD = 1, F_SAVE = 2, F_INSERT = 3 };

#define FILE_NAME_SIZE 256

// The name buffer is FILE_NAME_SIZE bytes.  A name whose tilde expansion
// would pass FILE_NAME_SIZE - 1 characters, or which then no longer fits
// with the extension, is refused: false, and name is left unchanged.
int file_command(World &w, char *name, int command);

// name with ".qmf" appended unless it already ends so, in a buffer of the
// calling thread's that each call on it overwrites; null when the result
// would not fit in FILE_NAME_SIZE bytes.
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
    FS_NOT_REGULAR,    // a pipe, device or socket offered as a data file
    FS_NO_READER,      // a pipe to save into that nothing reads
    FS_DAMAGED,        // a rewrite in place failed and so did putting the old
                       // bytes back: they are kept in a backup file beside it
    FS_NO_MEMORY,      // a load or insert that cannot get its memory
    FS_TOO_LARGE,      // an input longer than the limit it is read to
};

// Why an operation on w failed, for a message: the system's text for errors
// that carry an errno, a fixed phrase for the others (for FS_NO_MEMORY, with
// the masses w's last load or insert needed).  A phrase built here is in a
// buffer of the calling thread's that the next call on it overwrites.
const char *file_status_reason(const World &w, file_status st, int error);

// The reason for FS_DAMAGED after the last save on the calling thread: the
// system's text for error, then which file is damaged and which file holds
// its old contents ("Input/output error; t.qmf is damaged, its old contents
// are in t.qmf.bak").  In a buffer of the thread's that the next call on it
// overwrites.
const char *file_damage_reason(int error);

// The number of messages w's last load or insert printed on standard error
// (unknown words, springs whose ends are missing, the count of records with
// missing numbers).
int file_warnings(const World &w);

// The masses that w's last load or insert ending in FS_NO_MEMORY would have
// made; -1 when not even the file could be held in memory.  A load or an
// insert that fails so leaves the store, the selection and the parameters
// as they were.
long long file_needed_masses(const World &w);

// Reads a data file from an open descriptor (standard input, say) to its
// end, or FS_TOO_LARGE past limit bytes; the tag is checked before anything
// more is read.
file_status load_fd(World &w, int fd, bool insert, size_t limit = SIZE_MAX);

// Unlinks every temporary file a save in progress has made.  Only calls
// unlink: safe in a signal handler.
void file_temp_cleanup();

// An output file that replaces its target only once it is complete: a
// temporary beside the target takes the bytes, and commit puts them in
// place (by rename, or by rewriting the target over a backup copy where a
// rename would lose its links, owner or group).  Pipes and devices are
// written directly.  Until commit, the target is untouched; a discarded or
// failed output leaves it as it was and no temporary behind.
class safe_output {
public:
    safe_output() = default;
    ~safe_output() { discard(); }
    safe_output(const safe_output &) = delete;
    safe_output &operator=(const safe_output &) = delete;

    file_status open(const char *path);
    FILE *stream() const { return f_; }
    file_status commit();
    void discard();

private:
    enum kind { CLOSED, DIRECT, REPLACE, IN_PLACE };
    file_status rewrite_target();

    kind kind_ = CLOSED;
    FILE *f_ = nullptr;
    int temp_fd_ = -1;
    int slot_ = -1;
    char *mem_ = nullptr;
    size_t mem_len_ = 0;
    mode_t mode_ = 0;  // the permission bits of the file replaced
    char target_[4096] = "";
    char temp_[4096] = "";
};

// Writes path through a safe_output: write(FILE *) writes the contents and
// returns false when a write failed (errno says why); the target is then
// left as it was.  The status of the open, the write or the commit.
template <typename Write>
file_status safe_write(const char *path, Write &&write)
{
    safe_output out;
    file_status st = out.open(path);
    if (st != FS_OK)
        return st;
    if (!write(out.stream())) {
        int error = errno;
        out.discard();
        errno = error;
        return FS_WRITE_FAILED;
    }
    return out.commit();
}

// The same operations on a name that is already expanded and extended.
file_status load_file(World &w, const char *path, bool insert);
file_status save_file(const World &w, const char *path);

// file_command with the reason for a failure.
file_status file_command_status(World &w, char *name, int command);

// The path a file command opens for name, "~" expanded and ".qmf" added,
// into path (FILE_NAME_SIZE bytes); FS_EMPTY_NAME or FS_NAME_TOO_LONG, with
// nothing written, for a name a command refuses.
file_status file_command_path(const char *name, char *path);

// Whether Save File to name would replace a regular file that this
// process's last save to that path did not write, or that changed after
// it: the case where a front end asks first.  False for a new name, for a
// pipe or a device, and for a name or a file the save would refuse.
bool save_would_replace(const char *name);

// The same for a save to path, a name already expanded and extended (an
// export, which names its files itself).
bool path_would_replace(const char *path);

// What save_would_replace remembers of a save to path that succeeded (the
// file as it is now).  file_command calls it.
void file_saved(const char *path);

// The line to show after file command (F_LOAD, F_SAVE, F_INSERT) on name
// in w ended with st and errno error: "Saved NAME", "Loaded NAME with 2
// warnings (WHERE)" with warnings_where saying where the warnings went,
// "Cannot load NAME: reason".  Written into buf as snprintf does; returns
// its length.
int file_outcome_message(const World &w, char *buf, size_t size, const char *name, int command,
                         file_status st, int error, const char *warnings_where);

// The same line for a file opened as path, with no extension added (for a
// front end that opens files by their own names).
int file_outcome_line(const World &w, char *buf, size_t size, const char *path, int command,
                      file_status st, int error, const char *warnings_where);

// The text of the version tag that starts every data file, and the fixed
// text the writer puts after it on the first line.
extern const char file_version[];
extern const char file_header_text[];

// The title (TITLE_SIZE bytes, see sim_state) that the first line gives,
// from the len bytes that follow the version tag on it (its newline left
// out): what follows the fixed text when that starts with ": ", up to the
// first control character other than a tab (a carriage return included),
// cut to TITLE_MAX bytes without splitting a UTF-8 character; empty for
// any other line.  The buffer is zero past the title's end.
void title_from_header(char *title, const char *rest, size_t len);

#endif
