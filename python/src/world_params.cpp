// world.params: the parameters by the data file's words, read as Python
// values and set as quivermesh-sim --set sets them, strictly (a value
// outside its slider's range is refused with ValueError, never clamped).
#include <string>
#include <vector>

#include "core/energy.h"
#include "core/file_format.h"
#include "core/param_set.h"
#include "core/params.h"
#include "py_world.h"

namespace py = pybind11;

namespace {

struct param_view {
    py::object owner;  // the World, kept alive by the view
    PyWorld *p;
};

// Every key, as --set takes the words: "kspr", "frce 0" ... "frce 3".
std::vector<std::string> param_keys()
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < param_word_count; i++) {
        const param_word &w = param_words[i];
        if (w.kind == PK_FORCE)
            for (int f = 0; f < BF_NUM; f++)
                keys.push_back(std::string(w.word) + " " + std::to_string(f));
        else
            keys.push_back(w.word);
    }
    return keys;
}

py::list key_list()
{
    py::list keys;
    for (const std::string &k : param_keys())
        keys.append(py::str(k));
    return keys;
}

// The word a key names: "kspr", "frce 0" or ("frce", 0).  KeyError with
// --set's reason otherwise.
param_setting key_setting(const py::object &key)
{
    std::string word;
    if (py::isinstance<py::str>(key)) {
        word = key.cast<std::string>();
    } else if (py::isinstance<py::tuple>(key) && py::len(key) == 2 &&
               py::isinstance<py::str>(key[py::int_(0)]) &&
               py::isinstance<py::int_>(key[py::int_(1)])) {
        word = key[py::int_(0)].cast<std::string>() + " " +
               py::str(key[py::int_(1)]).cast<std::string>();
    } else {
        throw py::key_error("a parameter is named by its word, as 'kspr', or by ('frce', N)");
    }
    param_setting s;
    std::string error;
    if (!check_param_word(word, s, error))
        throw py::key_error(error);
    return s;
}

// The row of positions() of table index i, or -1.
int row_of_mass(const World &w, int i)
{
    if (i < 0 || i >= w.num_mass || !(w.masses[i].status & S_ALIVE))
        return -1;
    int row = 0;
    for (int k = 0; k < i; k++)
        if (w.masses[k].status & S_ALIVE)
            row++;
    return row;
}

// The table index of row r of positions(), or -1.
int mass_of_row(const World &w, long long r)
{
    long long row = 0;
    for (int i = 0; i < w.num_mass; i++)
        if (w.masses[i].status & S_ALIVE) {
            if (row == r)
                return i;
            row++;
        }
    return -1;
}

py::object get_param(param_view &v, const py::object &key)
{
    const param_setting s = key_setting(key);
    World &w = use(v.p);
    sim_state &st = w.params;
    switch (s.param->kind) {
    case PK_NUMBER: return py::float_(*slider_var(st, s.param->slider, 0));
    case PK_FLAG: return py::bool_(st.*(s.param->flag) != 0);
    case PK_CENTER: return py::int_(row_of_mass(w, st.center_id));
    case PK_FORCE:
        return py::make_tuple(st.force_on[s.force] != 0, st.cur_grav_val[s.force],
                              st.cur_misc_val[s.force]);
    case PK_GRID_SNAP: return py::make_tuple(st.cur_gsnap, st.grid_snap != 0);
    case PK_WALLS:
        return py::make_tuple(st.w_top != 0, st.w_left != 0, st.w_right != 0, st.w_bottom != 0);
    }
    return py::none();
}

// A number as the data file would carry it, read back to the same double.
std::string number_field(const std::string &word, const py::handle &v)
{
    if (!PyNumber_Check(v.ptr()) || py::isinstance<py::str>(v))
        throw py::type_error(word + " takes numbers, not " +
                             py::str(py::type::of(v).attr("__name__")).cast<std::string>());
    double d = py::float_(py::reinterpret_borrow<py::object>(v));
    char buf[FORMAT_ROOM + 1];
    return std::string(buf, format_shortest(buf, d));
}

// A flag as the file carries it: True, False or an integer (which the check
// then wants to be 0 or 1).
std::string flag_field(const std::string &word, const py::handle &v)
{
    if (py::isinstance<py::bool_>(v))
        return v.cast<bool>() ? "1" : "0";
    if (py::isinstance<py::int_>(v) || (PyIndex_Check(v.ptr()) && !PyFloat_Check(v.ptr())))
        return py::str(py::int_(py::reinterpret_borrow<py::object>(v))).cast<std::string>();
    throw py::type_error(word + " takes True or False");
}

