// The mechanical energy of the structure, and the one-line status of a run
// (simulated time, step, speed, counts, energy) that front ends show.
#ifndef QUIVERMESH_ENERGY_H
#define QUIVERMESH_ENERGY_H

#include <cstddef>

#include "core/pacing.h"
#include "core/quivermesh.h"

// Kinetic energy of the free masses, elastic energy of the live springs
// (the rubber band left out) and potential energy in the gravity field, with
// their sum.  The centre and wall forces, viscosity and damping have no part
// in it.
struct energy {
    double kinetic, spring, gravity, total;
};

// The energy of the world's store under its parameters.  Sums run in index
// order.
energy compute_energy(const World &w);

// Whether the force evaluation applies gravity under s.
bool gravity_on(const sim_state &s);

// The gravity vector for magnitude g and direction dir (degrees, 0 pulling
// toward -y), the same expression and operand order as the force evaluation,
// so that the potential below and the acceleration agree to the last bit.
void gravity_vector(double g, double dir, double &gx, double &gy);

// Live masses and springs, the rubber-band pair not counted.
int count_live_masses(const World &w);
int count_live_springs(const World &w);

// What the status line shows.
struct run_status {
    double t;      // simulated time since the last load, reset or restore
    double dt;     // the step in use
    double speed;  // simulated time per wall second; 0: unpaced
    int masses, springs;
    energy e;
    double reached = REACHED_UNKNOWN;  // the speed the run reaches (pacer::reached)
};

// The counts and energy of the current store, with t, dt, speed and the
// reached speed as given.
run_status current_status(const World &w, double t, double dt, double speed,
                          double reached = REACHED_UNKNOWN);

// Writes the status line into buf (size bytes, always terminated when size
// is not 0), for example
//   t 12.350  dt 0.0250  x10  masses 120  springs 300  E 1234.5 = K 100.2 + S 900.1 + G 234.2
// and returns the length of the whole line, as snprintf does: a result of
// size or more means it was cut.  A run that falls behind (speed_behind)
// shows the speed it reaches after the one asked for, "x10 (x6.8)".  A line
// longer than STATUS_COLUMNS (a big structure's) is written again with its
// energies of 100000 or more in three digits, "E 8.17e6", so that it fits.
int format_status(char *buf, size_t size, const run_status &s);

// A buffer that always holds a whole status line.
const size_t STATUS_LINE_SIZE = 256;

// The whole characters the X program's strip shows at the window's first
// size ((642 - 3) / 6): the energies of a longer line are written short.
const int STATUS_COLUMNS = 106;

#endif
