// Keyboard commands.
#include "keypress.h"

// Ignores each key; the casts only silence unused-parameter warnings.
void key_press(int ch, KeySym keysym, Window win)
{
    (void)ch; (void)keysym; (void)win;
}
