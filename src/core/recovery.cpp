#include "core/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/energy.h"
#include "core/file.h"
#include "core/history.h"

namespace {

const char PROGRAM[] = "quivermesh";
const char SHARED_NAME[] = "recovery.qmf";
const char COPY_PREFIX[] = "recovery-";
const char COPY_SUFFIX[] = ".qmf";
// "YYYYMMDD-HHMMSS"
const size_t STAMP_LEN = 15;

// The recovery file's state: one recovery file per process, kept from the
// one world that recovery_start is given and the writes are then given.
bool opened;
int lock_fd = -1;
bool holder;  // holds the lock: the shared file is this instance's
std::string folder;
std::string write_path;
bool folder_ready;
bool forbidden;  // no recovery file at all; the reason was told at the open
keep_schedule schedule;
bool autosave_failing;

// From recovery_start on, the run writes only once it has work of its own.
bool started;
unsigned long start_changes;
bool adopted;  // the run began with the file's own contents

// The earlier run's file: where it is now, and whether it still sits at
// write_path, to be moved aside before this run's first write.
std::string kept;
bool kept_in_place;
time_t kept_time;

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

std::string without_trailing_slashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// The HOME that dir lies in, when that home belongs to another user than
// the one this process acts as; else empty.
std::string foreign_home(const std::string &dir)
{
    std::string home = without_trailing_slashes(home_dir());
    if (home.empty() || !absolute(home.c_str()))
        return std::string();
    bool inside = home == "/" || (dir.compare(0, home.size(), home) == 0 &&
                                  (dir.size() == home.size() || dir[home.size()] == '/'));
    struct stat st;
    if (!inside || stat(home.c_str(), &st) != 0 || st.st_uid == geteuid())
        return std::string();
    return home;
}

// mkdir -p, each missing folder private to the user.  On failure, errno
// and *failed name the first folder that could not be made.
bool make_dirs(const std::string &dir, std::string *failed)
{
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *failed = part;
            return false;
        }
    }
    struct stat st;
    bool made = stat(dir.c_str(), &st) == 0;
    if (made && !S_ISDIR(st.st_mode)) {
        made = false;
        errno = ENOTDIR;
    }
    if (!made)
        *failed = dir;
    return made;
}

// The folder and the lock; false with *why when the folder cannot be made.
bool prepare_folder(std::string *why)
{
    if (folder_ready)
        return true;
    std::string failed;
    if (!make_dirs(folder, &failed)) {
        *why = "cannot make the folder " + failed + ": " + std::strerror(errno);
        return false;
    }
    folder_ready = true;
    std::string lock = folder + "/recovery.lock";
    lock_fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool held = false;
    if (lock_fd >= 0 && flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        held = errno == EWOULDBLOCK;
        close(lock_fd);
        lock_fd = -1;
    }
    holder = lock_fd >= 0;
    if (!holder) {
        // Another instance writes the shared file, or the lock cannot be
        // had at all: either way this one keeps to a file of its own, and
        // leaves the shared one alone.
        write_path = folder + "/" + COPY_PREFIX + std::to_string((long)getpid()) + COPY_SUFFIX;
        if (held)
            std::fprintf(stderr, "%s: the recovery file is in use by another instance; using %s\n",
                         PROGRAM, write_path.c_str());
    }
    return true;
}

bool is_copy_name(const char *name)
{
    size_t pre = sizeof COPY_PREFIX - 1, suf = sizeof COPY_SUFFIX - 1;
    if (std::strlen(name) != pre + STAMP_LEN + suf || std::strncmp(name, COPY_PREFIX, pre) != 0 ||
        std::strcmp(name + pre + STAMP_LEN, COPY_SUFFIX) != 0)
        return false;
    for (size_t i = 0; i < STAMP_LEN; i++) {
        char c = name[pre + i];
        if (i == 8 ? c != '-' : (c < '0' || c > '9'))
            return false;
    }
    return true;
}

std::string copy_path(time_t t)
{
    struct tm tm;
    char stamp[32] = "";
    if (localtime_r(&t, &tm) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm) != STAMP_LEN)
        std::snprintf(stamp, sizeof stamp, "00000000-000000");
    return folder + "/" + COPY_PREFIX + stamp + COPY_SUFFIX;
}

