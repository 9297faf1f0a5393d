// The command line of the X program, read into a settings record.
#include "cli/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"

#ifndef QM_DATA_DIR
#define QM_DATA_DIR "/XFree86/lib/X11/quivermesh/"
#endif

const char usage_text[] =
    "Usage: quivermesh [-d|display displayname] [-geometry geom] [-rv]\n"
    "                  [-bg color] [-fg color] [-hl color] [-st int] [-nbb]\n"
    "                  [-recover] [-speed s] [-scale k] [-threads n]\n";

const char thickness_message[] = "String thickness value must be non-negative\n";

const char default_data_directory[] = QM_DATA_DIR;

namespace {

// atoi's reading (leading blanks, optional sign, digits, 0 for no number),
// but an out-of-range value saturates instead of being undefined.
int read_int(const char *text)
{
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// A whole number from 1 to SCALE_MAX with nothing but blanks around it, or 0.
int read_scale(const char *text)
{
    if (text == nullptr)
        return 0;
    char *end;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno != 0)
        return 0;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0' || v < 1 || v > SCALE_MAX)
        return 0;
    return (int)v;
}

// A thread count for -threads: a whole decimal number from 0 to 16.
bool read_threads(const char *text, int &threads)
{
    char *end;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < 0 || v > 16)
        return false;
    threads = static_cast<int>(v);
    return true;
}

}  // namespace

int choose_scale(int option, const char *resource, const char *env, double dpi)
{
    if (option > 0)
        return option;
    if (int k = read_scale(resource))
        return k;
    if (int k = read_scale(env))
        return k;
    return dpi >= SCALE_HIDPI / SCALE_DPI_TOLERANCE ? 2 : 1;
}

parse_result parse_options(int argc, char **argv, settings &s)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg == nullptr || arg[0] != '-')
            return PARSE_USAGE;
        const char *name = arg + 1;
        bool has_next = i + 1 < argc;

        if (std::strcmp(name, "rv") == 0) {
            s.reverse = true;
        } else if (std::strcmp(name, "nbb") == 0) {
            s.bboxing = false;
        } else if (std::strcmp(name, "recover") == 0) {
            s.recover = true;
        } else if (std::strcmp(name, "scale") == 0) {
            if (!has_next || (s.scale = read_scale(argv[++i])) == 0)
                return PARSE_USAGE;
        } else if (std::strcmp(name, "speed") == 0) {
            if (!has_next || !parse_speed(argv[++i], s.speed))
                return PARSE_USAGE;
        } else if (std::strcmp(name, "threads") == 0) {
            if (!has_next || !read_threads(argv[++i], s.threads))
                return PARSE_USAGE;
        } else if (std::strcmp(name, "display") == 0 || std::strcmp(name, "d") == 0 ||
                   std::strcmp(name, "geometry") == 0 || std::strcmp(name, "bg") == 0 ||
                   std::strcmp(name, "fg") == 0 || std::strcmp(name, "hl") == 0 ||
                   std::strcmp(name, "st") == 0) {
            if (!has_next)
                return PARSE_USAGE;
            const char *value = argv[++i];
            if (name[0] == 'd')
                s.display_name = value;
            else if (name[0] == 'g')
                s.geometry = value;
            else if (name[0] == 'b')
                s.bg = value;
            else if (name[0] == 'f')
                s.fg = value;
            else if (name[0] == 'h')
                s.hl = value;
            else {
                s.spthick = read_int(value);
                if (s.spthick < 0)
                    return PARSE_BAD_THICKNESS;
            }
        } else {
            return PARSE_USAGE;
        }
    }

    // The exchange comes after all options, so -rv's position does not matter.
    if (s.reverse) {
        const char *t = s.fg;
        s.fg = s.bg;
        s.bg = t;
    }
    return PARSE_OK;
}

void usage()
{
    std::fputs(usage_text, stderr);
    std::exit(255);
}

void data_directory(char *buf)
{
    // A value that does not fit is refused as a whole: a cut path would name
    // some other directory.
    const char *dir = std::getenv("QUIVERMESHDIR");
    if (dir == nullptr || std::strlen(dir) >= FILE_NAME_SIZE)
        dir = default_data_directory;
    std::snprintf(buf, FILE_NAME_SIZE, "%s", dir);
}
