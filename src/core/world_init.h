// The start-up every front end makes before its first load.
#ifndef QUIVERMESH_WORLD_INIT_H
#define QUIVERMESH_WORLD_INIT_H

struct World;

// Starts the world over: the parameters Save State keeps take the live ones
// (which stay as they are), the drawing area is width × height pixels, and
// the store holds only the rubber-band pair, with no history and the
// simulated time 0.  Reset returns to default_params, not to these.
void world_init(World &w, int width, int height);

#endif
