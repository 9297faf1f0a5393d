// The one-line file-name prompt below the drawing area: its state, its
// drawing and its editing keys.
#include "app/filename_line.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_world.h"
#include "app/export.h"
#include "app/panel.h"
#include "app/strip.h"
#include "core/file_actions.h"
#include "core/file_complete.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

file_line_state file_line;

enum { BELL_PERCENT = 50 };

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
    if (is_export(file_line.file_op)) {
        show_result(export_run(file_line.file_op, file_line.filename));
        file_line.file_op = F_NONE;
        return;
    }
    // A load or an insert is one undo step, kept only when it succeeded, so
    // that a failed one leaves the history (and so the recovery file) as it
    // was; the core sees to it.
    file_status st = FS_OK;
    action_result r = act_file_command(app_world(), file_line.filename, file_line.file_op,
                                       "see standard error", &st);
    // Where the old contents of a damaged file are must not be lost to the
    // strip's width.
    if (st == FS_DAMAGED)
        std::fprintf(stderr, "quivermesh: %s\n", r.message);
    show_result(r);
    file_line.file_op = F_NONE;
}

static const char *prompt(int op)
{
    switch (op) {
    case F_LOAD: return "Load file: ";
    case F_SAVE: return "Save file: ";
    case F_INSERT: return "Insert file: ";
    }
    return export_prompt(op);
}

// The name as the save opens it, as typed: ".qmf" added, "~" kept.
static std::string shown_name()
{
    if (is_export(file_line.file_op))
        return export_shown_name(file_line.file_op, file_line.filename);
    const char *extended = extend_file(file_line.filename);
    return extended ? extended : file_line.filename;
}

// Whether the pending command writes a file, and so may ask before it
// replaces one.
static bool writes_file(int op) { return op == F_SAVE || is_export(op); }

static bool would_replace()
{
    if (is_export(file_line.file_op))
        return export_would_replace(file_line.file_op, file_line.filename);
    return file_line.file_op == F_SAVE && save_would_replace(file_line.filename);
}

// The question in the strip, its end kept in view: the keys matter more
// than the start of a long name.
static void draw_question()
{
    char line[FILE_NAME_SIZE + 64];
    int n = std::snprintf(line, sizeof line, "%s exists: Return replaces it, Escape keeps it",
                          shown_name().c_str());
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
    int len = (int)strnlen(file_line.filename, FILE_NAME_SIZE - 1);
    file_line.filename[len] = '\0';
    // A file button opens the line afresh, without the question.
    if (reset || !writes_file(file_line.file_op))
        file_line.asking_to_replace = false;
    if (reset || file_line.file_op == F_NONE) {
        file_line.tab_lists_next = false;
        file_line.listed_names.clear();
    }
    if (reset)
        file_line.cursor_pos = len;
    // A cursor outside the text would make the line read past the name.
    if (file_line.cursor_pos < 0)
        file_line.cursor_pos = 0;
    if (file_line.cursor_pos > len)
        file_line.cursor_pos = len;
    s_fill(xres.text_win, xres.bggc, 0, 0, xres.draw_wid, TEXT_HT);
    if (file_line.asking_to_replace) {
        draw_question();
    } else if (!file_line.listed_names.empty()) {
        s_string(xres.text_win, xres.fggc, TEXT_MARGIN, TEXT_BASELINE,
                 file_line.listed_names.c_str(), (int)file_line.listed_names.size());
    } else if (file_line.file_op != F_NONE) {
        char line[FILE_NAME_SIZE + 16];
        const char *p = prompt(file_line.file_op);
        int plen = (int)std::strlen(p);
        std::memcpy(line, p, plen);
        std::memcpy(line + plen, file_line.filename, len + 1);
        int total = plen + len;
        int L = plen + file_line.cursor_pos;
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
        file_line.asking_to_replace = false;
        run_command();
    } else if (code == KW_CANCEL) {
        char line[FILE_NAME_SIZE + 64];
        std::snprintf(line, sizeof line, "Not saved: %s is kept as it was", shown_name().c_str());
        file_line.asking_to_replace = false;
        file_line.file_op = F_NONE;
        strip_message(line);
    } else if (code == 0 && IsModifierKey(keysym)) {
        return true;
    } else {
        file_line.asking_to_replace = false;
        return false;
    }
    disp_filename(0);
    return true;
}