// Removes the dated copies beyond the KEPT_COPIES newest; their names sort
// as their times do.
void prune_copies()
{
    DIR *d = opendir(folder.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> copies;
    while (struct dirent *e = readdir(d))
        if (is_copy_name(e->d_name))
            copies.push_back(e->d_name);
    closedir(d);
    std::sort(copies.begin(), copies.end());
    for (size_t i = 0; i + KEPT_COPIES < copies.size(); i++) {
        std::string p = folder + "/" + copies[i];
        // The file kept from start-up goes last of all: Ctrl-R may still open it.
        if (p != kept)
            unlink(p.c_str());
    }
}

// Moves the kept file out of the way of this run's first write.
bool move_kept_aside(std::string *why)
{
    // Two runs that ended in the same second: the later copy takes the next
    // free second, so that neither replaces the other.
    enum { MAX_TRIES = 1000 };
    std::string to;
    struct stat st;
    int tries = 0;
    do
        to = copy_path(kept_time + tries);
    while (lstat(to.c_str(), &st) == 0 && ++tries < MAX_TRIES);
    if (tries == MAX_TRIES) {
        *why = "cannot move the earlier recovery file aside: " + std::string(std::strerror(EEXIST));
        return false;
    }
    if (rename(kept.c_str(), to.c_str()) != 0) {
        if (errno != ENOENT) {
            *why =
                "cannot move the earlier recovery file aside: " + std::string(std::strerror(errno));
            return false;
        }
        // Gone already: nothing to keep.
        kept.clear();
    } else {
        kept = to;
    }
    kept_in_place = false;
    prune_copies();
    return true;
}

bool has_own_work(const World &w) { return adopted || history_changes(w) != start_changes; }

bool write_file(const World &w, bool report)
{
    const char *path = recovery_open();
    if (forbidden)
        return false;
    std::string why;
    if (path == nullptr) {
        why = "no folder for it (HOME is not set)";
    } else if (prepare_folder(&why)) {
        path = write_path.c_str();
        struct stat st;
        if (kept_in_place && !move_kept_aside(&why)) {
            // why is set
        } else if (stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            // A pipe would take the work away, a device would lose it.
            why = file_status_reason(w, FS_NOT_REGULAR, 0);
        } else {
            file_status s = save_file(w, path);
            if (s == FS_OK)
                return true;
            why = file_status_reason(w, s, errno);
        }
    }
    if (report)
        std::fprintf(stderr, "%s: cannot write the recovery file %s: %s\n", PROGRAM,
                     path ? path : "", why.c_str());
    return false;
}

std::string recover_shared_file(World &w)
{
    std::string path = recovery_file();
    if (path.empty())
        return "cannot recover: no folder for the recovery file (HOME is not set)";
    file_status s = load_file(w, path.c_str(), false);
    int error = errno;
    switch (s) {
    case FS_OK: {
        adopted = true;
        int n = count_live_masses(w);
        return "Recovered " + std::to_string(n) + (n == 1 ? " mass" : " masses") + " from " + path;
    }
    case FS_OPEN_FAILED: return "cannot open " + path + ": " + std::strerror(error);
    case FS_NOT_REGULAR: return path + " is not a regular file";
    case FS_NOT_DATA_FILE: return path + " is " + file_status_reason(w, s, error);
    default: return "cannot load " + path + ": " + file_status_reason(w, s, error);
    }
}

std::string kept_line()
{
    struct tm tm;
    char when[32] = "";
    if (localtime_r(&kept_time, &tm) != nullptr)
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string("A recovery file from ") + when +
           " is kept: Ctrl-R opens it (or start with -recover)";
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
    root = without_trailing_slashes(root);
    return root + (root == "/" ? "" : "/") + PROGRAM;
}

std::string recovery_file()
{
    std::string dir = recovery_dir();
    return dir.empty() ? dir : dir + "/" + SHARED_NAME;
}

const char *recovery_open()
{
    if (opened)
        return write_path.empty() ? nullptr : write_path.c_str();
    opened = true;
    folder = recovery_dir();
    if (folder.empty())
        return nullptr;
    std::string home = foreign_home(folder);
    if (!home.empty()) {
        // Folders made here would belong to this user, and the home's
        // owner could then not write a recovery file of their own.
        forbidden = true;
        std::fprintf(stderr,
                     "%s: no recovery file: %s belongs to another user "
                     "(set XDG_STATE_HOME to a folder of your own)\n",
                     PROGRAM, home.c_str());
        return nullptr;
    }
    write_path = folder + "/" + SHARED_NAME;
    // A folder that cannot be made shows at the first write, which tries
    // again and reports it; until then this instance counts as the one
    // holding the file.
    std::string why;
    holder = true;
    prepare_folder(&why);
    return write_path.c_str();
}

std::string recovery_start(World &w, bool recover)
{
    recovery_open();
    started = true;
    start_changes = history_changes(w);
    std::string line;
    if (recover) {
        line = recover_shared_file(w);
        std::fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str());
        if (adopted)
            return line;
    }
    struct stat st;
    if (!forbidden && folder_ready && holder && stat(write_path.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        kept = write_path;
        kept_in_place = true;
        kept_time = st.st_mtime;
        if (!recover)
            line = kept_line();
    }
    return line;
}

const char *recovery_kept_file() { return kept.empty() ? nullptr : kept.c_str(); }

bool recovery_write(const World &w)
{
    if (started && !has_own_work(w))
        return true;
    // A failure the autosave already reported is not told twice: the user
    // sees one line for one reason.
    bool ok = write_file(w, !autosave_failing);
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

void keep_schedule::begin(const World &w) { *this = keep_schedule{false, 0.0, history_changes(w)}; }

bool keep_schedule::due(double now, const World &w, bool at_once) const
{
    return due(now, history_changes(w), at_once);
}

void keep_schedule::wrote(double now, const World &w, bool ok)
{
    wrote(now, history_changes(w), ok);
}

bool recovery_due(double now, unsigned long changes) { return schedule.due(now, changes); }

bool recovery_autosave(const World &w, double now, unsigned long changes)
{
    if (!recovery_due(now, changes))
        return false;
    bool ok = write_file(w, !autosave_failing);
    schedule.wrote(now, changes, ok);
    autosave_failing = !ok;
    return ok;
}

bool recovery_due(const World &w, double now) { return recovery_due(now, history_changes(w)); }

bool recovery_autosave(const World &w, double now)
{
    return recovery_autosave(w, now, history_changes(w));
}

void recovery_reset()
{
    if (lock_fd >= 0)
        close(lock_fd);
    lock_fd = -1;
    opened = false;
    holder = false;
    folder.clear();
    write_path.clear();
    folder_ready = false;
    forbidden = false;
    schedule = keep_schedule{};
    autosave_failing = false;
    started = false;
    start_changes = 0;
    adopted = false;
    kept.clear();
    kept_in_place = false;
    kept_time = 0;
}
