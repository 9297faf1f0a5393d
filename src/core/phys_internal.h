// Pieces of the physics shared by its source files; not for other modules.
#ifndef QUIVERMESH_PHYS_INTERNAL_H
#define QUIVERMESH_PHYS_INTERNAL_H

namespace phys_detail {

// Adds the terms of every live spring to the accelerations of its two ends,
// spring by spring in table order, as the last part of a force evaluation.
void spring_accel();

// Lanes of the spring kernel in use (1, 2 or 4), and the widths available.
int spring_lanes();
bool lanes_available(int lanes);
void set_spring_lanes(int lanes);

}  // namespace phys_detail

#endif
