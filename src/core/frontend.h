// The few operations of the front end that the core calls.  The X program
// defines them; the headless tool and the core tests link the definitions in
// src/headless instead.
#ifndef QUIVERMESH_FRONTEND_H
#define QUIVERMESH_FRONTEND_H

// Refreshes the drawing area: in full when reset is true, else the
// bounding-box refresh.
void review_system(char reset);

// Repaints the check boxes and sliders from their variables (and, with all,
// lights the chosen mode buttons).
void redraw_widgets(char all);

// Repaints the whole panel.
void redisplay_widgets();

// Switches the mode-button group bound to var on (to its first button's
// value) or off (-1).
void activate_mbutton(int *var, char on);

// Prints msg (when given, without adding a newline), releases the display and
// exits with status 255.
[[noreturn]] void fatal(const char *msg);

#endif
