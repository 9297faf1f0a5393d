// The one-line file-name prompt below the drawing area, and the bell for a
// failed file command.
#include <X11/Xlib.h>

#include <cstring>

#include "app/panel.h"
#include "core/quivermesh.h"
#include "display/display.h"

int file_op = F_NONE;
char filename[FILE_NAME_SIZE];
int cursor_pos;

enum { CHAR_WID = 6, LINE_HT = TEXT_HT, MARGIN = 3, BASELINE = 10, BELL_PERCENT = 50 };

static const char *prompt(int op)
{
    switch (op) {
    case F_LOAD: return "Load file: ";
    case F_SAVE: return "Save file: ";
    case F_INSERT: return "Insert file: ";
    }
    return "";
}

void disp_filename(char reset)
{
    int len = (int)strnlen(filename, FILE_NAME_SIZE - 1);
    filename[len] = '\0';
    if (reset)
        cursor_pos = len;
    // A cursor outside the text would make the line read past the name.
    if (cursor_pos < 0)
        cursor_pos = 0;
    if (cursor_pos > len)
        cursor_pos = len;
    XFillRectangle(dpy, text_win, bggc, 0, 0, draw_wid, LINE_HT);
    if (file_op != F_NONE) {
        char line[FILE_NAME_SIZE + 16];
        const char *p = prompt(file_op);
        int plen = (int)std::strlen(p);
        std::memcpy(line, p, plen);
        std::memcpy(line + plen, filename, len + 1);
        int total = plen + len;
        int L = plen + cursor_pos;
        int m = (draw_wid - CHAR_WID) / CHAR_WID;
        if (m < 1)
            m = 1;
        // Scroll so that the cell after the last character before the cursor
        // stays visible; the prompt's start goes first.
        int s = L + 1 - m;
        if (s < 0)
            s = 0;
        int c = L - s;
        XFillRectangle(dpy, text_win, hlgc, CHAR_WID * c + MARGIN, 1, CHAR_WID, 10);
        XDrawString(dpy, text_win, fggc, MARGIN, BASELINE, line + s, total - s);
    }
    XFlush(dpy);
}

void file_error() { XBell(dpy, BELL_PERCENT); }
