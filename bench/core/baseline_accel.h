// The straightforward force evaluation used as the benchmarks' baseline.
#ifndef QM_BENCH_BASELINE_ACCEL_H
#define QM_BENCH_BASELINE_ACCEL_H

void baseline_accumulate_accel();

#endif
