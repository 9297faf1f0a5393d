// quivermesh.rollout: many worlds stepped at once on the physics' threads
// (the core's batch step, step_worlds: whole worlds to each thread), without
// the interpreter's lock; and the module's thread count.
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "core/phys.h"
#include "core/step_worlds.h"
#include "py_world.h"
#include "run_steps.h"

namespace py = pybind11;

namespace {

// Held while a rollout's own thread count is in force, so that two
// rollouts on different Python threads do not undo each other's.
std::mutex thread_setting;

// The thread count a rollout asked for, in force for its scope.
class threads_scope {
public:
    explicit threads_scope(int threads)
    {
        before_ = phys_threads();
        if (threads > 0 && threads != before_)
            phys_set_threads(threads);
        else
            before_ = 0;
    }
    ~threads_scope()
    {
        if (before_ > 0)
            phys_set_threads(before_);
    }
    threads_scope(const threads_scope &) = delete;
    threads_scope &operator=(const threads_scope &) = delete;

private:
    int before_;
};

int thread_count(long long threads)
{
    if (threads < 0)
        throw py::value_error("threads must be 0 (the count in effect) or more, not " +
                              std::to_string(threads));
    return threads > 16 ? 16 : static_cast<int>(threads);
}

void rollout(const py::iterable &items, long long steps, long long threads)
{
    if (steps < 0)
        throw py::value_error("steps must be 0 or more, not " + std::to_string(steps));
    const int n_threads = thread_count(threads);
    std::vector<py::object> kept;  // alive however the caller's sequence changes
    std::vector<PyWorld *> pws;
    std::vector<World *> worlds;
    for (py::handle h : items) {
        if (!py::isinstance<PyWorld>(h))
            throw py::type_error("rollout takes World objects, not " +
                                 py::str(py::type::of(h).attr("__name__")).cast<std::string>());
        kept.push_back(py::reinterpret_borrow<py::object>(h));
        PyWorld *p = h.cast<PyWorld *>();
        use(p);
        pws.push_back(p);
        worlds.push_back(p->world.get());
    }
    if (worlds.size() > static_cast<size_t>(INT_MAX))
        throw py::value_error("too many worlds");
    world_claim claim(pws);
    std::unique_lock<std::mutex> lock(thread_setting, std::defer_lock);
    {
        py::gil_scoped_release unlocked;
        lock.lock();
    }
    threads_scope in_force(n_threads);
    const int count = static_cast<int>(worlds.size());
    run_steps(steps, [&](long long k) { step_worlds(worlds.data(), count, k); });
}

}  // namespace

void bind_rollout(py::module_ &m)
{
    m.def("rollout", &rollout, py::arg("worlds"), py::arg("steps"), py::arg("threads") = 0,
          R"doc(Steps every world of worlds by steps animation steps, shared among threads
of the physics' threads (0: the count in effect, see set_threads), with the
interpreter's lock let go.  Each world ends with the bits it would have had
stepped alone.  The worlds must be distinct; Ctrl-C stops the run between
steps, each world where it got to.)doc");
    m.def(
        "set_threads",
        [](long long n) {
            if (n < 0)
                throw py::value_error("threads must be 0 (the default) or more, not " +
                                      std::to_string(n));
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(thread_setting);
            phys_set_threads(n > 16 ? 16 : static_cast<int>(n));
        },
        py::arg("n"),
        R"doc(Shares each step among n threads from now on (World.step, rollout's
default): 1 keeps every step on the calling thread, 0 (the default) takes
as many as the machine has processors, at most 16.  Results are the same
for any count.)doc");
    m.def(
        "threads", []() { return phys_threads(); },
        "The number of threads a step is shared among (set_threads).");
}
