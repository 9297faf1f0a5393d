// Keyboard commands: slider entry, the file-name editor and the command keys.
#ifndef QUIVERMESH_KEYPRESS_H
#define QUIVERMESH_KEYPRESS_H

#include <X11/Xlib.h>

void key_press(int ch, KeySym keysym, Window win);

#endif
