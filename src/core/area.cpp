#include "core/quivermesh.h"

// The drawing area of an unresized window until the display says otherwise.
int draw_wid = 642;
int draw_ht = 550;
int spthick = 0;
