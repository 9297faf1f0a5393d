// Keyboard commands: a key goes to a slider in keyboard entry, else to the
// file-name line while a file operation is pending, else to the few command
// keys.
#include "app/keypress.h"

#include <X11/keysym.h>

#include "app/filename_line.h"
#include "core/frontend.h"
#include "core/select.h"
#include "widget/widget.h"

namespace {

enum { CTRL_L = 12 };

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
