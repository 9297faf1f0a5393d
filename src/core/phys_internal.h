// Pieces of the physics shared by its source files; not for other modules.
#ifndef QUIVERMESH_PHYS_INTERNAL_H
#define QUIVERMESH_PHYS_INTERNAL_H

#include "core/quivermesh.h"

namespace phys_detail {

// A mass's position and velocity, as the step keeps them in its own array
// (32 bytes, where the record is 320).
struct alignas(32) state4 {
    double x, y, vx, vy;
};

// One spring's force times its direction, before the division by an end's
// mass: P = dx·u, Q = dy·u.
struct term2 {
    double p, q;
};

// What a spring pass reads and writes: the spring records, the state of
// every mass, and per spring its terms and whether it exerts any (live and
// with ends that do not coincide).
struct spring_pass {
    const spring *sp;
    const state4 *st;
    term2 *out;
    unsigned char *live;
};

// The terms of the springs [k0, k1), with the kernel chosen (phys.h).
void spring_terms(const spring_pass &p, int k0, int k1);

}  // namespace phys_detail

#endif
