/*
 * Holds the default parameters and the slider limits, and gives access to both by slider index.
 * The two force sliders have no fixed field, name or range: the accessors take the force f and
 * look in the tables indexed by it, while other sliders use slider_limits. Accessors do not check
 * f, which must be a valid force index even when a loop passes it for all sliders.
 */
#include "core/params.h"

// The built-in defaults: a new world's parameters, and Reset's.
const sim_state default_params = {
    1.0,                         // cur_mass
    1.0,                         // cur_rest
    1.0,                         // cur_ks
    1.0,                         // cur_kd
    {10.0, 5.0, 10.0, 10000.0},  // cur_grav_val
    {0.0, 2.0, 0.0, 1.0},        // cur_misc_val
    0.0,                         // cur_visc
    0.0,                         // cur_stick
    0.025,                       // cur_dt
    1.0,                         // cur_prec
    20.0,                        // cur_gsnap
    -1,                          // center_id
    0,                           // fix_mass
    1,                           // show_spring
    {0, 0, 0, 0},                // force_on: every force off
    0,                           // adaptive_step
    0,                           // grid_snap
    1,
    1,
    1,
    1,   // w_top, w_left, w_right, w_bottom
    {},  // title
    {},  // spare
};

// These name tables and the range tables below run in parallel, one entry for each force, so a
// change in the order of forces must be made in all of them.
const char *const grav_nam[BF_NUM] = {"Gravity", "Magnitude", "Magnitude", "Magnitude"};
const char *const misc_nam[BF_NUM] = {"Direction", "Damping", "Exponent", "Exponent"};
const double cur_grav_max[BF_NUM] = {10000000.0, 10000000.0, 10000000.0, 10000000.0};
// Gravity cannot go below zero, but the magnitudes of the other forces can be negative.
const double cur_grav_min[BF_NUM] = {0.0, -10000000.0, -10000000.0, -10000000.0};
const double cur_misc_max[BF_NUM] = {360.0, 10000000.0, 1000.0, 1000.0};
// The wall exponent's minimum is a negative zero: a value clamped to it
// prints as "-0.00".
const double cur_misc_min[BF_NUM] = {-360.0, 0.0, 0.0, -0.0};

// Rows must follow the order of the SL_ enum, because the position is the index. The id is a
// separate number: SL_PREC is index 9 with id 10, and SL_GSNAP is index 10 with id 9. The zero
// limits in the two force rows are not a range; slider_min and slider_max bypass them.
const slider_limit slider_limits[SL_NUM] = {
    {0, "Mass", "%10.2lf", 0.01, 10000000.0, 0.01},
    {1, "Elasticity", "%10.3lf", 0.0, 1.0, 0.001},
    {2, "Kspring", "%10.2lf", 0.01, 10000000.0, 0.01},
    {3, "Kdamp", "%10.2lf", 0.0, 10000000.0, 0.01},
    {4, "", "%10.2lf", 0.0, 0.0, 0.01},
    {5, "", "%10.2lf", 0.0, 0.0, 0.05},
    {6, "Viscosity", "%10.2lf", 0.0, 10000000.0, 0.01},
    {7, "Stickiness", "%10.2lf", 0.0, 10000000.0, 0.01},
    {8, "Time Step", "%10.4lf", 0.0001, 1.0, 0.0001},
    {10, "Precision", "%10.4lf", 0.0001, 1000.0, 0.0001},
    {9, "", "%10.0lf", 1.0, 200.0, 1.0},
};

int slider_index(int id)
{
    for (int i = 0; i < SL_NUM; i++)
        if (slider_limits[i].id == id)
            return i;
    return -1;
}

// Returns a pointer into s, valid as long as s is, or null for an index outside the enum. f
// matters for the two force sliders alone.
double *slider_var(sim_state &s, int index, int f)
{
    switch (index) {
    case SL_MASS: return &s.cur_mass;
    case SL_ELAST: return &s.cur_rest;
    case SL_KSPRING: return &s.cur_ks;
    case SL_KDAMP: return &s.cur_kd;
    case SL_FORCE1: return &s.cur_grav_val[f];
    case SL_FORCE2: return &s.cur_misc_val[f];
    case SL_VISC: return &s.cur_visc;
    case SL_STICK: return &s.cur_stick;
    case SL_DT: return &s.cur_dt;
    case SL_PREC: return &s.cur_prec;
    case SL_GSNAP: return &s.cur_gsnap;
    }
    return nullptr;
}

const char *slider_label(int index, int f)
{
    if (index == SL_FORCE1)
        return grav_nam[f];
    if (index == SL_FORCE2)
        return misc_nam[f];
    return slider_limits[index].label;
}

const char *slider_name(int index, int f)
{
    if (index == SL_GSNAP)
        return "Grid spacing";
    return slider_label(index, f);
}

// An index other than the force sliders goes straight into the table, so it must lie between 0 and
// SL_NUM - 1.
double slider_min(int index, int f)
{
    if (index == SL_FORCE1)
        return cur_grav_min[f];
    if (index == SL_FORCE2)
        return cur_misc_min[f];
    return slider_limits[index].min;
}

double slider_max(int index, int f)
{
    if (index == SL_FORCE1)
        return cur_grav_max[f];
    if (index == SL_FORCE2)
        return cur_misc_max[f];
    return slider_limits[index].max;
}

void clamp_value(double *v, double min, double max)
{
    // A NaN fails both comparisons and stays as it is. A value equal to a limit is not rewritten,
    // so 0.0 does not turn into the negative zero of the wall exponent's minimum.
    if (min > *v)
        *v = min;
    else if (max < *v)
        *v = max;
}

// Clamps the two numbers of force f but not those of the other forces; covering them all takes one
// call for each force.
void clamp_to_sliders(sim_state &s, int f)
{
    for (int i = 0; i < SL_NUM; i++)
        clamp_value(slider_var(s, i, f), slider_min(i, f), slider_max(i, f));
}
