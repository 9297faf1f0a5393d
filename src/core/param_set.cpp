/*
 * Turns a word and its value text into a checked param_setting, and applies such settings to a
 * simulation state. Parsing runs in stages: the word is looked up, the value is split and its
 * integer fields vetted, scan_param_values converts it, and check_ranges compares the results with
 * the slider limits. The first stage to fail supplies the message, and the caller's setting is
 * filled in only at the end. Settings for a load travel through a pointer in World, which
 * load_overrides_scope sets and restores and apply_load_overrides reads.
 */
#include "core/param_set.h"

#include <cmath>
#include <cstring>

#include "core/file_format.h"
#include "core/params.h"
#include "core/world.h"

namespace {

// Line breaks are not blanks here, so they stay inside a field; parse_param_value looks for them
// separately.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Runs of blanks, and blanks at either end, yield no empty fields: " 1  10 " gives "1" and "10",
// and an all-blank value gives none.
std::vector<std::string> split_blanks(const std::string &value)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_blank(value[i]))
            i++;
        size_t start = i;
        while (i < value.size() && !is_blank(value[i]))
            i++;
        if (i > start)
            fields.emplace_back(value, start, i - start);
    }
    return fields;
}

// A plain integer that "%d" takes whole, without an overflow: an optional
// sign and one to nine digits.
bool plain_int(const std::string &t)
{
    size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    size_t digits = t.size() - i;
    // Nine digits reach at most 999999999, which fits a 32-bit int; a lone sign leaves zero digits
    // and is refused, as is "1.0" for its point.
    if (digits < 1 || digits > 9)
        return false;
    for (; i < t.size(); i++)
        if (!is_digit(t[i]))
            return false;
    return true;
}

// Whether field k of a line of the kind is an integer ("%d").
bool int_field(param_kind kind, int k)
{
    switch (kind) {
    case PK_NUMBER: return false;
    case PK_FLAG:
    case PK_CENTER:
    case PK_WALLS: return true;
    // The force index belongs to the word, so field 0 is the on flag and the two after it are real
    // numbers.
    case PK_FORCE: return k == 0;
    case PK_GRID_SNAP: return k == 1;
    }
    return false;
}

std::string word_list()
{
    std::string list;
    for (size_t i = 0; i < param_word_count; i++) {
        // The separator goes before each word: none before the first, " and " before the last, a
        // comma elsewhere, so the list ends "gsnp and wall".
        list += i == 0 ? "" : i + 1 == param_word_count ? " and " : ", ";
        list += param_words[i].word;
        if (param_words[i].kind == PK_FORCE)
            list += " 0 to frce 3";
    }
    return list;
}

// What a line of the word takes, for the message on a malformed value.
std::string what_it_takes(const param_setting &s)
{
    const param_word &w = *s.param;
    switch (w.kind) {
    case PK_NUMBER: return s.word + " takes one number";
    case PK_FLAG: return s.word + " takes 0 or 1";
    case PK_CENTER:
        return s.word + " takes the identifier of a mass line of the file, or -1 for none";
    case PK_FORCE:
        return s.word + " takes three values: 0 or 1 (off or on), then the " + grav_nam[s.force] +
               " and the " + misc_nam[s.force];
    case PK_GRID_SNAP:
        return s.word + " takes two values: the grid spacing, then 0 or 1 (Grid Snap)";
    case PK_WALLS: return s.word + " takes four values of 0 or 1: top, left, right and bottom";
    }
    return s.word;
}

// Writes a limit with up to 12 significant digits, so that 10000000 appears in full and not with
// an exponent.
std::string number_text(double v)
{
    char buf[FORMAT_ROOM + 1];
    // The ranges are short decimals; adding zero writes a negative zero as 0.
    char *end = format_general(buf, v + 0.0, 12);
    return std::string(buf, end);
}

// An error unless min <= v <= max.
bool in_range(double v, double min, double max, const char *name, std::string &error)
{
    // Written as a positive test so that a NaN, which fails both comparisons, is refused; an
    // infinity fails one of them.
    if (v >= min && v <= max)
        return true;
    error = std::string(name) + " must be between " + number_text(min) + " and " + number_text(max);
    return false;
}

bool is_flag(int v) { return v == 0 || v == 1; }

// The ranges of the values read: the sliders' for the numbers, 0 or 1 for
// every flag.
bool check_ranges(const param_setting &s, std::string &error)
{
    // A break from this switch leads to the general message of what_it_takes, while a number out
    // of its range returns with the more exact message of in_range.
    const param_word &w = *s.param;
    const param_values &v = s.values;
    switch (w.kind) {
    case PK_NUMBER:
    case PK_GRID_SNAP: {
        // The grid spacing slider has an empty label in the table, so its message falls back on
        // the name in the word's own entry.
        const char *label = slider_limits[w.slider].label;
        if (!in_range(v.reals[0], slider_min(w.slider, 0), slider_max(w.slider, 0),
                      *label ? label : w.name, error))
            return false;
        if (w.kind == PK_GRID_SNAP && !is_flag(v.ints[0]))
            break;
        return true;
    }
    case PK_FLAG:
        if (!is_flag(v.ints[0]))
            break;
        return true;
    case PK_CENTER:
        // Only the lower bound is tested here: -1 means no centre, and whether a mass has the
        // identifier is not known at this point.
        if (v.ints[0] < -1)
            break;
        return true;
    case PK_FORCE:
        if (!is_flag(v.ints[0]))
            break;
        // Both ranges depend on the force: for force 0 the second number is a direction from -360
        // to 360, for force 1 a damping from 0 to 10000000. The && stops at the first number out
        // of range, so error names that one.
        return in_range(v.reals[0], slider_min(SL_FORCE1, s.force), slider_max(SL_FORCE1, s.force),
                        grav_nam[s.force], error) &&
               in_range(v.reals[1], slider_min(SL_FORCE2, s.force), slider_max(SL_FORCE2, s.force),
                        misc_nam[s.force], error);
    case PK_WALLS:
        // A break in this loop would leave just the loop and reach the return of true, so a bad
        // flag returns directly.
        for (int k = 0; k < 4; k++)
            if (!is_flag(v.ints[k]))
                return error = what_it_takes(s), false;
        return true;
    }
    error = what_it_takes(s);
    return false;
}

}  // namespace

