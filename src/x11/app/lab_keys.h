// The lab's keys (core/actions.h's lab_key): 'g' opens or closes the
// graphs window, 'p' marks or unmarks the selected masses as probes, 't'
// starts or stops the stopwatch, 'T' resets it.
#ifndef QUIVERMESH_LAB_KEYS_H
#define QUIVERMESH_LAB_KEYS_H

// True when code is one of the lab's keys, which it then carries out.
bool lab_key_press(int code);

#endif
