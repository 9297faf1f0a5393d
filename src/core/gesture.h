// The editing gestures of the drawing area as one machine for every front
// end: a press, motions and a release of a pointer button, at drawing-area
// pixels (y down), and what the gesture shows over the drawing meanwhile.
// The front end turns its events into these calls, draws the overlay and
// redraws the drawing area when a call asks for it (AR_DRAW).
#ifndef QUIVERMESH_GESTURE_H
#define QUIVERMESH_GESTURE_H

struct World;

// The editing modes.
enum { M_EDIT = 0, M_MASS = 1, M_SPRING = 2 };

// What a gesture shows over the drawing while it lasts.
enum overlay_kind { OV_NONE, OV_BOX, OV_MASS, OV_SPRING };

struct gesture_overlay {
    overlay_kind kind;
    // OV_BOX: two corners; OV_SPRING: from the mass (x0, y0) to (x1, y1);
    // OV_MASS: a disc around (x1, y1).
    int x0, y0, x1, y1;
    double mass;  // OV_MASS: the mass the disc stands for
    int radius;   // OV_MASS: its radius
};

bool operator==(const gesture_overlay &a, const gesture_overlay &b);
inline bool operator!=(const gesture_overlay &a, const gesture_overlay &b) { return !(a == b); }

// The machine's state, for front ends that keep their own refresh boxes.
struct gesture_state {
    bool active;
    int mode;            // the mode at the press
    int button;          // 1, 2 or 3 (left, middle, right); others do nothing
    bool shift;          // at the press
    int selection;       // the object pressed on, or -1
    bool static_spring;  // a Spring gesture draws a line instead of pulling
    int start_x, start_y, prev_x, prev_y;
};
const gesture_state &gesture_now(const World &w);

// A press of button (1 left, 2 middle, 3 right; 4 and 5, the wheel, are
// ignored) at (x, y) in mode, with running telling whether a run is going.
// AR_DRAW when the press was taken (the front end then redraws and shows
// the overlay), AR_NONE when it was ignored: a wheel notch, or a gesture is
// already in progress.  Outside Edit mode positions snap to the grid.
int gesture_press(World &w, int mode, bool running, int x, int y, int button, bool shift);

// The pointer moved to (x, y) with the button down.  AR_DRAW when the
// drawing area must be redrawn (a drag, or a gesture ended because the store
// was replaced under it); the overlay may have changed either way.
int gesture_motion(World &w, int x, int y);

// A button came up at (x, y); any but the wheel's ends the gesture, as the
// button pressed.  (vx, vy) is the throwing velocity of the pointer
// (throw_velocity), used by a throw.  AR_DRAW when the drawing area must be
// redrawn; AR_VALUES too when a selection reported new values to the panel
// (act_select_box, act_select_at).
int gesture_release(World &w, int x, int y, int button, bool running, int vx, int vy);

// Ends a gesture whose objects are gone (the tables were replaced, or the
// spring's mass died); true when it ended one.  Called by the others, and by
// a front end before it draws the overlay inside a refresh.
bool gesture_end_if_stale(World &w);

bool gesture_active(const World &w);

// What the gesture shows now: OV_NONE when nothing.  A drawn spring's start
// is moved to where its mass is now, in the state too (gesture_now).
gesture_overlay gesture_overlay_now(World &w);

// --- the throwing velocity -----------------------------------------------

// The newest pointer positions while a button is down, kept in a ring of
// MOTION_SAMPLES; t in milliseconds.
struct motion_sample {
    int x, y;  // drawing-area pixels, y down
    int t;
};
enum { MOTION_SAMPLES = 4 };

// The velocity of a throw in pixels per unit of simulated time, y down,
// from the ring (offset is the slot the next sample goes to): a weighted
// mean over the last three intervals, the newest weighing most.  0 when the
// samples carry no time.
void throw_velocity(const motion_sample ring[MOTION_SAMPLES], int offset, int *vx, int *vy);

#endif
