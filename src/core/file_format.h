// Number formatting of the data-file writer, apart so that it can be checked
// against printf.
#ifndef QUIVERMESH_FILE_FORMAT_H
#define QUIVERMESH_FILE_FORMAT_H

// Room that format_general and format_int need at most.
const int FORMAT_ROOM = 40;

// Writes v as printf's "%.<precision>g" does in the "C" locale (precision
// 1 to 18) and returns the end; no terminating zero.
char *format_general(char *out, double v, int precision);

// Writes v as printf's "%d" does and returns the end.
char *format_int(char *out, int v);

#endif
