// The start-up every front end makes before its first load.
#ifndef QUIVERMESH_WORLD_INIT_H
#define QUIVERMESH_WORLD_INIT_H

// Starts the world: the snapshot of Save State and the record Reset returns
// to take the live parameters (the built-in defaults at start-up), the
// drawing area is width × height pixels, and the store holds only the
// rubber-band pair, with no history and the simulated time 0.  A store already there is emptied
// first, so that a caller may start over.
void world_init(int width, int height);

#endif
