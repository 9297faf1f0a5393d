// File names of the data file: tilde expansion, the extension, and the
// dispatch of a file command.
#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"

namespace {

// Turns a typed name into the path a file command opens, runs the command, and words the reason
// when it fails. A name passes through tilde expansion first and gets its extension second. Both
// steps work on copies, so a refused name reaches the caller's buffers unchanged. Save and load
// then receive the finished path, while the caller's name keeps the expanded form without an added
// extension.
const char EXTENSION[] = ".qmf";
// Leaves out the terminating zero, so this is 4.
const size_t EXTENSION_LEN = sizeof EXTENSION - 1;
// Only this many characters of a "~user" prefix name the user.
const size_t USER_NAME_MAX = 8;

// Kept apart because resolve goes on with the typed name after TILDE_NO_USER but refuses on
// TILDE_TOO_LONG; tilde_expand treats both as failure.
enum tilde_result { TILDE_DONE, TILDE_NO_USER, TILDE_TOO_LONG };

// Writes the expansion of name into out (FILE_NAME_SIZE bytes).  out is
// written only on TILDE_DONE.
tilde_result expand_into(const char *name, char *out)
{
    size_t name_len = std::strlen(name);
    if (name[0] != '~') {
        if (name_len >= FILE_NAME_SIZE)
            return TILDE_TOO_LONG;
        std::memcpy(out, name, name_len + 1);
        return TILDE_DONE;
    }

    const char *home;
    size_t prefix;
    if (name[1] == '/' || name[1] == '\0') {
        home = std::getenv("HOME");
        // With HOME unset, "~/a" becomes "./a", a name in the working folder.
        if (home == nullptr)
            home = ".";
        prefix = 1;
    } else {
        char user[USER_NAME_MAX + 1];
        size_t n = 0;
        while (n < USER_NAME_MAX && name[1 + n] != '/' && name[1 + n] != '\0') {
            user[n] = name[1 + n];
            n++;
        }
        user[n] = '\0';
        struct passwd *pw = getpwnam(user);
        if (pw == nullptr || pw->pw_dir == nullptr)
            return TILDE_NO_USER;
        home = pw->pw_dir;
        // The tilde and the user's characters are replaced: for "~ann/x", n is 3, prefix is 4 and
        // "/x" is kept.
        prefix = 1 + n;
    }

    size_t home_len = std::strlen(home);
    size_t rest_len = name_len - prefix;
    // Equality is refused too, since the terminating zero needs the last byte.
    if (home_len + rest_len >= FILE_NAME_SIZE)
        return TILDE_TOO_LONG;
    std::memcpy(out, home, home_len);
    std::memcpy(out + home_len, name + prefix, rest_len + 1);
    return TILDE_DONE;
}

bool has_extension(const char *name, size_t len)
{
    // The length test must come first, or a short name would be compared from before its start.
    // The match is case-sensitive, and ".qmf" alone counts as extended.
    return len >= EXTENSION_LEN &&
           std::memcmp(name + len - EXTENSION_LEN, EXTENSION, EXTENSION_LEN) == 0;
}

}  // namespace

// Expands in place, so name must have room for FILE_NAME_SIZE bytes whatever its present length.
// On nullptr it is unchanged.
char *tilde_expand(char *name)
{
    char expanded[FILE_NAME_SIZE];
    if (expand_into(name, expanded) != TILDE_DONE)
        return nullptr;
    std::memcpy(name, expanded, std::strlen(expanded) + 1);
    return name;
}

// The result lives in a buffer of the calling thread and lasts until that thread's next call; copy
// it to keep it. A name of 3 characters without the extension needs 3 + 4 bytes and the zero.
char *extend_file(const char *name)
{
    thread_local char buf[FILE_NAME_SIZE];
    size_t len = std::strlen(name);
    bool extend = !has_extension(name, len);
    if (len + (extend ? EXTENSION_LEN : 0) >= FILE_NAME_SIZE)
        return nullptr;
    std::memcpy(buf, name, len);
    if (extend)
        std::memcpy(buf + len, EXTENSION, EXTENSION_LEN);
    buf[len + (extend ? EXTENSION_LEN : 0)] = '\0';
    return buf;
}

namespace {

// The name expanded into expanded and, extended, into path (both
// FILE_NAME_SIZE bytes).  Nothing is written when the name is refused.
file_status resolve(const char *name, char *expanded, char *path)
{
    if (name[0] == '\0')
        return FS_EMPTY_NAME;

    // Expand into a copy first, so that a name we refuse stays as typed.
    char copy[FILE_NAME_SIZE];
    switch (expand_into(name, copy)) {
    case TILDE_DONE: break;
    case TILDE_NO_USER:
        // An unknown user leaves the name as typed, and the open is tried.
        std::memcpy(copy, name, std::strlen(name) + 1);
        break;
    case TILDE_TOO_LONG: return FS_NAME_TOO_LONG;
    }
    const char *extended = extend_file(copy);
    if (extended == nullptr)
        return FS_NAME_TOO_LONG;
    // Both outputs are written only here, after the last check that can refuse the name.
    std::memcpy(path, extended, std::strlen(extended) + 1);
    std::memcpy(expanded, copy, std::strlen(copy) + 1);
    return FS_OK;
}

}  // namespace

file_status file_command_path(const char *name, char *path)
{
    char expanded[FILE_NAME_SIZE];
    return resolve(name, expanded, path);
}

// name must hold FILE_NAME_SIZE bytes: it is rewritten with its expansion before the command runs,
// and stays so even if the save or load then fails.
file_status file_command_status(World &w, char *name, int command)
{
    char expanded[FILE_NAME_SIZE], path[FILE_NAME_SIZE];
    file_status st = resolve(name, expanded, path);
    if (st != FS_OK)
        return st;
    std::memcpy(name, expanded, std::strlen(expanded) + 1);

    switch (command) {
    case F_SAVE:
        st = save_file(w, path);
        if (st == FS_OK)
            file_saved(path);
        return st;
    case F_LOAD: return load_file(w, path, false);
    case F_INSERT: return load_file(w, path, true);
    }
    // Any other command only expands the name and reports success.
    return FS_OK;
}

int file_command(World &w, char *name, int command)
{
    return file_command_status(w, name, command) == FS_OK;
}

// error matters only for a damaged file and for a failed open or write. Copy the result if it must
// outlast another call, as it may sit in a reused buffer.
const char *file_status_reason(const World &w, file_status st, int error)
{
    switch (st) {
    case FS_OK: return "done";
    case FS_EMPTY_NAME: return "empty file name";
    case FS_NAME_TOO_LONG: return "file name too long";
    case FS_NOT_DATA_FILE: return "not a Quivermesh data file";
    case FS_NOT_REGULAR: return "not a regular file";
    case FS_NO_READER: return "nothing is reading the pipe";
    case FS_DAMAGED: return file_damage_reason(error);
    case FS_TOO_LARGE: return "input larger than the limit";
    case FS_NO_MEMORY: {
        thread_local char text[64];
        long long n = file_needed_masses(w);
        // The reader stores -1 when it could not even hold the file, so there is no count to give.
        if (n < 0)
            return "not enough memory to read it";
        std::snprintf(text, sizeof text, "not enough memory for %lld mass%s", n,
                      n == 1 ? "" : "es");
        return text;
    }
    case FS_OPEN_FAILED:
    case FS_WRITE_FAILED: break;
    }
    // Zero would give strerror's text for no error, so a failure without a code is reported as an
    // I/O error.
    return std::strerror(error ? error : EIO);
}
