// The widget glyphs.
#include "bitmaps.h"

// All eight glyph pointers share one zeroed array of 32 bytes, the size of a 16 x 16 bitmap at two
// bytes a row.
static const unsigned char blank[32] = {};
const unsigned char *const box_bits = blank;
const unsigned char *const check_bits = blank;
const unsigned char *const checked_bits = blank;
const unsigned char *const unchecked_bits = blank;
const unsigned char *const larr_bits = blank;
const unsigned char *const liarr_bits = blank;
const unsigned char *const rarr_bits = blank;
const unsigned char *const riarr_bits = blank;
