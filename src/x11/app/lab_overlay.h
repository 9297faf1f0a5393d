// What the lab draws over the structure on the drawing area's window: the
// ruler, a line that Ctrl + button 1 draws between two points (each end
// snapping to a mass and following it), labelled with its length in pixels
// and its angle; and a mark beside each probe.  Both are drawn on the
// window only, after every redraw of the area: they never change the
// world, and a save does not keep them.
#ifndef QUIVERMESH_LAB_OVERLAY_H
#define QUIVERMESH_LAB_OVERLAY_H

#include <string>
#include <vector>

#include "core/ruler.h"

// The overlay's own state: the ruler's ends, whether it is being dragged
// or shown, and the boxes (world pixels) it drew last, to erase.
struct lab_overlay_state {
    bool dragging = false, shown = false;
    ruler_end a = {0, 0, -1, 0}, b = {0, 0, -1, 0};
    struct box {
        int x, y, w, h;
    };
    std::vector<box> drawn;
};

extern lab_overlay_state lab_overlay;

// The ruler's gesture, at drawing-area pixels: a press of button 1 with
// Ctrl starts it, the motion moves its second end, the release leaves it
// shown.  A Ctrl-click that does not move takes the ruler away.
void ruler_press(int x, int y);
void ruler_motion(int x, int y);
void ruler_release(int x, int y);
bool ruler_dragging();

// The ruler's label as it is drawn ("130.0 px  90.0°", the degree sign in
// the font's one byte), or "" when no ruler is shown.
std::string ruler_label();

// Draws the overlay anew, the last drawing erased first.  The drawing
// area's redraws call it; nothing while the help is shown.
void lab_overlay_draw();

#endif
