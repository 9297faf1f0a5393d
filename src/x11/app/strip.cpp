// The strip below the drawing area: the message with its time limit and
// the status line.
#include "app/strip.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/filename_line.h"
#include "core/file.h"
#include "core/quivermesh.h"
#include "display/display.h"

namespace {

enum { LINE_MAX = 2 * FILE_NAME_SIZE + 128 };

// The strip's own state: the latest message, whether it is shown and until
// when, and the status line.
struct strip_state {
    char message[LINE_MAX] = {};
    bool message_shown = false;
    timespec message_end = {};
    char status_line[LINE_MAX] = {};
};

strip_state strip;

timespec now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

long long ns_between(const timespec &a, const timespec &b)
{
    return (b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec);
}

void redraw()
{
    // The file-name line has the strip while a file operation is pending.
    if (xres.dpy != nullptr && file_line.file_op == F_NONE)
        disp_filename(0);
}

}  // namespace

void strip_message(const char *text)
{
    std::snprintf(strip.message, sizeof strip.message, "%s", text);
    strip.message_shown = true;
    strip.message_end = now();
    strip.message_end.tv_sec += STRIP_MESSAGE_SECONDS;
    redraw();
}

void strip_dismiss()
{
    if (!strip.message_shown)
        return;
    strip.message_shown = false;
    redraw();
}

void strip_expire()
{
    if (strip.message_shown && ns_between(now(), strip.message_end) <= 0)
        strip_dismiss();
}

bool strip_time_left(timeval *left)
{
    if (!strip.message_shown)
        return false;
    long long ns = ns_between(now(), strip.message_end);
    if (ns < 0)
        ns = 0;
    // Rounded up, so that the wait never ends just before the time.
    long long us = (ns + 999) / 1000;
    left->tv_sec = (time_t)(us / 1000000);
    left->tv_usec = (suseconds_t)(us % 1000000);
    return true;
}

const char *strip_text() { return strip.message_shown ? strip.message : strip.status_line; }

void strip_status(const char *text)
{
    // The same line again draws nothing: no flicker, no needless requests.
    if (std::strncmp(strip.status_line, text, sizeof strip.status_line - 1) == 0)
        return;
    std::snprintf(strip.status_line, sizeof strip.status_line, "%s", text);
    if (!strip.message_shown)
        redraw();
}

void strip_draw_idle()
{
    const char *text = strip_text();
    int len = (int)std::strlen(text);
    // Cut at the right edge, the start kept; the window clips the last
    // partial character.
    int fit = (xres.draw_wid - TEXT_MARGIN + CHAR_WID - 1) / CHAR_WID;
    if (fit < 0)
        fit = 0;
    if (len > fit)
        len = fit;
    if (len > 0)
        s_string(xres.text_win, xres.fggc, TEXT_MARGIN, TEXT_BASELINE, text, len);
}
