// The file-name line below the drawing area: the pending file command, the
// name being edited and its cursor, the drawing of the line and its editing
// keys.
#ifndef QUIVERMESH_FILENAME_LINE_H
#define QUIVERMESH_FILENAME_LINE_H

#include <string>

#include "core/file.h"

// The line's own state: the pending command, the name and its cursor, the
// kill buffer (kept for the whole run), the question before a save that
// would replace a file, and the Tab completion's list.
struct file_line_state {
    int file_op = F_NONE;  // F_NONE, F_LOAD, F_SAVE, F_INSERT, or an export (app/export.h)
    char filename[FILE_NAME_SIZE] = {};
    int cursor_pos = 0;
    char cutbuff[FILE_NAME_SIZE] = {};

    // Return on Save File named a file that the save would replace: the
    // line asks, and the next Return saves.
    bool asking_to_replace = false;

    // Tab left several names: the next Tab lists them.  The list has the
    // strip until the next key.
    bool tab_lists_next = false;
    std::string listed_names;
};

extern file_line_state file_line;

// Draws the line; reset puts the cursor after the name.
void disp_filename(char reset);

// One key while a file command is pending: code is a character or a KW_ key
// code of the widget toolkit, keysym its X key symbol.  Enter runs the
// command, Escape drops it.  Enter on a save that would replace a file this
// run did not just save there asks first: then Enter saves and Escape keeps
// the file.
void edit_filename(int code, unsigned long keysym);

#endif
