// The object store's invariants, checked on demand: the tests, the fuzz
// target and the checked builds (QM_ASSERT) ask for them.
#ifndef QUIVERMESH_STORE_CHECK_H
#define QUIVERMESH_STORE_CHECK_H

struct World;

#include <string>

// Empty when the store is sound, else a description of the first fault
// found: slot 0 holds the rubber-band pair (its spring alive only during a
// pull, to a live mass), the counts fit the capacities, every live spring
// joins two live masses, each of which lists it once per end, no live mass
// lists a live spring that does not end at it, every listed index names a
// slot, and the centre is -1 or a slot.
std::string store_check(const World &w);

#endif
