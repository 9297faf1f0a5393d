// The state as NumPy arrays: copies, since the store's tables move when
// they grow.  Rows are the live masses in table order (the rubber band's
// end, which no file holds, left out), and springs() names its ends by
// those rows.
#include <pybind11/numpy.h>

#include <cmath>
#include <string>
#include <vector>

#include "py_world.h"

namespace py = pybind11;

namespace {

// The table index of each row.
std::vector<int> live_masses(const World &w)
{
    // Row r of the arrays is table index rows[r]: with slots 0, 2 and 3 alive this gives {0, 2,
    // 3}, so row 1 is slot 2. The numbering holds only while the same masses are alive. A step
    // that removes one shifts the rows after it.
    std::vector<int> rows;
    for (int i = 0; i < w.num_mass; i++)
        if (w.masses[i].status & S_ALIVE)
            rows.push_back(i);
    return rows;
}

// Shared by the getters with two numbers per mass. The lock is held from use() to the return, so
// the rows stay valid while they are read.
template <class Get>
py::array_t<double> mass_pairs(PyWorld *p, Get get)
{
    const World &w = use(p);
    std::vector<int> rows = live_masses(w);
    // A world with no live mass gives a 0 x 2 array, which still has two columns for the caller to
    // index.
    py::array_t<double> a({static_cast<py::ssize_t>(rows.size()), static_cast<py::ssize_t>(2)});
    // Checks the number of dimensions once and then leaves out bounds checks, so the loop must
    // keep to the shape given above.
    auto out = a.mutable_unchecked<2>();
    for (size_t r = 0; r < rows.size(); r++) {
        const_mass_ref m = w.masses[rows[r]];
        get(m, out(r, 0), out(r, 1));
    }
    return a;
}

// T sets the array's dtype: double for masses and elasticities, bool for the fixed flags. It must
// be named in the call, since nothing in the arguments gives it.
template <class T, class Get>
py::array_t<T> mass_column(PyWorld *p, Get get)
{
    const World &w = use(p);
    std::vector<int> rows = live_masses(w);
    py::array_t<T> a(static_cast<py::ssize_t>(rows.size()));
    auto out = a.template mutable_unchecked<1>();
    for (size_t r = 0; r < rows.size(); r++)
        out(r) = get(w.masses[rows[r]]);
    return a;
}

py::array_t<long long> springs(PyWorld *p)
{
    const World &w = use(p);
    // The reverse of live_masses, from table index to row. With slots 0, 2 and 3 alive it holds
    // {0, -1, 1, 2}, so a spring between slots 2 and 3 comes out as (1, 2). Both must count the
    // same masses in the same order, or the ends would name the wrong rows of positions().
    std::vector<int> row_of(static_cast<size_t>(w.num_mass), -1);
    int n = 0;
    for (int i = 0; i < w.num_mass; i++)
        if (w.masses[i].status & S_ALIVE)
            row_of[i] = n++;
    std::vector<int> live;
    for (int s = 0; s < w.num_spring; s++)
        if (w.springs[s].status & S_ALIVE)
            live.push_back(s);
    py::array_t<long long> a({static_cast<py::ssize_t>(live.size()), static_cast<py::ssize_t>(2)});
    auto out = a.mutable_unchecked<2>();
    for (size_t k = 0; k < live.size(); k++) {
        const spring &s = w.springs[live[k]];
        // m1 and m2 are table indices and are used here without a range check. A -1 would appear
        // only for an end whose mass is not alive.
        out(k, 0) = row_of[s.m1];
        out(k, 1) = row_of[s.m2];
    }
    return a;
}

py::array_t<double> spring_constants(PyWorld *p)
{
    const World &w = use(p);
    // The same scan as in springs(), so row k of both arrays is the same spring. A change to the
    // test or the order in one has to be made in the other.
    std::vector<int> live;
    for (int s = 0; s < w.num_spring; s++)
        if (w.springs[s].status & S_ALIVE)
            live.push_back(s);
    py::array_t<double> a({static_cast<py::ssize_t>(live.size()), static_cast<py::ssize_t>(3)});
    auto out = a.mutable_unchecked<2>();
    for (size_t k = 0; k < live.size(); k++) {
        const spring &s = w.springs[live[k]];
        out(k, 0) = s.ks;
        out(k, 1) = s.kd;
        out(k, 2) = s.restlen;
    }
    return a;
}

// Writes an n x 2 array of finite numbers into the live masses.
template <class Put>
void set_pairs(PyWorld *p, const py::object &values, const char *what, Put put)
{
    World &w = use(p);
    std::vector<int> rows = live_masses(w);
    // Accepts lists and arrays of other number types by converting them to doubles. On failure
    // ensure clears Python's own error and returns an empty handle, which the TypeError below
    // reports.
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!a)
        throw py::type_error(std::string(what) + " must be an array of numbers");
    const auto rows_text = std::to_string(rows.size());
    // The number of dimensions is tested first, because shape(1) raises for a flat array. Nothing
    // is reshaped: for 3 masses a flat array of 6 is refused, and for none the shape must be (0,
    // 2).
    if (a.ndim() != 2 || a.shape(0) != static_cast<py::ssize_t>(rows.size()) || a.shape(1) != 2) {
        std::string shape = "(";
        for (py::ssize_t d = 0; d < a.ndim(); d++)
            shape += (d ? ", " : "") + std::to_string(a.shape(d));
        // Written as Python writes a tuple: (6,) for one dimension, (3, 3) for two, () for a
        // single number.
        shape += a.ndim() == 1 ? ",)" : ")";
        throw py::value_error(std::string(what) + " must have the shape (" + rows_text +
                              ", 2), one row per mass, not " + shape);
    }
    auto in = a.unchecked<2>();
    // The whole array is checked before the first write, so a refused one leaves every mass as it
    // was.
    for (size_t r = 0; r < rows.size(); r++)
        if (!std::isfinite(in(r, 0)) || !std::isfinite(in(r, 1)))
            throw py::value_error(std::string(what) + " must be finite; row " + std::to_string(r) +
                                  " is not");
    // Rows are chosen by S_ALIVE alone, so fixed masses are written too.
    for (size_t r = 0; r < rows.size(); r++)
        put(w.masses[rows[r]], in(r, 0), in(r, 1));
}

}  // namespace

