// Keyboard commands: a key goes to a slider in keyboard entry, else to the
// file-name line while a file operation is pending, else to the few command
// keys.
#include "app/keypress.h"

#include <X11/keysym.h>

#include <cstring>

#include "app/draw.h"
#include "app/panel.h"
#include "core/file.h"
#include "core/frontend.h"
#include "core/select.h"
#include "widget/widget.h"

namespace {

// The kill buffer of the file-name line, kept for the whole run.
char cutbuff[FILE_NAME_SIZE];

const int NAME_MAX_LEN = FILE_NAME_SIZE - 1;

enum {
    CTRL_A = 1, CTRL_B = 2, CTRL_D = 4, CTRL_E = 5, CTRL_F = 6, CTRL_K = 11,
    CTRL_L = 12, CTRL_T = 20, CTRL_U = 21, CTRL_Y = 25,
};

int key_code(int ch, KeySym keysym)
{
    switch (keysym) {
    case XK_Return:
        return KW_ENTER;
    case XK_BackSpace:
    case XK_Delete:
        return KW_ERASE;
    case XK_Escape:
        return KW_CANCEL;
    default:
        return ch & 0xff;
    }
}

void edit_filename(int code, KeySym keysym)
{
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
        if (!file_command(filename, file_op))
            file_error();
        file_op = F_NONE;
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
    } else if (keysym == XK_Tab || code == 0) {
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

}  // namespace

void key_press(int ch, KeySym keysym, Window win)
{
    int code = key_code(ch, keysym);
    if (key_widgets(code, win))
        return;

    if (file_op != F_NONE) {
        edit_filename(code, keysym);
        return;
    }

    if (code == 'Q') {
        fatal(nullptr);
    } else if (code == KW_ERASE) {
        delete_selected();
        review_system(1);
    } else if (code == CTRL_L) {
        review_system(1);
    }
}
