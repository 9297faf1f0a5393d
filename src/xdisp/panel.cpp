// The control panel: layout, actions, force selection and file-name line.
#include "panel.h"

#include "mouse.h"

int mode = M_EDIT;
int action = ACTION_STOPPED;
char quitting;
int file_op = F_NONE;
char filename[FILE_NAME_SIZE];
int cursor_pos;
int force_liney;
int grav_slidx, grav_slidy, dir_slidx, dir_slidy;
int slid_dt_num;

void make_widgets() {}
void widget_notify(int, int) {}
void update_slidnum(int) {}
void redraw_names(int) {}
void disp_filename(char) {}
void file_error() {}
void redisplay_widgets() {}
