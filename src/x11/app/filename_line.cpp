// The one-line file-name prompt below the drawing area: its state, its
// drawing, its editing keys, and the bell for a failed file command.
#include "app/filename_line.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_world.h"
#include "app/strip.h"
#include "core/file_complete.h"
#include "core/history.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

int file_op = F_NONE;
char filename[FILE_NAME_SIZE];
int cursor_pos;

enum { BELL_PERCENT = 50 };

// The kill buffer of the line, kept for the whole run.
static char cutbuff[FILE_NAME_SIZE];

// Return on Save File named a file that the save would replace: the line
// asks, and the next Return saves.
static bool asking_to_replace;

// Tab left several names: the next Tab lists them.  The list has the strip
// until the next key.
static bool tab_lists_next;
static std::string listed_names;

static const int NAME_MAX_LEN = FILE_NAME_SIZE - 1;

enum {
    CTRL_A = 1,
    CTRL_B = 2,
    CTRL_D = 4,
    CTRL_E = 5,
    CTRL_F = 6,
    CTRL_K = 11,
    CTRL_T = 20,
    CTRL_U = 21,
    CTRL_Y = 25,
};

// Return: the pending command on the name, its outcome in the strip, and
// the line closed.
static void run_command()
{
    // A load or an insert replaces or adds to the structure: one undo step,
    // kept only when it succeeded, so that a failed one leaves the history
    // (and so the recovery file) as it was.
    World &w = app_world();
    bool changes = file_op == F_LOAD || file_op == F_INSERT;
    if (changes)
        history_prepare(w);
    bool done = strip_file_command(filename, file_op);
    if (changes) {
        if (done)
            history_commit(w);
        else
            history_cancel(w);
    }
    if (!done)
        file_error();
    file_op = F_NONE;
}

static const char *prompt(int op)
{
    switch (op) {
    case F_LOAD: return "Load file: ";
    case F_SAVE: return "Save file: ";
    case F_INSERT: return "Insert file: ";
    }
    return "";
}

// The name as the save opens it, as typed: ".qmf" added, "~" kept.
static const char *shown_name()
{
    const char *extended = extend_file(filename);
    return extended ? extended : filename;
}

// The question in the strip, its end kept in view: the keys matter more
// than the start of a long name.
static void draw_question()
{
    char line[FILE_NAME_SIZE + 64];
    int n = std::snprintf(line, sizeof line, "%s exists: Return replaces it, Escape keeps it",
                          shown_name());
    if (n < 0)
        return;
    if (n >= (int)sizeof line)
        n = (int)sizeof line - 1;
    int m = (xres.draw_wid - TEXT_MARGIN) / CHAR_WID;
    int s = n > m && m > 0 ? n - m : 0;
    s_string(xres.text_win, xres.fggc, TEXT_MARGIN, TEXT_BASELINE, line + s, n - s);
}

void disp_filename(char reset)
{
    int len = (int)strnlen(filename, FILE_NAME_SIZE - 1);
    filename[len] = '\0';
    // A file button opens the line afresh, without the question.
    if (reset || file_op != F_SAVE)
        asking_to_replace = false;
    if (reset || file_op == F_NONE) {
        tab_lists_next = false;
        listed_names.clear();
    }
    if (reset)
        cursor_pos = len;
    // A cursor outside the text would make the line read past the name.
    if (cursor_pos < 0)
        cursor_pos = 0;
    if (cursor_pos > len)
        cursor_pos = len;
    s_fill(xres.text_win, xres.bggc, 0, 0, xres.draw_wid, TEXT_HT);
    if (asking_to_replace) {
        draw_question();
    } else if (!listed_names.empty()) {
        s_string(xres.text_win, xres.fggc, TEXT_MARGIN, TEXT_BASELINE, listed_names.c_str(),
                 (int)listed_names.size());
    } else if (file_op != F_NONE) {
        char line[FILE_NAME_SIZE + 16];
        const char *p = prompt(file_op);
        int plen = (int)std::strlen(p);
        std::memcpy(line, p, plen);
        std::memcpy(line + plen, filename, len + 1);
        int total = plen + len;
        int L = plen + cursor_pos;
        int m = (xres.draw_wid - CHAR_WID) / CHAR_WID;
        if (m < 1)
            m = 1;
        // Scroll so that the cell after the last character before the cursor
        // stays visible; the prompt's start goes first.
        int s = L + 1 - m;
        if (s < 0)
            s = 0;
        int c = L - s;
        s_fill(xres.text_win, xres.hlgc, CHAR_WID * c + TEXT_MARGIN, 1, CHAR_WID, CHAR_HT);
        s_string(xres.text_win, xres.fggc, TEXT_MARGIN, TEXT_BASELINE, line + s, total - s);
    } else {
        strip_draw_idle();
    }
    XFlush(xres.dpy);
}

