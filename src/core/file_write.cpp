// The writer of the data file, with a save that never destroys the previous
// file when it fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/file_format.h"
#include "core/file_locale.h"
#include "core/quivermesh.h"

const char file_version[] = "#1.0";

// The standard defines to_chars with a precision as printf's conversion in
// the "C" locale, and it is several times faster than printf: the mass and
// spring lines, nearly all of a big file, are written with it.
char *format_general(char *out, double v, int precision)
{
    return std::to_chars(out, out + FORMAT_ROOM, v, std::chars_format::general, precision).ptr;
}

char *format_int(char *out, int v)
{
    return std::to_chars(out, out + FORMAT_ROOM, v).ptr;
}

namespace {

// Symbolic links followed before giving up and writing through the name.
const int MAX_LINK_HOPS = 40;
const int MAX_TEMP_TRIES = 100;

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
bool write_contents(FILE *f)
{
    c_locale_scope c_locale;
    checked_writer w{f};

    w.put("%s *** Quivermesh data file\n", file_version);
    w.put("cmas %.12lg\n", mst.cur_mass);
    w.put("elas %.12lg\n", mst.cur_rest);
    w.put("kspr %.12lg\n", mst.cur_ks);
    w.put("kdmp %.12lg\n", mst.cur_kd);
    w.put("fixm %d\n", mst.fix_mass);
    w.put("shws %d\n", mst.show_spring);
    w.put("cent %d\n", mst.center_id);
    for (int i = 0; i < BF_NUM && w.ok; i++)
        w.put("frce %d %d %.12lg %.12lg\n", i, mst.bf_mode[i] >= 0 ? 1 : 0,
              mst.cur_grav_val[i], mst.cur_misc_val[i]);
    w.put("visc %.12lg\n", mst.cur_visc);
    w.put("stck %.12lg\n", mst.cur_stick);
    w.put("step %.12lg\n", mst.cur_dt);
    w.put("prec %.12lg\n", mst.cur_prec);
    w.put("adpt %d\n", mst.adaptive_step);
    w.put("gsnp %.12lg %d\n", mst.cur_gsnap, mst.grid_snap);
    w.put("wall %d %d %d %d\n", mst.w_top, mst.w_left, mst.w_right, mst.w_bottom);

    for (int i = 0; i < num_mass && w.ok; i++) {
        const mass &m = masses[i];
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
            .write(w);
    }
    for (int i = 0; i < num_spring && w.ok; i++) {
        const spring &s = springs[i];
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
            .write(w);
    }

    if (w.ok && std::fflush(f) != 0) {
        w.ok = false;
        w.error = errno;
    }
    if (!w.ok)
        errno = w.error;
    return w.ok;
}

// Writes through the name itself, as when no temporary file can be used.
file_status write_in_place(const char *path)
{
    FILE *f = std::fopen(path, "w");
    if (f == nullptr)
        return FS_OPEN_FAILED;
    bool ok = write_contents(f);
    int error = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok ? FS_OK : FS_WRITE_FAILED;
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

// Creates a fresh temporary file beside target; -1 when the folder will not
// have one.  The mode 0666 goes through the umask, as fopen's does.
int create_temp(const std::string &target, std::string &temp)
{
    static unsigned counter;
    std::string stem = directory_of(target) + "/." + base_of(target) + ".";
    for (int i = 0; i < MAX_TEMP_TRIES; i++) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, "%ld.%u.tmp", static_cast<long>(getpid()), counter++);
        temp = stem + suffix;
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

file_status save_file(const char *path)
{
    std::string target = resolve_links(path);

    // A file with other names, another owner or that is not a plain file
    // would not survive being replaced; it is rewritten where it is.
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1 || st.st_uid != geteuid()))
        return write_in_place(path);
    if (!exists && errno != ENOENT)
        return write_in_place(path);

    std::string temp;
    int fd = create_temp(target, temp);
    if (fd < 0)
        return write_in_place(path);
    if (exists && fchmod(fd, st.st_mode & 07777) != 0) {
        close(fd);
        unlink(temp.c_str());
        return write_in_place(path);
    }
    FILE *f = fdopen(fd, "w");
    if (f == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return write_in_place(path);
    }

    bool ok = write_contents(f);
    int error = errno;
    // The data must be on disk before the name points at it.
    if (ok && fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        ok = false;
        error = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = error;
        return FS_WRITE_FAILED;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        // For instance a sticky folder where the file is ours but the
        // folder is not: the old way still works there.
        unlink(temp.c_str());
        return write_in_place(path);
    }
    return FS_OK;
}
