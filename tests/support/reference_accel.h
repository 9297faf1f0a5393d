// The straightforward force evaluation: the benchmarks' baseline and the
// reference that the optimised evaluation is checked against bit for bit.
#ifndef QM_REFERENCE_ACCEL_H
#define QM_REFERENCE_ACCEL_H

void reference_accumulate_accel();

#endif
