// The selection (the S_SELECTED bit of the store's records) and the
// operations that act on it as a group.  Nothing here redraws.
#ifndef QUIVERMESH_SELECT_H
#define QUIVERMESH_SELECT_H

int nearest_object(int x, int y, char *is_mass);
void eval_selection();
bool anything_selected();
void select_object(int index, char is_mass, char toggle);
void select_objects(int x0, int y0, int x1, int y1);
void unselect_all();
void select_all();
void delete_selected();
void duplicate_selected();
void translate_selobj(int dx, int dy);
void changevel_selobj(int vx, int vy, char add);
void tempfixed_obj(char on);
void set_sel_restlen();
void set_center();

#endif
