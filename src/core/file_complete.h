// Completing a file name as a shell does: the names in a folder that start
// with what was typed, what they all share, and one line that lists them.
#ifndef QUIVERMESH_FILE_COMPLETE_H
#define QUIVERMESH_FILE_COMPLETE_H

#include <string>
#include <vector>

struct name_completion {
    // The typed text with what every match shares added (all of a single
    // match); the folder part stays as typed, "~" and all.
    std::string text;
    // The matching names in the folder, in byte order, a folder's with "/"
    // after it.
    std::vector<std::string> names;
};

// Completes text, the start of a file name as typed on the file-name line.
// Its folder part is read as a file command reads it: "~" and "~user" stand
// for home folders, a relative name starts in the working folder.  Hidden
// names match only a typed leading ".".  A lone "~" or "~user" completes to
// its folder.  No match (or a folder that cannot be read): no names, and
// the text unchanged.
name_completion complete_file_name(const std::string &text);

// The names in one line of at most width characters, two spaces apart: as
// many as fit, then "... and N more" for the rest.
std::string completion_line(const std::vector<std::string> &names, int width);

#endif
