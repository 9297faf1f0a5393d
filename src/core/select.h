// The selection (the S_SELECTED bit of the store's records) and the
// operations that act on it as a group.  Nothing here redraws.
#ifndef QUIVERMESH_SELECT_H
#define QUIVERMESH_SELECT_H

struct World;

int nearest_object(const World &w, int x, int y, char *is_mass);
// Reports the values the selected objects share to w.params: the mass,
// the elasticity and Fixed Mass of the selected masses, the spring constant
// and the damping of the selected springs, each only when every selected
// object has the same.  True when a reported value differs from the one
// the parameters held.
bool eval_selection(World &w);
bool anything_selected(const World &w);
void select_object(World &w, int index, char is_mass, char toggle);
void select_objects(World &w, int x0, int y0, int x1, int y1);
void unselect_all(World &w);
void select_all(World &w);
void delete_selected(World &w);
void duplicate_selected(World &w);
void translate_selobj(World &w, int dx, int dy);
void changevel_selobj(World &w, int vx, int vy, char add);
void tempfixed_obj(World &w, char on);
void set_sel_restlen(World &w);
void set_center(World &w);

#endif