// Tab: the text before the cursor completed as a shell completes it; a
// second Tab on several names lists them.  Nothing to add rings the bell.
static void complete_name(int n)
{
    name_completion c =
        complete_file_name(std::string(file_line.filename, (size_t)file_line.cursor_pos));
    bool several = c.names.size() > 1;
    if (several && file_line.tab_lists_next) {
        file_line.listed_names = completion_line(c.names, (xres.draw_wid - TEXT_MARGIN) / CHAR_WID);
        file_line.tab_lists_next = false;
        return;
    }
    file_line.tab_lists_next = several;
    int add = (int)c.text.size() - file_line.cursor_pos;
    if (add <= 0 || n + add > NAME_MAX_LEN) {
        XBell(xres.dpy, BELL_PERCENT);
        return;
    }
    memmove(file_line.filename + file_line.cursor_pos + add,
            file_line.filename + file_line.cursor_pos, n - file_line.cursor_pos + 1);
    memcpy(file_line.filename + file_line.cursor_pos, c.text.data() + file_line.cursor_pos, add);
    file_line.cursor_pos += add;
}

void edit_filename(int code, unsigned long keysym)
{
    if (file_line.asking_to_replace && answer_question(code, keysym))
        return;
    // Shift or Control alone leaves the list and the Tab count as they are.
    if (code == 0 && IsModifierKey(keysym))
        return;
    file_line.listed_names.clear();
    if (keysym != XK_Tab)
        file_line.tab_lists_next = false;
    int n = (int)strlen(file_line.filename);
    // A cursor outside the text would make every edit below overrun.
    if (file_line.cursor_pos < 0)
        file_line.cursor_pos = 0;
    if (file_line.cursor_pos > n)
        file_line.cursor_pos = n;

    if (code == KW_ERASE) {
        if (n > 0 && file_line.cursor_pos > 0) {
            memmove(file_line.filename + file_line.cursor_pos - 1,
                    file_line.filename + file_line.cursor_pos, n - file_line.cursor_pos + 1);
            file_line.cursor_pos--;
        }
    } else if (code == KW_ENTER) {
        if (would_replace())
            file_line.asking_to_replace = true;
        else
            run_command();
    } else if (code == KW_CANCEL) {
        file_line.file_op = F_NONE;
    } else if (keysym == XK_Left || code == CTRL_B) {
        if (file_line.cursor_pos > 0)
            file_line.cursor_pos--;
    } else if (keysym == XK_Right || code == CTRL_F) {
        if (file_line.cursor_pos < n)
            file_line.cursor_pos++;
    } else if (keysym == XK_Begin || keysym == XK_Home || code == CTRL_A) {
        file_line.cursor_pos = 0;
    } else if (keysym == XK_End || code == CTRL_E) {
        file_line.cursor_pos = n;
    } else if (keysym == XK_Clear || code == CTRL_U) {
        file_line.filename[0] = '\0';
        file_line.cursor_pos = 0;
    } else if (keysym == XK_Tab) {
        complete_name(n);
    } else if (code == 0) {
        // nothing
    } else if (code == CTRL_D) {
        if (n > 0 && file_line.cursor_pos < n)
            memmove(file_line.filename + file_line.cursor_pos,
                    file_line.filename + file_line.cursor_pos + 1, n - file_line.cursor_pos);
    } else if (code == CTRL_K) {
        memcpy(file_line.cutbuff, file_line.filename + file_line.cursor_pos,
               n - file_line.cursor_pos + 1);
        file_line.filename[file_line.cursor_pos] = '\0';
    } else if (code == CTRL_Y) {
        int k = (int)strlen(file_line.cutbuff);
        if (n + k <= NAME_MAX_LEN) {
            memmove(file_line.filename + file_line.cursor_pos + k,
                    file_line.filename + file_line.cursor_pos, n - file_line.cursor_pos + 1);
            memcpy(file_line.filename + file_line.cursor_pos, file_line.cutbuff, k);
            file_line.cursor_pos += k;
        }
    } else if (code == CTRL_T) {
        if (file_line.cursor_pos > 0 && n > 1) {
            int i = file_line.cursor_pos < n ? file_line.cursor_pos : n - 1;
            char c = file_line.filename[i - 1];
            file_line.filename[i - 1] = file_line.filename[i];
            file_line.filename[i] = c;
            if (file_line.cursor_pos < n)
                file_line.cursor_pos++;
        }
    } else if (code >= 32 && code <= 127) {
        if (n <= NAME_MAX_LEN - 1) {
            memmove(file_line.filename + file_line.cursor_pos + 1,
                    file_line.filename + file_line.cursor_pos, n - file_line.cursor_pos + 1);
            file_line.filename[file_line.cursor_pos] = (char)code;
            file_line.cursor_pos++;
        }
    }
    disp_filename(0);
}
