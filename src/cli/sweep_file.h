// A sweep file: CSV whose header names parameter words (as --set takes
// them) and "steps", and whose rows give one run's values each.
//
// What is accepted: fields separated by commas, each trimmed of blanks and
// tabs at both ends; lines ended by a newline or a carriage return and a
// newline (the last line may lack it); a UTF-8 byte-order mark at the very
// start.  Not accepted: quotes (no value needs them; a force's fields are
// separated by blanks, "1 10 30"), empty lines, NUL bytes, lines longer than
// SWEEP_LINE_MAX bytes, more than SWEEP_COLUMNS_MAX columns.
//
// The reader reads the header and the rows up to the one asked for, and no
// further unless that row is missing (then it counts the rest of the lines,
// storing none), so that a file of any length costs one line of memory.
#ifndef QUIVERMESH_SWEEP_FILE_H
#define QUIVERMESH_SWEEP_FILE_H

#include <string>
#include <vector>

const size_t SWEEP_LINE_MAX = 65536;
const size_t SWEEP_COLUMNS_MAX = 64;

struct sweep_row {
    std::vector<std::string> columns;  // the header's names, trimmed
    std::vector<std::string> values;   // the row's cells, trimmed
    long long line = 0;                // the row's line number, from 1
};

// Reads the header and row `row` (from 0, after the header) of the file at
// path.  False with error set to "PATH:LINE: why" (or "PATH: why" for the
// file as a whole): a file that cannot be read, a missing row, a row whose
// length is not the header's, quotes, an empty line or field name, a
// column named twice.  The names are not checked against the parameters
// here.
bool read_sweep_row(const char *path, long long row, sweep_row &out, std::string &error);

#endif
