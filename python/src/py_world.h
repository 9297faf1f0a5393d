// The Python object over one World, and the module's binding functions.
#ifndef QM_PYTHON_PY_WORLD_H
#define QM_PYTHON_PY_WORLD_H

#include <pybind11/pybind11.h>

#include <memory>
#include <vector>

#include "core/world.h"

struct PyWorld {
    PyWorld(int width, int height) : world(new World(width, height)) {}
    std::unique_ptr<World> world;
    // Set while a call that has let go of the interpreter's lock works on
    // the world (a step, a rollout, a GIF); read and written only with the
    // lock held.
    bool busy = false;
};

using world_class = pybind11::class_<PyWorld, std::unique_ptr<PyWorld>>;

// The world of p for a call that holds the interpreter's lock throughout;
// RuntimeError while another thread's call is working on it.
World &use(PyWorld *p);

// Claims worlds for a call that lets go of the lock: RuntimeError when one
// is busy or given twice.  The claim ends with the scope, which must end
// with the lock held again.
class world_claim {
public:
    explicit world_claim(const std::vector<PyWorld *> &worlds);
    explicit world_claim(PyWorld *p) : world_claim(std::vector<PyWorld *>{p}) {}
    ~world_claim();
    world_claim(const world_claim &) = delete;
    world_claim &operator=(const world_claim &) = delete;

private:
    std::vector<PyWorld *> worlds_;
};

// The drawing area's width or height as a World takes it: 1 to INT_MAX.
int area_side(long long v, const char *name);

// The parts of the World class, each in its own file.
void bind_world(pybind11::module_ &m);                   // py_world.cpp
void bind_files(world_class &c);                         // world_files.cpp
void bind_arrays(world_class &c);                        // world_arrays.cpp
void bind_params(pybind11::module_ &m, world_class &c);  // world_params.cpp
void bind_pictures(world_class &c);                      // world_pictures.cpp
void bind_state(pybind11::module_ &m, world_class &c);   // world_state.cpp
void bind_rollout(pybind11::module_ &m);                 // rollout.cpp
void bind_fatal(pybind11::module_ &m);                   // fatal_python.cpp

#endif
