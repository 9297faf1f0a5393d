// The writer of the data file, with a save that never destroys the previous
// file when it fails.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/file_format.h"
#include "core/file_locale.h"
#include "core/quivermesh.h"
#include "core/signals_held.h"
#include "core/world.h"

const char file_version[] = "#1.0";

namespace {

// Symbolic links followed before giving up and writing through the name.
const int MAX_LINK_HOPS = 40;
const int MAX_TEMP_TRIES = 100;
// Temporaries carry at most this much of the target's name, so that the
// suffix still fits in a directory entry.
const size_t TEMP_BASE_MAX = 200;

// Counts a failed write, keeping the errno of the first failure.
struct checked_writer {
    FILE *f;
    bool ok = true;
    int error = 0;

    __attribute__((format(printf, 2, 3))) void put(const char *fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        int r = std::vfprintf(f, fmt, ap);
        va_end(ap);
        if (r < 0)
            fail();
    }

    void put_line(const char *line, size_t len)
    {
        if (std::fwrite(line, 1, len, f) != len)
            fail();
    }

    void fail()
    {
        if (ok) {
            ok = false;
            error = errno ? errno : EIO;
        }
    }
};

// One line of fields separated by single blanks, built in place.
class line_builder {
public:
    explicit line_builder(const char *word)
    {
        size_t n = std::strlen(word);
        std::memcpy(buf_, word, n);
        end_ = buf_ + n;
    }
    line_builder &integer(int v)
    {
        *end_++ = ' ';
        end_ = format_int(end_, v);
        return *this;
    }
    line_builder &real(double v, int precision)
    {
        *end_++ = ' ';
        end_ = format_general(end_, v, precision);
        return *this;
    }
    void write(checked_writer &w)
    {
        *end_++ = '\n';
        w.put_line(buf_, static_cast<size_t>(end_ - buf_));
    }

private:
    // A word and at most seven fields.
    char buf_[8 * (FORMAT_ROOM + 1) + 8];
    char *end_;
};

// Writes the whole structure; true when every write and the flush succeeded.
bool write_contents(const World &w, FILE *f)
{
    c_locale_scope c_locale;
    checked_writer out{f};

    out.put("%s%s%s\n", file_version, file_header_text, w.params.title);
    out.put("cmas %.12lg\n", w.params.cur_mass);
    out.put("elas %.12lg\n", w.params.cur_rest);
    out.put("kspr %.12lg\n", w.params.cur_ks);
    out.put("kdmp %.12lg\n", w.params.cur_kd);
    out.put("fixm %d\n", w.params.fix_mass);
    out.put("shws %d\n", w.params.show_spring);
    out.put("cent %d\n", w.params.center_id);
    for (int i = 0; i < BF_NUM && out.ok; i++)
        out.put("frce %d %d %.12lg %.12lg\n", i, w.params.force_on[i] != 0 ? 1 : 0,
                w.params.cur_grav_val[i], w.params.cur_misc_val[i]);
    out.put("visc %.12lg\n", w.params.cur_visc);
    out.put("stck %.12lg\n", w.params.cur_stick);
    out.put("step %.12lg\n", w.params.cur_dt);
    out.put("prec %.12lg\n", w.params.cur_prec);
    out.put("adpt %d\n", w.params.adaptive_step);
    out.put("gsnp %.12lg %d\n", w.params.cur_gsnap, w.params.grid_snap);
    out.put("wall %d %d %d %d\n", w.params.w_top, w.params.w_left, w.params.w_right,
            w.params.w_bottom);

    for (int i = 0; i < w.num_mass && out.ok; i++) {
        const_mass_ref m = w.masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        // "mass %d %.18lg %.18lg %.12lg %.12lg %.8lg %.8lg\n"
        line_builder("mass")
            .integer(i)
            .real(m.x, 18)
            .real(m.y, 18)
            .real(m.vx, 12)
            .real(m.vy, 12)
            .real((m.status & S_FIXED) ? -m.mass_val : m.mass_val, 8)
            .real(m.elastic, 8)
            .write(out);
    }
    for (int i = 0; i < w.num_spring && out.ok; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        // "spng %d %d %d %.8lg %.8lg %.18lg\n"
        line_builder("spng")
            .integer(i)
            .integer(s.m1)
            .integer(s.m2)
            .real(s.ks, 8)
            .real(s.kd, 8)
            .real(s.restlen, 18)
            .write(out);
    }

    if (out.ok && std::fflush(f) != 0) {
        out.ok = false;
        out.error = errno;
    }
    if (!out.ok)
        errno = out.error;
    return out.ok;
}

// The file a chain of symbolic links ends at (which need not exist yet).
std::string resolve_links(const char *path)
{
    std::string p = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; hop++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        ssize_t n = readlink(p.c_str(), &target[0], target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            return path;
        target.resize(static_cast<size_t>(n));
        if (target.empty())
            return path;
        if (target[0] != '/') {
            size_t slash = p.rfind('/');
            if (slash != std::string::npos)
                target = p.substr(0, slash + 1) + target;
        }
        // A link of /proc/self/fd (what /dev/stdout leads to) reads as
        // "pipe:[1234]" for a pipe: no name, but the system still follows
        // the link itself to the pipe, so that is the output.
        struct stat ts;
        if (lstat(target.c_str(), &ts) != 0 && errno == ENOENT && stat(p.c_str(), &ts) == 0 &&
            !S_ISREG(ts.st_mode) && !S_ISDIR(ts.st_mode))
            return p;
        p = target;
    }
    return path;  // a loop: let open report it
}

std::string directory_of(const std::string &p)
{
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string base_of(const std::string &p)
{
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The names of the temporaries that exist right now, for every thread's
// saves, in static storage so that a signal handler can unlink them without
// allocating.  A slot is claimed before its name is written and counts as
// held only once the name is complete.
const int TEMP_SLOTS = 8;
enum { SLOT_FREE, SLOT_NAMING, SLOT_HELD };
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the signal handler reads the slots");
char temp_names[TEMP_SLOTS][4096];
std::atomic<int> temp_in_use[TEMP_SLOTS];

int remember_temp(const char *name)
{
    size_t len = std::strlen(name);
    if (len >= sizeof temp_names[0])
        return -1;
    for (int i = 0; i < TEMP_SLOTS; i++) {
        int free_slot = SLOT_FREE;
        if (!temp_in_use[i].compare_exchange_strong(free_slot, SLOT_NAMING))
            continue;
        std::memcpy(temp_names[i], name, len + 1);
        temp_in_use[i].store(SLOT_HELD);
        return i;
    }
    return -1;
}

void forget_temp(int slot)
{
    if (slot >= 0)
        temp_in_use[slot].store(SLOT_FREE);
}

// Removes a temporary and its entry; errno is kept.
void drop_temp(const char *name, int &slot)
{
    int error = errno;
    unlink(name);
    forget_temp(slot);
    slot = -1;
    errno = error;
}

std::string temp_stem(const std::string &target)
{
    std::string base = base_of(target).substr(0, TEMP_BASE_MAX);
    return directory_of(target) + "/." + base + ".";
}

// Creates a fresh temporary file beside target, named after this process:
// STEM.PID.N.kind, and registers it for the clean-up after a signal (slot is
// -1 where no entry was free).  The mode 0666 goes through the umask, as
// fopen's does.
int create_temp(const std::string &target, const char *kind, char *name, size_t size, mode_t mode,
                int &slot)
{
    static std::atomic<unsigned> counter;
    std::string stem = temp_stem(target);
    slot = -1;
    signals_held hold;
    for (int i = 0; i < MAX_TEMP_TRIES; i++) {
        int n = std::snprintf(name, size, "%s%ld.%u.%s", stem.c_str(), static_cast<long>(getpid()),
                              counter++, kind);
        if (n < 0 || static_cast<size_t>(n) >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            slot = remember_temp(name);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool all_digits(const char *b, const char *e)
{
    if (b == e)
        return false;
    for (; b != e; b++)
        if (*b < '0' || *b > '9')
            return false;
    return true;
}

// Removes the replacement temporaries of target left by processes that no
// longer exist (killed before they could clean up).  Backups are left: after
// a crash in the middle of a rewrite they hold the only copy of the old file.
void remove_stale_temps(const std::string &target)
{
    std::string dir = directory_of(target);
    std::string prefix = "." + base_of(target).substr(0, TEMP_BASE_MAX) + ".";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d)) {
        const char *n = e->d_name;
        size_t len = std::strlen(n);
        if (len <= prefix.size() + 4 || std::strncmp(n, prefix.c_str(), prefix.size()) != 0 ||
            std::strcmp(n + len - 4, ".tmp") != 0)
            continue;
        const char *pid_start = n + prefix.size();
        const char *end = n + len - 4;
        const char *dot = static_cast<const char *>(
            std::memchr(pid_start, '.', static_cast<size_t>(end - pid_start)));
        if (dot == nullptr || !all_digits(pid_start, dot) || !all_digits(dot + 1, end) ||
            dot - pid_start > 9)
            continue;
        long pid = std::strtol(pid_start, nullptr, 10);
        if (pid <= 0 || pid == getpid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH)
            unlink((dir + "/" + n).c_str());
    }
    closedir(d);
}

// The file the last failed roll-back on this thread left damaged, and where
// its old bytes are ("" when they were held only in memory).
thread_local char damaged_target[4096];
thread_local char kept_backup[4096];

// No room for a new file or its bytes: nothing else is worth trying.
bool no_room(int error) { return error == ENOSPC || error == EDQUOT; }

bool fsync_ok(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP; }

bool write_all(int fd, const char *p, size_t n, off_t at)
{
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

// Copies n bytes from the start of one file to the start of another.
bool copy_bytes(int from, int to, off_t n)
{
    std::vector<char> buf(1 << 16);
    off_t at = 0;
    while (at < n) {
        size_t want = static_cast<size_t>(std::min<off_t>(n - at, static_cast<off_t>(buf.size())));
        ssize_t r = pread(from, buf.data(), want, at);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            errno = EIO;  // the file shrank under us
            return false;
        }
        if (!write_all(to, buf.data(), static_cast<size_t>(r), at))
            return false;
        at += r;
    }
    return true;
}

// Where new bytes come from: a temporary file, or memory.
struct byte_source {
    int fd;
    const char *buf;
    off_t len;

    bool write_to(int to) const
    {
        return fd >= 0 ? copy_bytes(fd, to, len) : write_all(to, buf, static_cast<size_t>(len), 0);
    }
};

// The old bytes of a file about to be rewritten: a synced temporary beside
// it, or, where the folder takes no new file, a copy in memory.
class backup {
public:
    ~backup() { remove(); }

    // FS_OK, or the failure that makes the rewrite unsafe.
    file_status make(const std::string &target, off_t len)
    {
        len_ = len;
        int old = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (old < 0)
            return FS_OPEN_FAILED;
        fd_ = create_temp(target, "bak", name_, sizeof name_, 0600, slot_);
        if (fd_ < 0) {
            if (no_room(errno)) {
                int error = errno;
                close(old);
                errno = error;
                return FS_WRITE_FAILED;
            }
            // The folder refuses new files: hold the old bytes here.
            mem_.resize(static_cast<size_t>(len));
            bool ok = copy_into_memory(old);
            int error = errno;
            close(old);
            errno = error;
            return ok ? FS_OK : FS_OPEN_FAILED;
        }
        bool ok = copy_bytes(old, fd_, len) && fsync_ok(fd_);
        int error = errno;
        close(old);
        if (!ok) {
            remove();
            errno = error;
            return FS_WRITE_FAILED;
        }
        return FS_OK;
    }

    // Puts the old bytes back over a failed rewrite; false when that failed
    // too.  errno is kept.
    bool restore(int to) const
    {
        int error = errno;
        byte_source old{fd_, mem_.data(), len_};
        bool ok = old.write_to(to) && ftruncate(to, len_) == 0 && fsync_ok(to);
        errno = error;
        return ok;
    }

    // Keeps the backup for good, as TARGET.bak where that name is free, and
    // notes both names for the message.
    void keep(const std::string &target)
    {
        std::snprintf(damaged_target, sizeof damaged_target, "%s", target.c_str());
        kept_backup[0] = '\0';
        if (fd_ < 0)
            return;  // the old bytes were only in memory
        int error = errno;
        close(fd_);
        fd_ = -1;
        forget_temp(slot_);
        slot_ = -1;
        std::string plain = target + ".bak";
        // A link, not a rename: an older TARGET.bak is not replaced.
        if (plain.size() < sizeof kept_backup && link(name_, plain.c_str()) == 0 &&
            unlink(name_) == 0)
            std::snprintf(kept_backup, sizeof kept_backup, "%s", plain.c_str());
        else  // named as the target is, without a "./" it did not have
            std::snprintf(kept_backup, sizeof kept_backup, "%s",
                          target.find('/') == std::string::npos && std::strncmp(name_, "./", 2) == 0
                              ? name_ + 2
                              : name_);
        errno = error;
    }

    void remove()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
            drop_temp(name_, slot_);
        }
    }

private:
    bool copy_into_memory(int old)
    {
        size_t at = 0;
        while (at < mem_.size()) {
            ssize_t r = pread(old, mem_.data() + at, mem_.size() - at, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                if (r == 0)
                    errno = EIO;
                return false;
            }
            at += static_cast<size_t>(r);
        }
        return true;
    }

    int fd_ = -1;
    int slot_ = -1;
    off_t len_ = 0;
    char name_[4096];
    std::vector<char> mem_;
};

// A stream over a descriptor of its own that writes with write(2) itself,
// so that every write the stream makes is one this program calls.
ssize_t cookie_write(void *cookie, const char *buf, size_t size)
{
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(fd, buf + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

int cookie_close(void *cookie)
{
    return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

FILE *stream_on(int fd)
{
    cookie_io_functions_t io{};
    io.write = cookie_write;
    io.close = cookie_close;
    return fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w", io);
}

// Gives fd the permission bits mode (with its set-id bits, which a write by
// a user other than the superuser clears); true when it has them now.  The
// kernel drops the set-gid bit silently for a user outside the file's
// group.
bool give_mode(int fd, mode_t mode)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_mode & 07777) == (mode & 07777))
        return true;
    return fchmod(fd, mode & 07777) == 0 && fstat(fd, &now) == 0 &&
           (now.st_mode & 07777) == (mode & 07777);
}

// Reserves blocks past the end without changing the size; Emscripten's
// file systems have no fallocate, which is as a file system without it.
int reserve(int fd, off_t at, off_t len)
{
#ifdef __EMSCRIPTEN__
    (void)fd, (void)at, (void)len;
    errno = ENOSYS;
    return -1;
#else
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, at, len);
#endif
}

// Rewrites a regular file where it is, keeping its inode, links, owner and
// group: the old bytes go to a backup first, the room for the new ones is
// reserved, and any failure puts the old bytes back.
file_status rewrite_in_place(const std::string &target, const byte_source &src)
{
    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return FS_OPEN_FAILED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return FS_WRITE_FAILED;
    }
    off_t old_len = st.st_size;
    backup old;
    file_status made = old.make(target, old_len);
    if (made != FS_OK) {
        int error = errno;
        close(fd);
        errno = error;
        return made;
    }
    // Reserve the blocks the new bytes need before the first one lands.
    if (src.len > old_len && reserve(fd, old_len, src.len - old_len) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        int error = errno;
        if (ftruncate(fd, old_len) != 0) {
        }
        close(fd);
        errno = error;
        return FS_WRITE_FAILED;
    }

