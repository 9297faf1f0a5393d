// Many worlds stepped at once: a batch of independent runs (copies of one
// model under different settings, say) shared among the physics' threads.
#ifndef QUIVERMESH_STEP_WORLDS_H
#define QUIVERMESH_STEP_WORLDS_H

struct World;

// Steps each of worlds[0..count) by `steps` animation steps (animate_obj,
// fixed or adaptive as each world's parameters say).  With at least as
// many worlds as the physics has threads (phys_threads, phys.h), each
// thread takes whole worlds and steps each on its own; with fewer, the
// worlds are stepped one after another, each step shared among the threads
// as animate_obj shares it.  Either way every world ends with the bits it
// would have stepped alone, for any thread count.  The worlds must be
// distinct, and no other thread may use them meanwhile.
void step_worlds(World *const *worlds, int count, long long steps);

#endif
