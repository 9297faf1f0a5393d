// The command line, parsed into a settings record without touching X.
#ifndef QUIVERMESH_OPTIONS_H
#define QUIVERMESH_OPTIONS_H

#include <string>

#include "core/pacing.h"

struct settings {
    const char *display_name = nullptr;
    const char *geometry = nullptr;
    const char *fg = "white";
    const char *bg = "black";
    const char *hl = nullptr;
    bool reverse = false;
    int spthick = 0;
    bool bboxing = true;
    bool recover = false;          // -recover: load the recovery file at start-up
    double speed = SPEED_DEFAULT;  // -speed: simulated time per wall second, 0 unpaced
    int scale = 0;                 // -scale: screen pixels per world pixel, 0 not given
    int threads = 0;               // -threads: 0 the default (every processor), 1 one thread
};

enum { SCALE_MAX = 3, SCALE_HIDPI = 192 };

// A screen's dpi computed from its size in whole millimetres can come out a
// few per cent low: 192 dpi over 1920 pixels reads 191.8.  The automatic
// choice takes a dpi within this factor of SCALE_HIDPI as SCALE_HIDPI.
constexpr double SCALE_DPI_TOLERANCE = 1.05;

// The window's scale: the -scale option (0 when not given), else the X
// resource Quivermesh.scale, else QUIVERMESH_SCALE (text not naming 1 to
// SCALE_MAX is passed over), else 2 on a screen of at least
// SCALE_HIDPI / SCALE_DPI_TOLERANCE dpi (about 183) and 1 below or when the
// resolution is unknown (dpi <= 0).
int choose_scale(int option, const char *resource, const char *env, double dpi);

enum parse_result { PARSE_OK, PARSE_USAGE, PARSE_BAD_THICKNESS };

// Reads argv[1..argc-1] into s (colours already exchanged for -rv).
parse_result parse_options(int argc, char **argv, settings &s);

// The usage text, exactly as printed.
extern const char usage_text[];
extern const char thickness_message[];

// Prints the usage text and exits with status 255.
[[noreturn]] void usage();

// Fills buf (of FILE_NAME_SIZE bytes) with the data directory from
// QUIVERMESHDIR or the built-in default.  A QUIVERMESHDIR too long for the
// buffer is not used: the built-in default is taken instead.
void data_directory(char *buf);

// The built-in data directory of this build.
extern const char default_data_directory[];

#endif
