// The object store: the mass and spring tables, each mass's list of attached
// springs, the rubber-band pair in slot 0 and the one snapshot kept for
// "Save State" / "Restore State".
#ifndef QUIVERMESH_OBJ_H
#define QUIVERMESH_OBJ_H

#include "core/quivermesh.h"

void init_objects();
int create_mass();
int create_spring();
void add_massparent(int m, int s);
void del_massparent(int m, int s);
void delete_spring(int s);
void delete_mass(int m);
void delete_all();
void reconnect_masses();
void save_state();
void restore_state();
// True once save_state has taken a snapshot for restore_state to bring back.
bool have_saved_state();
void attach_fake_spring(int m);

// The same steps for a caller that must fail and change nothing when the
// memory runs out (a load, an insert, an undo), where the forms above end
// the program: -1 or false, the store as it was.
int try_create_mass();
int try_create_spring();
bool try_init_objects();
bool try_reconnect_masses();
// Makes room for nm masses and ns springs in all, so that creating up to
// that many cannot fail.
bool store_reserve(int nm, int ns);
// Gives the list of springs of each mass i < n room for need[i] entries;
// false when the memory runs out (every list still holds what it held).
bool store_reserve_lists(const int *need, int n);
// Rebuilds every list from the spring table, as reconnect_masses does,
// allocating nothing where the lists have the room.
void refill_mass_lists();
// Drops the slots from nm masses and ns springs on (the newest first
// created), with their lists of springs.
void store_truncate(int nm, int ns);
// Takes the tables' capacities back to mass_alloc and spring_alloc (values
// they had before: an insert that failed gives back what it grew), with the
// step's arrays, where smaller blocks can be had.
void store_give_back(int mass_alloc, int spring_alloc);

// A load builds its structure in new tables while the old ones are kept
// aside: store_begin_replace moves the live store aside and makes an empty
// one (false, with the live store untouched, when the memory cannot be
// had); store_end_replace then keeps the new tables and frees the old
// (store_generation grows), or frees the new ones and brings the old back
// as they were.
bool store_begin_replace();
void store_end_replace(bool keep_new);
void kill_fake_spring();
void move_fake_mass(int x, int y);

// The snapshot (absent until the first save_state).
extern mass *masses_save;
extern spring *springs_save;
extern int num_mass_saved, num_mass_savedalloc;
extern int num_spring_saved, num_spring_savedalloc;

// Counts the times the tables were discarded (delete_all), so that a holder
// of object indices can tell they no longer name the same objects.
extern unsigned store_generation;

#endif
