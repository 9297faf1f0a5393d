// Records shared by the whole program: the spring record, the masses'
// (core/mass_table.h), their status flags, the parameter record and its defaults, the force tables.
// Everything here is plain data; behaviour lives in the modules, and the
// world (core/world.h) holds the instances.
#ifndef QUIVERMESH_H
#define QUIVERMESH_H

#define QUIVERMESH_VERSION "1.0.0"

#include "core/mass_table.h"

// Status flags of masses and springs.
enum {
    S_ALIVE = 1,
    S_SELECTED = 2,
    S_FIXED = 4,      // masses only: not moved by the integrator
    S_TEMPFIXED = 8,  // masses only: S_FIXED was set just for a drag
};

// A mass the integrator moves: live and not fixed.
inline bool mass_is_free(int status) { return (status & (S_ALIVE | S_FIXED)) == S_ALIVE; }

// Force indices: force_on, cur_grav_val, cur_misc_val and the force tables
// are all indexed by them.
enum {
    FR_GRAV = 0,
    FR_CMASS = 1,
    FR_CENTER = 2,
    FR_WALL = 3,
    BF_NUM = 4,
};

struct spring {
    double ks, kd;
    double restlen;
    int m1, m2;
    int status;
};

// The title a data file carries on its first line, after the fixed text:
// at most TITLE_MAX bytes, such as ": hanging chain".
enum { TITLE_MAX = 200, TITLE_SIZE = TITLE_MAX + 1 };

// Every parameter the user can set, copied as a whole value.  The history
// compares two records byte for byte, so the record has no padding: the
// doubles first, then the int, then the bytes, with spare bytes (always
// zero) that make up the last eight.
struct sim_state {
    double cur_mass;
    double cur_rest;
    double cur_ks;
    double cur_kd;
    double cur_grav_val[BF_NUM];
    double cur_misc_val[BF_NUM];
    double cur_visc;
    double cur_stick;
    double cur_dt;
    double cur_prec;
    double cur_gsnap;
    int center_id;
    char fix_mass;
    char show_spring;
    char force_on[BF_NUM];  // 1 when the force is switched on, else 0
    char adaptive_step;
    char grid_snap;
    char w_top, w_left, w_right, w_bottom;
    // The title of the world: set by a load, written back by a save, empty
    // after a reset.  Zero past its end (title_from_header), so that equal titles
    // are equal byte for byte.
    char title[TITLE_SIZE];
    char spare[7];
};

static_assert(sizeof(sim_state) == 17 * sizeof(double) + sizeof(int) + 12 + TITLE_SIZE + 7,
              "sim_state has padding");

// The built-in defaults: a new world's parameters, and Reset's.
extern const sim_state default_params;

extern const char *const grav_nam[BF_NUM];
extern const char *const misc_nam[BF_NUM];
extern const double cur_grav_max[BF_NUM];
extern const double cur_grav_min[BF_NUM];
extern const double cur_misc_max[BF_NUM];
extern const double cur_misc_min[BF_NUM];

// The drawing area of an unresized window.
enum { DEFAULT_DRAW_WID = 642, DEFAULT_DRAW_HT = 550 };

struct World;

// Drawn radius of a mass of the given value, in pixels, with the world's
// spring line thickness.
int mass_radius(const World &w, double m);

#endif
