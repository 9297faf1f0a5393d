// The file-name line below the drawing area: the pending file command, the
// name being edited and its cursor, the drawing of the line and its editing
// keys.
#ifndef QUIVERMESH_FILENAME_LINE_H
#define QUIVERMESH_FILENAME_LINE_H

#include "core/file.h"

extern int file_op;  // F_NONE, F_LOAD, F_SAVE, F_INSERT
extern char filename[FILE_NAME_SIZE];
extern int cursor_pos;

// Draws the line; reset puts the cursor after the name.
void disp_filename(char reset);

// One key while a file command is pending: code is a character or a KW_ key
// code of the widget toolkit, keysym its X key symbol.  Enter runs the
// command, Escape drops it.  Enter on a save that would replace a file this
// run did not just save there asks first: then Enter saves and Escape keeps
// the file.
void edit_filename(int code, unsigned long keysym);

// The bell for a file command that failed.
void file_error();

#endif