    bool ok, restored = true;
    int error = 0;
    {
        signals_held hold;
        ok = src.write_to(fd) && ftruncate(fd, src.len) == 0;
        // The writes took the set-id bits; the owner can put them back.
        if (ok)
            give_mode(fd, st.st_mode);
        ok = ok && fsync_ok(fd);
        if (!ok) {
            error = errno;
            restored = old.restore(fd);
            if (!restored)
                old.keep(target);
            else
                give_mode(fd, st.st_mode);
        }
    }
    close(fd);
    old.remove();
    errno = error;
    return ok ? FS_OK : restored ? FS_WRITE_FAILED : FS_DAMAGED;
}

}  // namespace

const char *file_damage_reason(int error)
{
    thread_local char reason[3 * 4096];
    const char *why = std::strerror(error ? error : EIO);
    if (kept_backup[0] != '\0')
        std::snprintf(reason, sizeof reason, "%s; %s is damaged, its old contents are in %s", why,
                      damaged_target, kept_backup);
    else
        std::snprintf(reason, sizeof reason, "%s; %s is damaged, its old contents are lost", why,
                      damaged_target);
    return reason;
}

void file_temp_cleanup()
{
    for (int i = 0; i < TEMP_SLOTS; i++)
        if (temp_in_use[i].load() == SLOT_HELD)
            unlink(temp_names[i]);
}

