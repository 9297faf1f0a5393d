// The World class: construction, the step, the time and the step length,
// the state hash, the energy.
#include "py_world.h"

#include <climits>
#include <cstdio>
#include <string>

#include "core/energy.h"
#include "core/phys.h"
#include "core/state_hash.h"
#include "run_steps.h"

namespace py = pybind11;

// The test holds for as long as the caller keeps the interpreter's lock, because busy changes only
// under it. A call that lets the lock go needs a world_claim as well.
World &use(PyWorld *p)
{
    if (p->busy)
        throw std::runtime_error("the world is being stepped by another thread's call");
    return *p->world;
}

world_claim::world_claim(const std::vector<PyWorld *> &worlds)
{
    for (PyWorld *p : worlds) {
        if (p->busy) {
            // A constructor that throws gets no destructor call, so the worlds claimed so far are
            // given back here. Without this they would stay busy for good.
            for (PyWorld *q : worlds_)
                q->busy = false;
            // A busy world that this claim itself marked was listed twice: for {a, b, a} the third
            // entry finds a busy and already in worlds_. If it is not there, another call holds
            // it.
            bool repeated = false;
            for (PyWorld *q : worlds_)
                repeated = repeated || q == p;
            throw std::runtime_error(repeated
                                         ? "a world is given more than once"
                                         : "the world is being stepped by another thread's call");
        }
        p->busy = true;
        worlds_.push_back(p);
    }
}

// Clears only the flags this claim set. It also runs when the work throws, so a run stopped by
// Ctrl-C leaves its worlds usable.
world_claim::~world_claim()
{
    for (PyWorld *p : worlds_)
        p->busy = false;
}

// Takes a long long so that a side too large for an int, such as 2147483648, is refused with this
// message before the cast could change its value.
int area_side(long long v, const char *name)
{
    if (v < 1 || v > INT_MAX)
        throw py::value_error(std::string(name) + " must be between 1 and " +
                              std::to_string(INT_MAX) + " pixels, not " + std::to_string(v));
    return static_cast<int>(v);
}

namespace {

void step(PyWorld *p, long long n)
{
    if (n < 0)
        throw py::value_error("steps must be 0 or more, not " + std::to_string(n));
    use(p);
    // Claimed while the lock is still held, before run_steps lets it go. From then on another
    // thread's call on this world fails in use() instead of reading a half-made step.
    world_claim claim(p);
    World &w = *p->world;
    // The lambda runs without the interpreter's lock, so it may touch the World but no Python
    // object. The claim outlives run_steps, which has the lock back by the time the claim ends.
    run_steps(n, [&w](long long k) {
        for (long long i = 0; i < k; i++)
            animate_obj(w);
    });
}

// Needs no claim: the lock is held from use() to the return, so no step can start meanwhile. The
// same goes for energy_of.
std::string hash_text(PyWorld *p)
{
    char text[STATE_HASH_TEXT_SIZE];
    return format_state_hash(state_hash(use(p)), text);
}

py::tuple energy_of(PyWorld *p)
{
    energy e = compute_energy(use(p));
    return py::make_tuple(e.kinetic, e.spring, e.gravity);
}

std::string repr(PyWorld *p)
{
    // Asks busy itself instead of calling use(), so that printing a world in the middle of a step
    // gives a text and not an exception.
    if (p->busy)
        return "<quivermesh.World (being stepped)>";
    const World &w = *p->world;
    // The fixed text, four ints of at most 11 characters each and a %.6g number come to little
    // more than 100 characters, so nothing is cut off.
    char buf[160];
    std::snprintf(buf, sizeof buf, "<quivermesh.World %dx%d: %d masses, %d springs, time %.6g>",
                  w.draw_wid, w.draw_ht, count_live_masses(w), count_live_springs(w),
                  w.simulated_time);
    return buf;
}

}  // namespace

void bind_world(py::module_ &m)
{
    world_class c(m, "World", R"doc(
One model: the masses and springs, the parameters, the drawing area and the
simulated time, in the same core the Quivermesh programs run.

World(width=642, height=550) is an empty world whose drawing area (which the
walls enclose and pictures show) is width x height pixels; World.load and
World.loads read a data file into a new one.
)doc");
    // The PyWorld is constructed only after both sides have passed area_side. The unique_ptr
    // matches the holder type in world_class, so the Python object takes over ownership.
    c.def(py::init([](long long width, long long height) {
              return std::unique_ptr<PyWorld>(
                  new PyWorld(area_side(width, "width"), area_side(height, "height")));
          }),
          py::arg("width") = static_cast<long long>(DEFAULT_DRAW_WID),
          py::arg("height") = static_cast<long long>(DEFAULT_DRAW_HT),
          "An empty world with the default parameters and a drawing area of width x height "
          "pixels.");
    // Bound without a call guard that releases the lock: step checks and claims the world under
    // it, and run_steps lets it go afterwards.
    c.def("step", &step, py::arg("n") = 1,
          R"doc(Takes n animation steps, fixed or adaptive as the parameters say, as the
programs do.  The interpreter's lock is let go meanwhile; Ctrl-C stops the run
between steps, with the world where it got to.)doc");
    // The properties go through use(), so reading one while another thread steps the world raises
    // RuntimeError.
    c.def_property_readonly(
        "time", [](PyWorld *p) { return use(p).simulated_time; },
        "Simulated time since the load (or since the world was made).");
    c.def_property_readonly(
        "dt", [](PyWorld *p) { return use(p).params.cur_dt; },
        "The time step in use (the step parameter; the adaptive step changes it).");
    c.def_property_readonly(
        "width", [](PyWorld *p) { return use(p).draw_wid; }, "The drawing area's width, pixels.");
    c.def_property_readonly(
        "height", [](PyWorld *p) { return use(p).draw_ht; }, "The drawing area's height, pixels.");
    c.def_property_readonly(
        "title",
        [](PyWorld *p) {
            // The store keeps what follows the fixed text, ": " included;
            // bytes that are not UTF-8 come back as dumps gives them.
            std::string t = use(p).params.title;
            // ": truss bridge" becomes "truss bridge", and a title without the prefix is taken
            // whole. An empty title does not match, so substr(2) is not reached for it. With
            // surrogateescape a byte such as 0xff decodes to a lone surrogate instead of raising.
            py::bytes b(t.compare(0, 2, ": ") == 0 ? t.substr(2) : t);
            return b.attr("decode")("utf-8", "surrogateescape");
        },
        "The title the data file's first line gave, as 'truss bridge' (empty for none).");
    c.def_property_readonly(
        "removed_masses", [](PyWorld *p) { return use(p).removed_masses; },
        "Masses removed so far because their state stopped being finite.");
    c.def_property_readonly(
        "num_masses", [](PyWorld *p) { return count_live_masses(use(p)); },
        "The number of masses (rows of positions()).");
    c.def_property_readonly(
        "num_springs", [](PyWorld *p) { return count_live_springs(use(p)); },
        "The number of springs (rows of springs()).");
    c.def("hash", &hash_text,
          "The state hash as quivermesh-sim --hash prints it: 16 hexadecimal digits of a "
          "64-bit FNV-1a over every mass's x, y, vx, vy, then the time and the time step.");
    c.def("energy", &energy_of,
          "(kinetic, spring, gravity): the energies the status line shows (their sum is the "
          "total).");
    c.def("__repr__", &repr);
    // The other parts add their methods to this same c, so they come after its creation.
    bind_files(c);
    bind_arrays(c);
    bind_params(m, c);
    bind_pictures(c);
    bind_state(m, c);
}
