// Pointer and keyboard input of the widgets.
#include "widget.h"

int cur_type, cur_num, cur_but;
int key_active = -1;
char keybuff[KEYBUFF_SIZE];
char key_dirty;
char scan_flag;

int check_widgets(Window, int, int, int, int) { return 0; }
int key_widgets(int, Window) { return 0; }
