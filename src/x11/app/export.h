// The exports through the file-name line: the recorded samples as CSV
// (the bytes of quivermesh-sim --energy for the same run), the period
// table as CSV, and the graphs' picture as a PBM image (this program has no
// PNG writer; quivermesh-sim draws PNGs).  Each is written by the safe save
// and reported in the strip as Save File's outcome is, and a name that
// would replace a file this run did not just write asks first.
#ifndef QUIVERMESH_EXPORT_H
#define QUIVERMESH_EXPORT_H

#include <string>

#include "core/actions.h"
#include "core/file.h"

// The file-name line's commands for them, beside the file commands of
// core/file.h.
enum { F_EXPORT_DATA = 16, F_EXPORT_GRAPH = 17, F_EXPORT_TABLE = 18 };

bool is_export(int op);

// "Export data: ", "Export graph: ", "Export table: ".
const char *export_prompt(int op);

// The name as the export opens it, as typed: ".csv" (".pbm" for the
// graph) added unless it ends so.
std::string export_shown_name(int op, const char *name);

// The path written: the shown name with "~" expanded, into path
// (FILE_NAME_SIZE bytes); FS_EMPTY_NAME or FS_NAME_TOO_LONG when refused.
file_status export_path(int op, const char *name, char *path);

// Whether the export would replace a file that this run did not just
// write there (core/file.h's path_would_replace).
bool export_would_replace(int op, const char *name);

// Writes the export and puts the outcome in the strip; AR_REFUSED when it
// was not written.
action_result export_run(int op, const char *name);

// The picture as a binary PBM (1 is black: the ink, whatever the window's
// colours), from one byte a pixel.
std::string pbm_bytes(const unsigned char *pixels, int width, int height);

#endif
