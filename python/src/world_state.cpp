// The world's whole state as bytes, for pickle and copy: every field the
// step, the file and the pictures read, bit for bit, where the data file
// keeps 12 to 18 digits.  The store's slots are kept as they are (a mass
// removed as unstable leaves a dead slot), so that a restored world steps,
// saves and hashes exactly as the original goes on to.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/obj.h"
#include "core/store_check.h"
#include "errors.h"
#include "py_world.h"

namespace py = pybind11;

namespace {

// The records as this file knows them: a field added to one must be added
// to the state below (and the format's number raised).
static_assert(sizeof(sim_state) == 360, "sim_state changed: keep the state's fields in step");
static_assert(sizeof(spring) == 40, "spring changed: keep the state's fields in step");
static_assert(sizeof(mass) == 96, "mass changed: keep the state's fields in step");

[[noreturn]] void bad(const std::string &why)
{
    throw py::value_error("not the state of a World: " + why);
}

const char MAGIC[8] = {'Q', 'M', 'W', 'O', 'R', 'L', 'D', '\0'};
const uint32_t FORMAT = 1;
const int KNOWN_STATUS = S_ALIVE | S_SELECTED | S_FIXED | S_TEMPFIXED;

class writer {
public:
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; i++)
            out_ += static_cast<char>((v >> (8 * i)) & 0xffu);
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            out_ += static_cast<char>((v >> (8 * i)) & 0xffu);
    }
    void i32(int v) { u32(static_cast<uint32_t>(v)); }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void byte(char c) { out_ += c; }
    void raw(const char *p, size_t n) { out_.append(p, n); }
    const std::string &bytes() const { return out_; }

private:
    std::string out_;
};

