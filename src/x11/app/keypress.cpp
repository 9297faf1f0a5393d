// Keyboard commands: a key goes to a slider in keyboard entry, else to the
// file-name line while a file operation is pending, else to the command
// keys.
#include "app/keypress.h"

#include <X11/keysym.h>

#include "app/app_world.h"
#include "app/draw.h"
#include "app/filename_line.h"
#include "app/lab_keys.h"
#include "app/panel.h"
#include "app/run.h"
#include "app/strip.h"
#include "core/actions.h"
#include "core/file_actions.h"
#include "core/frontend.h"
#include "core/recovery.h"
#include "core/state_hash.h"
#include "core/world.h"
#include "display/display.h"
#include "widget/widget.h"

namespace {

// The widgets and the command keys share one code for Delete.
static_assert((int)KW_ERASE == (int)KEY_DELETE, "the Delete key's code");

int key_code(int ch, KeySym keysym)
{
    switch (keysym) {
    case XK_Return: return KW_ENTER;
    case XK_BackSpace:
    case XK_Delete: return KW_ERASE;
    case XK_Escape: return KW_CANCEL;
    default: return ch & 0xff;
    }
}

// The window a key counts as coming from.  A slider in entry keeps the keys
// typed over the drawing area or the strip while no file operation claims
// them: a destructive command key must not act on what was meant as a value.
Window key_window(Window win)
{
    if (widgets.key_active >= 0 && widgets.key_active < widgets.nums &&
        file_line.file_op == F_NONE && (win == xres.draw_win || win == xres.text_win))
        return widgets.sliders[widgets.key_active].win;
    return win;
}

// Where a load's warnings go: the program's standard error.
const char WARNINGS_WHERE[] = "see standard error";

}  // namespace

void key_press(int ch, KeySym keysym, Window win)
{
    int code = key_code(ch, keysym);
    if (key_widgets(code, key_window(win)))
        return;

    if (file_line.file_op != F_NONE) {
        edit_filename(code, keysym);
        return;
    }

    if (keysym == XK_F1) {
        draw_help_picture();
        return;
    }
    switch (command_key(code)) {
    case KC_QUIT:
        // The display goes first, so that the window is gone at once; then
        // the work is kept in the recovery file.
        clean_up();
        recovery_write(app_world());
        fatal(nullptr);
    case KC_DELETE: show_result(act_delete(app_world())); break;
    case KC_REFRESH: review_system(1); break;
    case KC_UNDO: undo_redo(false); break;
    case KC_REDO: undo_redo(true); break;
    case KC_RUN_TOGGLE: run_toggle(); break;
    case KC_SINGLE_STEP: run_single_step(); break;
    case KC_FASTER: run_faster(); break;
    case KC_SLOWER: run_slower(); break;
    case KC_UNPACED: run_unpaced(); break;
    case KC_HELP: draw_help_picture(); break;
    // Ctrl-R: the recovery file kept at start-up, loaded as Load File
    // loads a file, in one undo step.
    case KC_RECOVER: show_result(act_open_kept_recovery(app_world(), WARNINGS_WHERE)); break;
    case KC_HASH: {
        char line[STATE_HASH_LINE_SIZE];
        strip_message(state_hash_line(app_world(), line));
        break;
    }
    case KC_NONE: lab_key_press(code); break;
    }
}
