// Pieces of the physics shared by its source files; not for other modules.
#ifndef QUIVERMESH_PHYS_INTERNAL_H
#define QUIVERMESH_PHYS_INTERNAL_H

namespace phys_detail {

// The per-mass work that must be done on a mass before any spring reads it
// or adds to it (moving it to the stage's trial state, its base
// acceleration), run lazily in index order just ahead of the springs that
// need it, so that a mass's record is still in the cache when its springs
// come.  Masses below `done` are finished; run does [from, to).
struct mass_sweep {
    void (*run)(mass_sweep &self, int from, int to);
    // Called, when set, after the springs [k0, k1) of chunk c have added
    // their terms (see spring_chunk).
    void (*chunk_done)(mass_sweep &self, int c, int k0, int k1) = nullptr;
    int done;
    int limit;

    void advance(int hi);
    inline void ensure(int hi)
    {
        if (hi >= done)
            advance(hi);
    }
    void finish()
    {
        if (done < limit) {
            run(*this, done, limit);
            done = limit;
        }
    }
};

// Adds the terms of every live spring to the accelerations of its two ends,
// spring by spring in table order, as the last part of a force evaluation;
// the sweep's work is done on each mass before its first spring.
void spring_accel(mass_sweep &sweep);

// The spring table is walked in chunks of this many springs (the last may be
// shorter); there are at most MAX_CHUNKS of them.
const int MAX_CHUNKS = 4096;
const int MIN_CHUNK = 1024;
int spring_chunk(int ns);

}  // namespace phys_detail

#endif
