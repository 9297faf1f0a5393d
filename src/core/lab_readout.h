// Readouts of the selection for the lab: when exactly one mass is selected
// (and no spring), its position, velocity, speed and mass; when exactly one
// spring (with or without its end masses), its length, rest length,
// extension, force, ks and kd.  Lines of text for a strip or a panel,
// updated as often as the front end redraws them.
#ifndef QUIVERMESH_LAB_READOUT_H
#define QUIVERMESH_LAB_READOUT_H

#include <string>
#include <vector>

struct World;

// The spring's tension: ks times the extension plus kd times the rate at
// which the length grows (positive: it pulls its ends together), as the
// force evaluation applies it.
double spring_tension(const World &w, int s);

// The readout's lines, for example
//   mass 2
//   x 321.000  y 350.000
//   vx 0.000  vy -12.345
//   speed 12.345  mass 1
// or
//   spring 1
//   length 150.000  rest 100.000
//   extension 50.000  force 50.000
//   ks 1  kd 0
// and none when the selection is neither one mass nor one spring.
// Positions and velocities are the model's: pixels, y up.
std::vector<std::string> selection_readout(const World &w);

#endif
