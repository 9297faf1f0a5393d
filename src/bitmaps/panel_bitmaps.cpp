// The panel's pictures.
#include "bitmaps.h"

// One zeroed array is shared by all these pointers, the four in b_bits included, so the pictures
// alias each other.
static const unsigned char blank[512] = {};
const unsigned char *const title_bits = blank;
const unsigned char *const edit_bits = blank;
const unsigned char *const mass_bits = blank;
const unsigned char *const spring_bits = blank;
const unsigned char *const go_bits = blank;
const unsigned char *const b_bits[4] = {blank, blank, blank, blank};