void safe_output::discard()
{
    int error = errno;
    if (f_ != nullptr)
        std::fclose(f_);
    f_ = nullptr;
    if (temp_fd_ >= 0) {
        close(temp_fd_);
        temp_fd_ = -1;
        drop_temp(temp_, slot_);
    }
    std::free(mem_);
    mem_ = nullptr;
    mem_len_ = 0;
    kind_ = CLOSED;
    errno = error;
}

file_status safe_output::open(const char *path)
{
    discard();
    std::string target = resolve_links(path);
    if (target.size() >= sizeof target_) {
        errno = ENAMETOOLONG;
        return FS_OPEN_FAILED;
    }
    std::memcpy(target_, target.c_str(), target.size() + 1);

    struct stat st;
    bool exists = stat(target_, &st) == 0;
    bool in_place = false;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return FS_OPEN_FAILED;
        }
        if (S_ISFIFO(st.st_mode)) {
            // A pipe nobody reads would block the open for good.
            int fd = ::open(target_, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0)
                return errno == ENXIO ? FS_NO_READER : FS_OPEN_FAILED;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            f_ = fdopen(fd, "w");
            if (f_ == nullptr) {
                int error = errno;
                close(fd);
                errno = error;
                return FS_OPEN_FAILED;
            }
            kind_ = DIRECT;
            return FS_OK;
        }
        if (!S_ISREG(st.st_mode)) {
            // Devices take their bytes as they come.
            f_ = std::fopen(target_, "w");
            if (f_ == nullptr)
                return FS_OPEN_FAILED;
            kind_ = DIRECT;
            return FS_OK;
        }
        // As opening it for writing would: a file without a write bit is
        // the user's "do not touch", even for the superuser.
        if (access(target_, W_OK) != 0)
            return FS_OPEN_FAILED;
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return FS_OPEN_FAILED;
        }
        // Other names or another owner would not survive a rename.
        in_place = st.st_nlink > 1 || st.st_uid != geteuid();
    } else if (errno != ENOENT) {
        return FS_OPEN_FAILED;
    }

    remove_stale_temps(target);
    temp_fd_ = create_temp(target, "tmp", temp_, sizeof temp_, 0666, slot_);
    if (temp_fd_ < 0) {
        if (no_room(errno))
            return FS_WRITE_FAILED;
        if (!exists)
            return FS_OPEN_FAILED;
        // The folder takes no new file: the bytes wait in memory and the
        // file is rewritten where it is.
        in_place = true;
        f_ = open_memstream(&mem_, &mem_len_);
        if (f_ == nullptr)
            return FS_OPEN_FAILED;
        kind_ = IN_PLACE;
        return FS_OK;
    }

    mode_ = exists ? st.st_mode & 07777 : 0;
    if (exists && !in_place) {
        // The group first: a change of group clears the set-id bits.
        struct stat ts;
        if (fstat(temp_fd_, &ts) != 0 ||
            (ts.st_gid != st.st_gid && fchown(temp_fd_, (uid_t)-1, st.st_gid) != 0))
            in_place = true;
        else if (fchmod(temp_fd_, st.st_mode & 07777) != 0 || fstat(temp_fd_, &ts) != 0 ||
                 (ts.st_mode & 07777) != (st.st_mode & 07777) || ts.st_gid != st.st_gid)
            in_place = true;
    }
    int fd = dup(temp_fd_);
    f_ = fd < 0 ? nullptr : stream_on(fd);
    if (f_ == nullptr) {
        int error = errno;
        if (fd >= 0)
            close(fd);
        discard();
        errno = error;
        return FS_OPEN_FAILED;
    }
    kind_ = in_place ? IN_PLACE : REPLACE;
    return FS_OK;
}

