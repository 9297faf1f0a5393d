// The energy as CSV, as `quivermesh-sim --energy` writes it and the lab
// exports its samples: one writer for both, so that the same run gives the
// same bytes.
//
//   step,time,kinetic,spring,gravity,total[,xID,yID,vxID,vyID,speedID]...
//
// Every number in the "%.17g" form of the C locale; a probe without values
// in a row (it was not yet marked when the row was taken) has empty fields.
#ifndef QUIVERMESH_ENERGY_CSV_H
#define QUIVERMESH_ENERGY_CSV_H

#include <string>

#include "core/energy.h"
#include "core/recorder.h"

// Appends the header line for probes named ids[0..n) (a mass's number as
// a data file gives it).
void energy_csv_header(std::string &out, const int *ids, int n);

// Appends one row: probes[i] is the i-th probe's values, or null for
// empty fields.
void energy_csv_row(std::string &out, long long step, double time, const energy &e,
                    const probe_values *const *probes, int n);

#endif