void bind_arrays(world_class &c)
{
    c.def(
        "positions",
        [](PyWorld *p) {
            // x and y refer to the row's two cells in the new array, so assigning to them fills
            // it.
            return mass_pairs(p, [](const_mass_ref m, double &x, double &y) {
                x = m.x;
                y = m.y;
            });
        },
        "The masses' positions, an n x 2 array (x, y in pixels, y up from the bottom edge): a "
        "copy, one row per mass in the store's order.");
    c.def(
        "velocities",
        [](PyWorld *p) {
            return mass_pairs(p, [](const_mass_ref m, double &x, double &y) {
                x = m.vx;
                y = m.vy;
            });
        },
        "The masses' velocities, an n x 2 array (vx, vy): a copy, rows as in positions().");
    c.def(
        "mass_values",
        [](PyWorld *p) {
            return mass_column<double>(p, [](const_mass_ref m) { return m.mass_val; });
        },
        "Each mass's mass, an array of n: a copy, rows as in positions().");
    c.def(
        "elasticities",
        [](PyWorld *p) {
            return mass_column<double>(p, [](const_mass_ref m) { return m.elastic; });
        },
        "Each mass's elasticity (the velocity factor of a wall bounce), an array of n.");
    c.def(
        "fixed",
        [](PyWorld *p) {
            // Status holds other flags as well, such as S_ALIVE, so the one bit is masked out and
            // made a bool.
            return mass_column<bool>(p, [](const_mass_ref m) { return (m.status & S_FIXED) != 0; });
        },
        "Whether each mass is fixed (the integrator does not move it), an array of n bools.");
    c.def("springs", &springs,
          "The springs' ends, an m x 2 array of rows of positions(): a copy, one row per "
          "spring in the store's order.");
    c.def("spring_constants", &spring_constants,
          "The springs' constants, an m x 3 array: stiffness ks, damping kd, rest length; rows "
          "as in springs().");
    c.def(
        "set_positions",
        [](PyWorld *p, const py::object &a) {
            // Only the positions change. Velocities and rest lengths stay, so moving masses apart
            // can leave their springs stretched. The mass_ref is const, yet assigning through it
            // reaches the store.
            set_pairs(p, a, "positions", [](const mass_ref &m, double x, double y) {
                m.x = x;
                m.y = y;
            });
        },
        py::arg("positions"),
        "Writes the masses' positions from an n x 2 array of finite numbers (ValueError for "
        "another shape).");
    c.def(
        "set_velocities",
        [](PyWorld *p, const py::object &a) {
            set_pairs(p, a, "velocities", [](const mass_ref &m, double x, double y) {
                m.vx = x;
                m.vy = y;
            });
        },
        py::arg("velocities"),
        "Writes the masses' velocities from an n x 2 array of finite numbers (ValueError for "
        "another shape).");
}