class reader {
public:
    explicit reader(const std::string &in) : in_(in) {}
    uint64_t u64()
    {
        need(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; i++)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
        pos_ += 8;
        return v;
    }
    uint32_t u32()
    {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    double f64()
    {
        uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    char byte()
    {
        need(1);
        return in_[pos_++];
    }
    void raw(char *p, size_t n)
    {
        need(n);
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
    }
    size_t left() const { return in_.size() - pos_; }

private:
    void need(size_t n) const
    {
        if (in_.size() - pos_ < n)
            bad("it ends early");
    }
    const std::string &in_;
    size_t pos_ = 0;
};

void put_params(writer &o, const sim_state &p)
{
    for (double v : {p.cur_mass, p.cur_rest, p.cur_ks, p.cur_kd})
        o.f64(v);
    o.byte(p.fix_mass);
    o.byte(p.show_spring);
    o.i32(p.center_id);
    for (int f = 0; f < BF_NUM; f++) {
        // A force's switch as it was kept in memory: 4 + f on, -1 off.
        o.i32(p.force_on[f] ? 4 + f : -1);
        o.f64(p.cur_grav_val[f]);
        o.f64(p.cur_misc_val[f]);
    }
    for (double v : {p.cur_visc, p.cur_stick, p.cur_dt, p.cur_prec})
        o.f64(v);
    o.byte(p.adaptive_step);
    o.byte(p.grid_snap);
    o.f64(p.cur_gsnap);
    for (char c : {p.w_top, p.w_left, p.w_right, p.w_bottom})
        o.byte(c);
    o.raw(p.title, TITLE_SIZE);
}

void get_params(reader &in, sim_state &p)
{
    for (double *v : {&p.cur_mass, &p.cur_rest, &p.cur_ks, &p.cur_kd})
        *v = in.f64();
    p.fix_mass = in.byte();
    p.show_spring = in.byte();
    p.center_id = in.i32();
    for (int f = 0; f < BF_NUM; f++) {
        int on = in.i32();
        if (on != -1 && on != 4 + f)
            bad("a force's switch is neither on nor off");
        p.force_on[f] = on != -1 ? 1 : 0;
        p.cur_grav_val[f] = in.f64();
        p.cur_misc_val[f] = in.f64();
    }
    for (double *v : {&p.cur_visc, &p.cur_stick, &p.cur_dt, &p.cur_prec})
        *v = in.f64();
    p.adaptive_step = in.byte();
    p.grid_snap = in.byte();
    p.cur_gsnap = in.f64();
    for (char *c : {&p.w_top, &p.w_left, &p.w_right, &p.w_bottom})
        *c = in.byte();
    in.raw(p.title, TITLE_SIZE);
    // Zero from the first zero on, as the store keeps titles.
    p.title[TITLE_MAX] = '\0';
    size_t len = std::strlen(p.title);
    std::memset(p.title + len, 0, TITLE_SIZE - len);
}

// The bytes of w's state.
std::string world_state(const World &w)
{
    writer o;
    o.raw(MAGIC, sizeof MAGIC);
    o.u32(FORMAT);
    o.i32(w.draw_wid);
    o.i32(w.draw_ht);
    o.i32(w.spthick);
    o.i32(w.chosen_force);
    put_params(o, w.params);
    o.f64(w.simulated_time);
    o.f64(w.last_dt);
    o.u64(w.removed_masses);
    o.u64(w.accel_evaluations);
    o.i32(w.num_mass);
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        for (double v : {m.x, m.y, m.vx, m.vy, m.ax, m.ay, m.mass_val, m.elastic})
            o.f64(v);
        o.i32(m.radius);
        o.i32(m.status);
    }
    o.i32(w.num_spring);
    for (int s = 0; s < w.num_spring; s++) {
        const spring &sp = w.springs[s];
        for (double v : {sp.ks, sp.kd, sp.restlen})
            o.f64(v);
        o.i32(sp.m1);
        o.i32(sp.m2);
        o.i32(sp.status);
    }
    return o.bytes();
}

// A new world from the bytes of a state; ValueError when they are not one.
std::unique_ptr<PyWorld> world_from_state(const std::string &bytes)
{
    reader in(bytes);
    char magic[sizeof MAGIC];
    in.raw(magic, sizeof magic);
    if (std::memcmp(magic, MAGIC, sizeof MAGIC) != 0)
        bad("it does not start as one");
    if (in.u32() != FORMAT)
        bad("it is of another format");
    int width = in.i32(), height = in.i32();
    if (width < 1 || height < 1)
        bad("the drawing area has no size");
    std::unique_ptr<PyWorld> p(new PyWorld(width, height));
    World &w = *p->world;
    w.spthick = in.i32();
    w.chosen_force = in.i32();
    if (w.spthick < 0 || w.spthick > 1000 || w.chosen_force < 0 || w.chosen_force >= BF_NUM)
        bad("the spring thickness or the chosen force is out of range");
    get_params(in, w.params);
    w.simulated_time = in.f64();
    w.last_dt = in.f64();
    w.removed_masses = static_cast<unsigned long>(in.u64());
    w.accel_evaluations = static_cast<unsigned long>(in.u64());

    // The counts first, checked against what is left, so that a short or
    // forged state cannot make the store reserve more than it holds.
    const size_t mass_bytes = 8 * 8 + 2 * 4, spring_bytes = 3 * 8 + 3 * 4;
    const int nm = in.i32();
    if (nm < 1 || static_cast<size_t>(nm) > in.left() / mass_bytes)
        bad("its count of masses does not match its length");
    const size_t after_masses = in.left() - static_cast<size_t>(nm) * mass_bytes;
    if (after_masses < 4)
        bad("it ends early");
    if (!store_reserve(w, nm, 1))
        throw core_failure("Out of memory");
    while (w.num_mass < nm)
        create_mass(w);
    for (int i = 0; i < nm; i++) {
        mass_ref m = w.masses[i];
        for (double *v : {&m.x, &m.y, &m.vx, &m.vy, &m.ax, &m.ay, &m.mass_val, &m.elastic})
            *v = in.f64();
        m.radius = in.i32();
        m.status = in.i32();
        if ((m.status & ~KNOWN_STATUS) != 0 || m.radius < 0)
            bad("mass " + std::to_string(i) + " is not a mass's record");
    }
    const int ns = in.i32();
    if (ns < 1 || static_cast<size_t>(ns) != in.left() / spring_bytes ||
        in.left() % spring_bytes != 0)
        bad("its count of springs does not match its length");
    if (!store_reserve(w, nm, ns))
        throw core_failure("Out of memory");
    while (w.num_spring < ns)
        create_spring(w);
    for (int s = 0; s < ns; s++) {
        spring &sp = w.springs[s];
        for (double *v : {&sp.ks, &sp.kd, &sp.restlen})
            *v = in.f64();
        sp.m1 = in.i32();
        sp.m2 = in.i32();
        sp.status = in.i32();
        // A dead spring's ends may name anything (a load leaves those of a
        // spring to a missing mass as the file gave them); store_check
        // below checks the live ones.
        if ((sp.status & ~(S_ALIVE | S_SELECTED)) != 0)
            bad("spring " + std::to_string(s) + " is not a spring's record");
    }
    reconnect_masses(w);
    std::string fault = store_check(w);
    if (!fault.empty())
        bad(fault);
    return p;
}

}  // namespace

void bind_state(py::module_ &m, world_class &c)
{
    // Pickled as a call of quivermesh._restore_world (a Python function,
    // which pickle can name) on the bytes, so that unpickling makes a whole
    // new World and never fills in one.
    m.def(
        "_world_from_state",
        [](const py::bytes &state) { return world_from_state(state.cast<std::string>()); },
        py::arg("state"), "The World whose state World.__reduce__ gave (for pickle).");
    c.def(
        "__reduce__",
        [](PyWorld *p) {
            py::bytes state(world_state(use(p)));
            py::object restore = py::module_::import("quivermesh").attr("_restore_world");
            return py::make_tuple(restore, py::make_tuple(state));
        },
        "For pickle: the world's whole state as bytes, every bit of it.");
    c.def(
        "copy", [](PyWorld *p) { return world_from_state(world_state(use(p))); },
        "A new world with every bit of this one's state, as pickle keeps it: both go on alike.");
    c.def("__copy__", [](PyWorld *p) { return world_from_state(world_state(use(p))); });
    c.def(
        "__deepcopy__",
        [](PyWorld *p, const py::object &) { return world_from_state(world_state(use(p))); },
        py::arg("memo"));
}
