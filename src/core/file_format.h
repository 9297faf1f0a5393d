// Number formatting and parsing of the data file, apart so that they can be
// checked against printf and strtod.
#ifndef QUIVERMESH_FILE_FORMAT_H
#define QUIVERMESH_FILE_FORMAT_H

#include <charconv>

// The C++ library's floating-point to_chars and from_chars are several times
// faster than printf and strtod; a library without them (Emscripten's libc++)
// gets the C library's functions, which write and read the same bytes.
// -DQM_NO_FP_CHARCONV chooses the C library's anywhere.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L && !defined(QM_NO_FP_CHARCONV)
#define QM_FP_CHARCONV 1
#endif

// Room that format_general and format_int need at most.
const int FORMAT_ROOM = 40;

// Writes v as printf's "%.<precision>g" does in the "C" locale (precision
// 1 to 18) and returns the end; no terminating zero.
char *format_general(char *out, double v, int precision);

// Writes finite v in the fewest significant digits that read back as v
// (to_chars's shortest form, or the first "%.<p>g" that strtod reads back as
// v) and returns the end; no terminating zero.
char *format_shortest(char *out, double v);

// Writes v as printf's "%d" does and returns the end.
char *format_int(char *out, int v);

// Reads [first, last), a decimal number already checked to be digits with
// an optional leading minus, fraction and exponent, as strtod does in the
// "C" locale.  False when the value is out of range, which the caller leaves
// to the stream functions.
bool parse_double(const char *first, const char *last, double &v);

// The two ways behind format_general and parse_double, both built where the
// library has to_chars, so that a test can hold them against each other.
char *format_general_printf(char *out, double v, int precision);
bool parse_double_strtod(const char *first, const char *last, double &v);
char *format_shortest_printf(char *out, double v);
#ifdef QM_FP_CHARCONV
char *format_general_charconv(char *out, double v, int precision);
bool parse_double_charconv(const char *first, const char *last, double &v);
#endif

#endif
