// The pixel layout of the window: every size and offset that more than one
// part of the program draws or hit-tests by, written once.
#ifndef QUIVERMESH_LAYOUT_H
#define QUIVERMESH_LAYOUT_H

#include "core/quivermesh.h"

// The font is "6x10": every character cell is CHAR_WID wide, and text is
// centred on a box by its CHAR_HT.
enum { CHAR_WID = 6, CHAR_HT = 10 };

// The main window holds the panel (acts_win) at its left, the drawing area
// right of it and the file-name line under the drawing area.  Child windows
// have a one-pixel border, which neighbours share.
enum {
    ACTS_WID = 200,
    ACTS_HT = 563,
    DRAW_X = ACTS_WID + 1,
    TEXT_HT = 14,
    MAIN_WID = DRAW_X + DEFAULT_DRAW_WID,
    MAIN_HT = DEFAULT_DRAW_HT + TEXT_HT + 1,
    MAIN_MIN_WID = 400,
    MAIN_MIN_HT = MAIN_HT,
    STARTUP_WID = 160,
    STARTUP_HT = 164,
};

// The drawing area of a main window of the given size (empty or negative
// when the window manager left no room).
constexpr int draw_area_wid(int main_wid) { return main_wid - DRAW_X; }
constexpr int draw_area_ht(int main_ht) { return main_ht - (TEXT_HT + 1); }

// The title picture at the panel's top left; a click on it shows the
// start-up picture.
enum { TITLE_X = 4, TITLE_Y = 4, TITLE_WID = 96, TITLE_HT = 48 };

// The file-name line: text from TEXT_MARGIN, on TEXT_BASELINE.
enum { TEXT_MARGIN = 3, TEXT_BASELINE = 10 };

// Check boxes and slider arrows are GLYPH x GLYPH pictures, vertically
// centred on their row (glyph_top).
enum { GLYPH = 16 };
constexpr int glyph_top(int y1, int y2) { return (y1 + y2 - GLYPH) / 2; }

// A slider row from its left edge x1: the left arrow, the value box (an
// outline from SLIDER_BOX_X, SLIDER_BOX_WID x SLIDER_BOX_HT, from the glyph
// top), the right arrow at SLIDER_RIGHT_ARROW, the label at SLIDER_LABEL_X.
enum {
    SLIDER_BOX_X = 18,
    SLIDER_BOX_WID = 78,
    SLIDER_BOX_HT = 14,
    SLIDER_RIGHT_ARROW = 100,
    SLIDER_LABEL_X = 120
};
constexpr int slider_label_baseline(int y1, int y2) { return (y1 + y2 + CHAR_HT) / 2 - 2; }

#endif