// Fills in param, word and force but not value or values. A bad force index is found after out has
// been written, so out means something only when the result is true.
bool check_param_word(const std::string &word, param_setting &out, std::string &error)
{
    const param_word *w = word.size() >= 4 ? find_param_word(word.c_str()) : nullptr;
    // find_param_word compares four characters, so "kspring" would find kspr; the length test
    // refuses it. Force words are longer and get their own test below.
    if (w == nullptr || (w->kind != PK_FORCE && word.size() != 4)) {
        error = "'" + word + "' is not a parameter word; they are " + word_list();
        return false;
    }
    out.param = w;
    out.word = word;
    out.force = 0;
    if (w->kind == PK_FORCE) {
        if (word.size() == 4) {
            error = "frce needs a force index, 0 to 3, after a blank: 'frce 0=1 10 30'";
            return false;
        }
        // Exactly six characters are accepted: "frce 2" passes and gives index 2, while "frce  2",
        // "frce 02" and "frce 4" do not.
        if (word.size() != 6 || word[4] != ' ' || word[5] < '0' || word[5] >= '0' + BF_NUM) {
            error = "'" + word + "' is not a parameter word; a force is frce 0 to frce 3";
            return false;
        }
        out.force = word[5] - '0';
    }
    return true;
}

// Works on a local setting and copies it to out as the last step, so a refused value leaves the
// caller's setting as it was. For "frce 0" with "1 10 30", the three fields become ints[0] = 1 and
// reals 10 and 30, which are then held against the ranges of force 0.
bool parse_param_value(const std::string &word, const std::string &value, param_setting &out,
                       std::string &error)
{
    const std::string prefix = word + "=" + value + ": ";
    param_setting s;
    if (!check_param_word(word, s, error)) {
        error = prefix + error;
        return false;
    }
    s.value = value;

    // The fields: as many as the line has, the integers plain ones.  The
    // reader's own conversions then read them; a number the stream
    // functions stop inside leaves text behind and is refused.
    std::vector<std::string> fields = split_blanks(value);
    // A line break inside a field would count as white space to the conversions and could split
    // one field into two, so it is refused before they run.
    bool well_formed = fields.size() == static_cast<size_t>(param_value_count(s.param->kind)) &&
                       value.find_first_of("\n\r\v\f") == std::string::npos;
    for (size_t k = 0; well_formed && k < fields.size(); k++)
        if (int_field(s.param->kind, static_cast<int>(k)) && !plain_int(fields[k]))
            well_formed = false;
    if (well_formed) {
        // Every byte must be used and every value stored; text left after a number, as in "150x",
        // makes used fall short of the size.
        size_t used = scan_param_values(*s.param, value.data(), value.size(), s.values);
        well_formed = used == value.size() && s.values.stored == param_value_count(s.param->kind);
    }
    if (!well_formed) {
        error = prefix + what_it_takes(s);
        return false;
    }
    if (!check_ranges(s, error)) {
        error = prefix + error;
        return false;
    }
    out = s;
    return true;
}

bool parse_param_setting(const std::string &arg, param_setting &out, std::string &error)
{
    // Everything after the first '=' is value, so a second '=' ends up in the value; an empty
    // value is refused later for having no fields.
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
        error = arg + ": needs the form WORD=VALUE, as kspr=150";
        return false;
    }
    return parse_param_value(arg.substr(0, eq), arg.substr(eq + 1), out, error);
}

void apply_param_setting(const param_setting &s, sim_state &st, int force_on[BF_NUM],
                         int *file_center)
{
    apply_param_values(*s.param, s.force, s.values, st, force_on, file_center);
}

// Keeps a pointer to the settings, not a copy, so the vector and the World must both outlive the
// scope. The pointer found on entry is saved, which lets scopes nest as long as they end in
// reverse order.
load_overrides_scope::load_overrides_scope(World &w, const std::vector<param_setting> &settings)
    : w_(w), previous_(w.load_overrides)
{
    w.load_overrides = &settings;
}

load_overrides_scope::~load_overrides_scope() { w_.load_overrides = previous_; }

// Settings are applied in the order of the vector, so the later of two for the same word wins. A
// null pointer means that no scope is active.
void apply_load_overrides(const World &w, sim_state &st, int force_on[BF_NUM], int *file_center)
{
    if (w.load_overrides == nullptr)
        return;
    for (const param_setting &s : *w.load_overrides)
        apply_param_setting(s, st, force_on, file_center);
}
