// A value typed into a slider's number box, read the same way by the X
// panel and the web page: a decimal number, with a comma taken as the
// decimal point when the text has no full stop, and a number past the
// slider's range clamped to it with a message that says so.
#ifndef QUIVERMESH_TYPED_VALUE_H
#define QUIVERMESH_TYPED_VALUE_H

#include <cstddef>

enum typed_kind {
    TYPED_EMPTY,       // nothing but blanks: no value
    TYPED_NUMBER,      // a number within the range
    TYPED_ABOVE,       // a number above the maximum: value is the maximum
    TYPED_BELOW,       // a number below the minimum: value is the minimum
    TYPED_NOT_NUMBER,  // anything else: no value
};

struct typed_value {
    typed_kind kind;
    double value;
};

// Whether a typed character can be part of a number: a digit, a sign, a
// full stop or a comma, or an exponent's e.  The entry takes no other.
bool typed_char(int c);

// Reads text (blanks around it allowed) as a whole decimal number with an
// optional sign, fraction and exponent, in the "C" locale whatever the
// user's is.  "inf", "nan" and hexadecimal are no numbers here.  A number
// too large for a double counts as infinitely large, and so lies above the
// maximum; the minimum is tested first, as the sliders clamp.
typed_value read_typed_value(const char *text, double min, double max);

// The message for r, "" when there is none to give: for label "Kspring",
// "Kspring: 1e9 is above the maximum 10000000.00; set to the maximum", the
// limit written with format (a printf format for one double, as the slider
// shows it, without its leading blanks) and text without its blanks around.
// Returns out; at most size bytes, always terminated.
const char *typed_value_message(char *out, size_t size, const typed_value &r, const char *label,
                                const char *text, const char *format, double min, double max);

#endif
