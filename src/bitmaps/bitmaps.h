// The built-in pictures as X bitmap data (rows padded to bytes, least
// significant bit leftmost).  Each is drawn as text art in its own source.
#ifndef QUIVERMESH_BITMAPS_H
#define QUIVERMESH_BITMAPS_H

extern const unsigned char icon_bits[];      // 32 x 32
extern const unsigned char startup_bits[];   // 160 x 128
extern const unsigned char title_bits[];     // 96 x 48
extern const unsigned char edit_bits[];      // 32 x 32
extern const unsigned char mass_bits[];      // 32 x 32
extern const unsigned char spring_bits[];    // 32 x 32
extern const unsigned char go_bits[];        // 58 x 24
extern const unsigned char b_bits[4][72];    // 24 x 24 each, force order
extern const unsigned char box_bits[];       // 16 x 16 each from here on
extern const unsigned char check_bits[];
extern const unsigned char checked_bits[];
extern const unsigned char unchecked_bits[];
extern const unsigned char larr_bits[];
extern const unsigned char liarr_bits[];
extern const unsigned char rarr_bits[];
extern const unsigned char riarr_bits[];

#endif
