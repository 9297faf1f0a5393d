// The masses of a world, kept as the step works on them: one array per
// group of fields, so that a pass over the masses reads only the fields it
// needs and the step integrates the state where it lies.
//
//   st[i]    x, y, vx, vy         what the step integrates (32 bytes)
//   acc[i]   ax, ay               the last evaluation's acceleration
//   body[i]  mass_val, radius,    what every evaluation reads besides the
//            status               state (16 bytes)
//   cold[i]  elastic, pars, ...   what a step reads only at a wall, or never
//
// Code that is not a pass over many masses reads and writes one mass
// through a view of it, which names the fields as one record does:
//
//   w.masses[i].x = 10.0;            // writes st[i].x
//   if (w.masses[i].status & S_ALIVE)
//   mass_ref m = w.masses[i];        // a view: m.vx = 0 changes mass i
//   mass copy = w.masses[i];         // a copy of every field
#ifndef QUIVERMESH_MASS_TABLE_H
#define QUIVERMESH_MASS_TABLE_H

#include <cstddef>

struct alignas(32) mass_state {
    double x, y;  // position, pixels, y upward from the bottom edge
    double vx, vy;
};

struct mass_accel {
    double ax, ay;  // written by every evaluation that ends a step
};

struct mass_body {
    double mass_val;
    int radius;  // drawn radius, from mass_radius
    int status;
};

struct mass_cold {
    double elastic;  // velocity factor of a wall bounce
    int *pars;       // indices of the attached springs
    int num_pars;
    int pars_alloc;  // capacity of pars
};

// Every field of one mass as one plain value: a copy to keep or compare,
// or the values to write to a mass at once.
struct mass {
    double x, y;
    double vx, vy;
    double ax, ay;
    double mass_val;
    double elastic;
    int radius;
    int *pars;
    int num_pars;
    int pars_alloc;
    int status;
};

// One mass of a table, its fields named as mass names them: D, I and P are
// the fields' types, const in a view that only reads.
template <typename D, typename I, typename P>
struct basic_mass_ref {
    D &x, &y, &vx, &vy;
    D &ax, &ay;
    D &mass_val;
    D &elastic;
    I &radius;
    P &pars;
    I &num_pars;
    I &pars_alloc;
    I &status;

    template <typename S, typename A, typename B, typename C>
    basic_mass_ref(S &s, A &a, B &b, C &c)
        : x(s.x),
          y(s.y),
          vx(s.vx),
          vy(s.vy),
          ax(a.ax),
          ay(a.ay),
          mass_val(b.mass_val),
          elastic(c.elastic),
          radius(b.radius),
          pars(c.pars),
          num_pars(c.num_pars),
          pars_alloc(c.pars_alloc),
          status(b.status)
    {}
    basic_mass_ref(const basic_mass_ref &) = default;
    // A reading view of a writing one.
    template <typename OD, typename OI, typename OP>
    basic_mass_ref(const basic_mass_ref<OD, OI, OP> &o)
        : x(o.x),
          y(o.y),
          vx(o.vx),
          vy(o.vy),
          ax(o.ax),
          ay(o.ay),
          mass_val(o.mass_val),
          elastic(o.elastic),
          radius(o.radius),
          pars(o.pars),
          num_pars(o.num_pars),
          pars_alloc(o.pars_alloc),
          status(o.status)
    {}

    operator mass() const
    {
        return mass{x,       y,      vx,   vy,       ax,         ay,    mass_val,
                    elastic, radius, pars, num_pars, pars_alloc, status};
    }
};

using const_mass_ref = basic_mass_ref<const double, const int, int *const>;

struct mass_ref : basic_mass_ref<double, int, int *> {
    using basic_mass_ref::basic_mass_ref;
    mass_ref(const mass_ref &) = default;
    // Writes every field (the value's, or another mass's).
    const mass_ref &operator=(const mass &v) const
    {
        x = v.x, y = v.y, vx = v.vx, vy = v.vy, ax = v.ax, ay = v.ay;
        mass_val = v.mass_val, elastic = v.elastic, radius = v.radius;
        pars = v.pars, num_pars = v.num_pars, pars_alloc = v.pars_alloc, status = v.status;
        return *this;
    }
    const mass_ref &operator=(const mass_ref &o) const { return *this = (mass)o; }
};

// The arrays, each in a block of its own that starts on a cache line.  The
// table does not know how many records are in use: the world's num_mass
// and num_mass_alloc say that.
struct mass_table {
    mass_state *st = nullptr;
    mass_accel *acc = nullptr;
    mass_body *body = nullptr;
    mass_cold *cold = nullptr;

    mass_ref operator[](int i) { return mass_ref(st[i], acc[i], body[i], cold[i]); }
    const_mass_ref operator[](int i) const
    {
        return const_mass_ref(st[i], acc[i], body[i], cold[i]);
    }
    bool empty() const { return st == nullptr; }
};

// The blocks' sizes in bytes: each grows in larger steps than the
// capacities (core/misc.h's growth of whole lines).
struct mass_blocks {
    size_t st = 0, acc = 0, body = 0, cold = 0;
};

// Makes every array of t hold cap records, keeping the first used; false
// when the memory cannot be had, every record then as it was (an array
// that did grow keeps its larger block).
bool mass_table_grow(mass_table &t, mass_blocks &b, int used, int cap);
// Puts the first used records in blocks of cap records where smaller
// blocks can be had; an array that cannot be moved stays as it is.
void mass_table_shrink(mass_table &t, mass_blocks &b, int used, int cap);
// A copy of the first cap records of src in new blocks (null arrays when
// the memory cannot be had, and false).
bool mass_table_copy(mass_table &to, mass_blocks &b, const mass_table &src, int cap);
// Frees the arrays (not the springs' lists the records name).
void mass_table_free(mass_table &t, mass_blocks &b);

#endif