file_status safe_output::rewrite_target()
{
    byte_source src{temp_fd_, mem_, static_cast<off_t>(mem_len_)};
    if (temp_fd_ >= 0) {
        struct stat ts;
        if (fstat(temp_fd_, &ts) != 0)
            return FS_WRITE_FAILED;
        src.len = ts.st_size;
    }
    return rewrite_in_place(target_, src);
}

file_status safe_output::commit()
{
    if (kind_ == CLOSED) {
        errno = EBADF;
        return FS_WRITE_FAILED;
    }
    bool ok = std::fflush(f_) == 0 && !std::ferror(f_);
    int error = ok ? 0 : (errno ? errno : EIO);
    if (std::fclose(f_) != 0 && ok) {
        ok = false;
        error = errno;
    }
    f_ = nullptr;
    // The writes cleared the set-id bits the replacement was given; where
    // they cannot be given again (a set-gid bit the kernel refuses this
    // user), the target is rewritten where it is instead.
    if (ok && kind_ == REPLACE && (mode_ & (S_ISUID | S_ISGID)) && !give_mode(temp_fd_, mode_))
        kind_ = IN_PLACE;
    if (ok && temp_fd_ >= 0 && !fsync_ok(temp_fd_)) {
        ok = false;
        error = errno;
    }
    file_status st = ok ? FS_OK : FS_WRITE_FAILED;
    if (ok && kind_ == REPLACE) {
        if (rename(temp_, target_) == 0) {
            close(temp_fd_);
            temp_fd_ = -1;
            forget_temp(slot_);
            slot_ = -1;
        } else {
            // For instance a sticky folder where the file is ours but the
            // folder is not: rewrite it where it is.
            st = rewrite_target();
            error = errno;
        }
    } else if (ok && kind_ == IN_PLACE) {
        st = rewrite_target();
        error = errno;
    }
    discard();
    errno = error;
    return st;
}

file_status save_file(const World &w, const char *path)
{
    return safe_write(path, [&w](FILE *f) { return write_contents(w, f); });
}
