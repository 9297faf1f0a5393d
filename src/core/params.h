// The parameter defaults and the panel's slider ranges.  The ranges live here,
// once, so that the panel and the headless tool clamp alike.
#ifndef QUIVERMESH_PARAMS_H
#define QUIVERMESH_PARAMS_H

#include "core/quivermesh.h"

// One number slider of the panel, in the panel's order of adding (the slider
// index).  The two force sliders (indices SL_FORCE1 and SL_FORCE2) take their
// range from the force tables of the current force instead of min and max.
struct slider_limit {
    int id;
    const char *label;
    const char *format;
    double min, max, step;
};

enum {
    SL_MASS,
    SL_ELAST,
    SL_KSPRING,
    SL_KDAMP,
    SL_FORCE1,
    SL_FORCE2,
    SL_VISC,
    SL_STICK,
    SL_DT,
    SL_PREC,
    SL_GSNAP,
    SL_NUM
};

extern const slider_limit slider_limits[SL_NUM];

// The index of the slider whose table id is id, or -1.
int slider_index(int id);

// The variable that slider `index` is bound to in `s`, with force `f` the
// current force for the two force sliders.
double *slider_var(sim_state &s, int index, int f);

// The name of slider `index` as the panel shows it: the table's label, or
// for the two force sliders the names of force `f`'s values.
const char *slider_label(int index, int f);

// The name of slider `index` in a message: its label, or for the grid
// spacing, whose panel label is the Grid Snap box beside it, "Grid spacing".
const char *slider_name(int index, int f);

// The range of slider `index` when force `f` is current.
double slider_min(int index, int f);
double slider_max(int index, int f);

// Clamps like a slider redraw: below min becomes min, else above max becomes
// max (min is tested first).
void clamp_value(double *v, double min, double max);

// Clamps every field bound to a slider, as a redraw of the whole panel does.
void clamp_to_sliders(sim_state &s, int f);

#endif
