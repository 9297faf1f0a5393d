#include "core/quivermesh.h"

// The drawing area of an unresized window until the display says otherwise.
int draw_wid = DEFAULT_DRAW_WID;
int draw_ht = DEFAULT_DRAW_HT;
int spthick = 0;
