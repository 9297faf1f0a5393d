// The object store: the mass and spring tables, each mass's list of attached
// springs, the rubber-band pair in slot 0 and the one snapshot kept for
// "Save State" / "Restore State".
#ifndef QUIVERMESH_OBJ_H
#define QUIVERMESH_OBJ_H

#include "core/world.h"

void init_objects(World &w);
// Frees every table of the store, the snapshot's and a replacement's kept
// ones (the world's end).
void store_free(World &w);
int create_mass(World &w);
int create_spring(World &w);
void add_massparent(World &w, int m, int s);
void del_massparent(World &w, int m, int s);
void delete_spring(World &w, int s);
void delete_mass(World &w, int m);
void delete_all(World &w);
void reconnect_masses(World &w);
void save_state(World &w);
void restore_state(World &w);
// True once save_state has taken a snapshot for restore_state to bring back.
bool have_saved_state(const World &w);
void attach_band_spring(World &w, int m);

// The same steps for a caller that must fail and change nothing when the
// memory runs out (a load, an insert, an undo), where the forms above end
// the program: -1 or false, the store as it was.
int try_create_mass(World &w);
int try_create_spring(World &w);
bool try_init_objects(World &w);
bool try_reconnect_masses(World &w);
// Makes room for nm masses and ns springs in all, so that creating up to
// that many cannot fail.
bool store_reserve(World &w, int nm, int ns);
// Gives the list of springs of each mass i < n room for need[i] entries;
// false when the memory runs out (every list still holds what it held).
bool store_reserve_lists(World &w, const int *need, int n);
// Rebuilds every list from the spring table, as reconnect_masses does,
// allocating nothing where the lists have the room.
void refill_mass_lists(World &w);
// Drops the slots from nm masses and ns springs on (the newest first
// created), with their lists of springs.
void store_truncate(World &w, int nm, int ns);
// Takes the tables' capacities back to mass_alloc and spring_alloc (values
// they had before: an insert that failed gives back what it grew), with the
// step's arrays, where smaller blocks can be had.
void store_give_back(World &w, int mass_alloc, int spring_alloc);

// A load builds its structure in new tables while the old ones are kept
// aside: store_begin_replace moves the live store aside and makes an empty
// one (false, with the live store untouched, when the memory cannot be
// had); store_end_replace then keeps the new tables and frees the old
// (store_generation grows), or frees the new ones and brings the old back
// as they were.
bool store_begin_replace(World &w);
void store_end_replace(World &w, bool keep_new);
void kill_band_spring(World &w);
void move_band_mass(World &w, int x, int y);

// Says that springs were given other ends, so that the step builds its
// index of each mass's springs again.  The store's own functions say it
// themselves (the band's attachment, the tables discarded, replaced or
// restored, an undo's springs written), and a spring made or dropped
// changes the count, which the step sees; code that writes the m1 or m2 of
// a spring already counted in any other way must call it.
inline void store_links_changed(World &w) { w.links_generation++; }

#endif