// A key while the line asks whether to replace a file: Return saves,
// Escape keeps the file and closes the line, a modifier waits, and any
// other key takes the line back to the name and edits it.  True when the
// key is answered here.
static bool answer_question(int code, unsigned long keysym)
{
    if (code == KW_ENTER) {
        asking_to_replace = false;
        run_command();
    } else if (code == KW_CANCEL) {
        char line[FILE_NAME_SIZE + 64];
        std::snprintf(line, sizeof line, "Not saved: %s is kept as it was", shown_name());
        asking_to_replace = false;
        file_op = F_NONE;
        strip_message(line);
    } else if (code == 0 && IsModifierKey(keysym)) {
        return true;
    } else {
        asking_to_replace = false;
        return false;
    }
    disp_filename(0);
    return true;
}

// Tab: the text before the cursor completed as a shell completes it; a
// second Tab on several names lists them.  Nothing to add rings the bell.
static void complete_name(int n)
{
    name_completion c = complete_file_name(std::string(filename, (size_t)cursor_pos));
    bool several = c.names.size() > 1;
    if (several && tab_lists_next) {
        listed_names = completion_line(c.names, (xres.draw_wid - TEXT_MARGIN) / CHAR_WID);
        tab_lists_next = false;
        return;
    }
    tab_lists_next = several;
    int add = (int)c.text.size() - cursor_pos;
    if (add <= 0 || n + add > NAME_MAX_LEN) {
        XBell(xres.dpy, BELL_PERCENT);
        return;
    }
    memmove(filename + cursor_pos + add, filename + cursor_pos, n - cursor_pos + 1);
    memcpy(filename + cursor_pos, c.text.data() + cursor_pos, add);
    cursor_pos += add;
}

void edit_filename(int code, unsigned long keysym)
{
    if (asking_to_replace && answer_question(code, keysym))
        return;
    // Shift or Control alone leaves the list and the Tab count as they are.
    if (code == 0 && IsModifierKey(keysym))
        return;
    listed_names.clear();
    if (keysym != XK_Tab)
        tab_lists_next = false;
    int n = (int)strlen(filename);
    // A cursor outside the text would make every edit below overrun.
    if (cursor_pos < 0)
        cursor_pos = 0;
    if (cursor_pos > n)
        cursor_pos = n;

    if (code == KW_ERASE) {
        if (n > 0 && cursor_pos > 0) {
            memmove(filename + cursor_pos - 1, filename + cursor_pos, n - cursor_pos + 1);
            cursor_pos--;
        }
    } else if (code == KW_ENTER) {
        if (file_op == F_SAVE && save_would_replace(filename))
            asking_to_replace = true;
        else
            run_command();
    } else if (code == KW_CANCEL) {
        file_op = F_NONE;
    } else if (keysym == XK_Left || code == CTRL_B) {
        if (cursor_pos > 0)
            cursor_pos--;
    } else if (keysym == XK_Right || code == CTRL_F) {
        if (cursor_pos < n)
            cursor_pos++;
    } else if (keysym == XK_Begin || keysym == XK_Home || code == CTRL_A) {
        cursor_pos = 0;
    } else if (keysym == XK_End || code == CTRL_E) {
        cursor_pos = n;
    } else if (keysym == XK_Clear || code == CTRL_U) {
        filename[0] = '\0';
        cursor_pos = 0;
    } else if (keysym == XK_Tab) {
        complete_name(n);
    } else if (code == 0) {
        // nothing
    } else if (code == CTRL_D) {
        if (n > 0 && cursor_pos < n)
            memmove(filename + cursor_pos, filename + cursor_pos + 1, n - cursor_pos);
    } else if (code == CTRL_K) {
        memcpy(cutbuff, filename + cursor_pos, n - cursor_pos + 1);
        filename[cursor_pos] = '\0';
    } else if (code == CTRL_Y) {
        int k = (int)strlen(cutbuff);
        if (n + k <= NAME_MAX_LEN) {
            memmove(filename + cursor_pos + k, filename + cursor_pos, n - cursor_pos + 1);
            memcpy(filename + cursor_pos, cutbuff, k);
            cursor_pos += k;
        }
    } else if (code == CTRL_T) {
        if (cursor_pos > 0 && n > 1) {
            int i = cursor_pos < n ? cursor_pos : n - 1;
            char c = filename[i - 1];
            filename[i - 1] = filename[i];
            filename[i] = c;
            if (cursor_pos < n)
                cursor_pos++;
        }
    } else if (code >= 32 && code <= 127) {
        if (n <= NAME_MAX_LEN - 1) {
            memmove(filename + cursor_pos + 1, filename + cursor_pos, n - cursor_pos + 1);
            filename[cursor_pos] = (char)code;
            cursor_pos++;
        }
    }
    disp_filename(0);
}

void file_error() { XBell(xres.dpy, BELL_PERCENT); }
