/*
 * Chooses where this process keeps its recovery file, saves the structure there, and decides when
 * the next automatic save is due. Both the explicit save and the autosave go through write_file,
 * which asks recovery_open for the path; the first such call fixes the path and tries for the
 * lock, and later calls reuse the result. The autosave first consults the schedule, then records
 * its attempt there. Its failure flag is shared with the explicit save, so a lasting failure is
 * not reported repeatedly.
 */
#include "core/recovery.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"

namespace {

const char PROGRAM[] = "quivermesh";

bool opened;
// Stays open while this instance owns the shared file, since closing it gives up the lock.
int lock_fd = -1;
std::string write_path;
keep_schedule schedule;
bool autosave_failing;

bool absolute(const char *p) { return p && p[0] == '/'; }

std::string home_dir()
{
    const char *home = getenv("HOME");
    if (home && home[0])
        return home;
    struct passwd *pw = getpwuid(getuid());
    if (pw && pw->pw_dir && pw->pw_dir[0])
        return pw->pw_dir;
    return std::string();
}

// mkdir -p, each missing folder private to the user.
bool make_dirs(const std::string &dir)
{
    // Starting at 1 keeps a leading slash from yielding an empty name: "/a/b" makes "/a", then
    // "/a/b".
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also what mkdir gives for a plain file, so the final path must still prove to be a
    // folder.
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string describe(file_status s)
{
    switch (s) {
    case FS_OPEN_FAILED:
    case FS_WRITE_FAILED: return strerror(errno);
    case FS_NAME_TOO_LONG: return "name too long";
    case FS_EMPTY_NAME: return "no folder for it (HOME is not set)";
    default: return "failed";
    }
}

bool write_file(bool report)
{
    const char *path = recovery_open();
    file_status s = path ? save_file(path) : FS_EMPTY_NAME;
    if (s == FS_OK)
        return true;
    if (report) {
        // Taken before printing, because describe reads errno and fprintf may change it.
        std::string why = describe(s);
        std::fprintf(stderr, "%s: cannot write the recovery file %s: %s\n", PROGRAM,
                     path ? path : "", why.c_str());
    }
    return false;
}

}  // namespace

std::string recovery_dir()
{
    const char *state = getenv("XDG_STATE_HOME");
    std::string root;
    if (absolute(state)) {
        root = state;
    } else {
        std::string home = home_dir();
        if (home.empty())
            return std::string();
        root = home + "/.local/state";
    }
    // "/tmp/s//" becomes "/tmp/s"; a lone "/" is kept, and the return below then adds no second
    // slash.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root + (root == "/" ? "" : "/") + PROGRAM;
}

std::string recovery_file()
{
    std::string dir = recovery_dir();
    return dir.empty() ? dir : dir + "/recovery.qmf";
}

const char *recovery_open()
{
    if (opened)
        return write_path.empty() ? nullptr : write_path.c_str();
    opened = true;
    std::string dir = recovery_dir();
    if (dir.empty())
        return nullptr;
    write_path = dir + "/recovery.qmf";
    // A folder that cannot be made shows at the first write, which reports
    // it; until then this instance counts as the one holding the file.
    if (!make_dirs(dir))
        return write_path.c_str();
    std::string lock = dir + "/recovery.lock";
    // Close-on-exec keeps a program started from here from inheriting the descriptor and holding
    // the lock after this process ends.
    lock_fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0)
        return write_path.c_str();
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may overwrite errno.
        bool held = errno == EWOULDBLOCK;
        close(lock_fd);
        lock_fd = -1;
        // Another instance writes recovery.qmf, or the lock cannot be had
        // at all: either way this one keeps to a file of its own.
        write_path = dir + "/recovery-" + std::to_string((long)getpid()) + ".qmf";
        if (held)
            std::fprintf(stderr, "%s: the recovery file is in use by another instance; using %s\n",
                         PROGRAM, write_path.c_str());
    }
    return write_path.c_str();
}

bool recovery_write()
{
    // A failure the autosave already reported is not told twice: the user
    // sees one line for one reason.
    bool ok = write_file(!autosave_failing);
    if (ok)
        autosave_failing = false;
    return ok;
}

bool keep_schedule::due(double now, unsigned long changes, bool at_once) const
{
    // The count starts at 0, so a structure with no changes yet is not due, even at_once.
    if (changes == written_changes)
        return false;
    return at_once || !have_written || now - last_write >= RECOVERY_INTERVAL;
}

void keep_schedule::wrote(double now, unsigned long changes, bool ok)
{
    // A failed attempt moves the time but not the count: after failing at 100 s, the same changes
    // are due again at 130 s.
    have_written = true;
    last_write = now;
    if (ok)
        written_changes = changes;
}

bool recovery_due(double now, unsigned long changes) { return schedule.due(now, changes); }

bool recovery_autosave(double now, unsigned long changes)
{
    if (!recovery_due(now, changes))
        return false;
    bool ok = write_file(!autosave_failing);
    schedule.wrote(now, changes, ok);
    autosave_failing = !ok;
    return ok;
}

void recovery_reset()
{
    if (lock_fd >= 0)
        close(lock_fd);
    lock_fd = -1;
    opened = false;
    write_path.clear();
    schedule = keep_schedule{};
    autosave_failing = false;
}
