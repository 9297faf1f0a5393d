// The built-in pictures as X bitmap data (rows padded to bytes, least
// significant bit leftmost).  Each is drawn as text art in its own source
// and converted by xbm_from_art.
#ifndef QUIVERMESH_BITMAPS_H
#define QUIVERMESH_BITMAPS_H

extern const unsigned char *const icon_bits;      // 32 x 32
extern const unsigned char *const startup_bits;   // 160 x 164
extern const unsigned char *const title_bits;     // 96 x 48
extern const unsigned char *const edit_bits;      // 32 x 32
extern const unsigned char *const mass_bits;      // 32 x 32
extern const unsigned char *const spring_bits;    // 32 x 32
extern const unsigned char *const go_bits;        // 58 x 24
extern const unsigned char *const b_bits[4];      // 24 x 24 each (72 bytes), force order
extern const unsigned char *const box_bits;       // 16 x 16 each from here on
extern const unsigned char *const check_bits;
extern const unsigned char *const checked_bits;
extern const unsigned char *const unchecked_bits;
extern const unsigned char *const larr_bits;
extern const unsigned char *const liarr_bits;
extern const unsigned char *const rarr_bits;
extern const unsigned char *const riarr_bits;

#endif
