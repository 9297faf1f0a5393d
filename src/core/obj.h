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