// The fields of a value of several: a sequence of that many.
py::sequence fields(const std::string &word, const py::object &value, size_t n)
{
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) ||
        py::len(value) != n)
        throw py::type_error(word + " takes a sequence of " + std::to_string(n) + " values");
    return value.cast<py::sequence>();
}

// The value's text as the data file's line carries it after the word.
std::string value_text(const param_setting &s, const py::object &value)
{
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    const std::string &word = s.word;
    switch (s.param->kind) {
    case PK_NUMBER: return number_field(word, value);
    case PK_FLAG: return flag_field(word, value);
    case PK_CENTER: return flag_field(word, value);
    case PK_FORCE: {
        py::sequence f = fields(word, value, 3);
        return flag_field(word, f[0]) + " " + number_field(word, f[1]) + " " +
               number_field(word, f[2]);
    }
    case PK_GRID_SNAP: {
        py::sequence f = fields(word, value, 2);
        return number_field(word, f[0]) + " " + flag_field(word, f[1]);
    }
    case PK_WALLS: {
        py::sequence f = fields(word, value, 4);
        std::string text;
        for (size_t k = 0; k < 4; k++)
            text += (k ? " " : "") + flag_field(word, f[k]);
        return text;
    }
    }
    return {};
}

void set_param(param_view &v, const py::object &key, const py::object &value)
{
    const param_setting named = key_setting(key);
    World &w = use(v.p);
    const std::string text = value_text(named, value);
    param_setting s;
    std::string error;
    if (!parse_param_value(named.word, text, s, error))
        throw py::value_error(error);
    int force_on[BF_NUM] = {-1, -1, -1, -1};
    int center = -2;
    sim_state st = w.params;
    apply_param_setting(s, st, force_on, &center);
    if (s.param->kind == PK_CENTER) {
        // The centre is named by its row of positions(), as springs() names
        // the ends, where a file names it by its mass line's identifier.
        int index = center == -1 ? -1 : mass_of_row(w, center);
        if (center != -1 && index < 0)
            throw py::value_error(named.word + "=" + text +
                                  ": the centre is a row of positions(), 0 to " +
                                  std::to_string(count_live_masses(w) - 1) + ", or -1 for none");
        st.center_id = index;
    }
    // A force's switch as the reader sets it from the file's word.
    for (int f = 0; f < BF_NUM; f++)
        if (force_on[f] >= 0)
            st.force_on[f] = force_on[f] != 0 ? 1 : 0;
    w.params = st;
}

}  // namespace

void bind_params(py::module_ &m, world_class &c)
{
    py::class_<param_view> view(m, "Params", R"doc(
The parameters of a World by the data file's words, as quivermesh-sim --set
names them: cmas, elas, kspr, kdmp, fixm, shws, cent, frce 0 to frce 3, visc,
stck, step, prec, adpt, gsnp and wall.

    world.params["kspr"]                        # 150.0
    world.params["kspr"] = 200
    world.params["frce", 0] = (True, 10.0, 0.0)  # gravity on, 10, straight down
    world.params["wall"] = (True, True, True, False)

Numbers are floats, switches bools; a force is (on, first value, second
value), gsnp (spacing, on), wall (top, left, right, bottom), and cent the row
of positions() of the centre mass, or -1.  A str is taken as the file's line
carries the value ("1 10 0").  A value outside its range raises ValueError
naming the word and the range; a word that is not a parameter, KeyError.
)doc");
    view.def("__getitem__", &get_param, py::arg("word"));
    view.def("__setitem__", &set_param, py::arg("word"), py::arg("value"));
    view.def(
        "__contains__",
        [](param_view &, const py::object &key) {
            try {
                key_setting(key);
                return true;
            } catch (const py::key_error &) {
                return false;
            }
        },
        py::arg("word"));
    view.def("__len__", [](param_view &) { return param_keys().size(); });
    view.def(
        "__iter__", [](param_view &) { return py::iter(key_list()); },
        "The words, as keys() gives them.");
    view.def(
        "keys", [](param_view &) { return key_list(); },
        "The words: 'cmas', ..., 'frce 0' to 'frce 3', ..., 'wall'.");
    view.def(
        "to_dict",
        [](param_view &v) {
            py::dict d;
            for (const std::string &k : param_keys())
                d[py::str(k)] = get_param(v, py::str(k));
            return d;
        },
        "Every parameter, as a dict from word to value.");
    view.def("__repr__", [](param_view &v) {
        py::dict d;
        for (const std::string &k : param_keys())
            d[py::str(k)] = get_param(v, py::str(k));
        return "Params(" + py::repr(d).cast<std::string>() + ")";
    });
    c.def_property_readonly(
        "params",
        [](py::object self) {
            return param_view{self, self.cast<PyWorld *>()};
        },
        "The parameters by the data file's words (a mapping; see Params).");
}
