// The one world the X program holds.  main makes it once the display has
// measured the drawing area and names it here; every part of the window
// (the panel, the drawing, the gestures, the run, the file commands) works
// on it through app_world.  The widget and display layers below never see
// it: the panel hands the widgets pointers into its parameters.
#ifndef QUIVERMESH_APP_WORLD_H
#define QUIVERMESH_APP_WORLD_H

struct World;

// The program's world; set_app_world must have named one.
World &app_world();

// Makes w the program's world (main's, or a test's); null forgets it.  The
// world must outlive its use here: the panel's widgets keep pointers into
// its parameters.
void set_app_world(World *w);

#endif
