/*
 * Holds the table that ties each four-letter word to a kind of line and to the field it sets, and
 * stores values already read into a sim_state. A lookup gives an entry, whose kind then decides
 * how many values belong to it and where apply_param_values puts them. Numbers reach their fields
 * through slider_var. Nothing is clamped or range-checked here.
 */
#include "core/param_words.h"

#include <cmath>
#include <cstring>

#include "core/params.h"

// Entries of kind PK_NUMBER and PK_GRID_SNAP need a real slider index, since slider_var returns
// null for -1 and the result is written through; PK_FLAG entries need a flag member.
const param_word param_words[] = {
    {"cmas", PK_NUMBER, SL_MASS, nullptr, nullptr},
    {"elas", PK_NUMBER, SL_ELAST, nullptr, nullptr},
    {"kspr", PK_NUMBER, SL_KSPRING, nullptr, nullptr},
    {"kdmp", PK_NUMBER, SL_KDAMP, nullptr, nullptr},
    {"fixm", PK_FLAG, -1, &sim_state::fix_mass, nullptr},
    {"shws", PK_FLAG, -1, &sim_state::show_spring, nullptr},
    {"cent", PK_CENTER, -1, nullptr, nullptr},
    {"frce", PK_FORCE, -1, nullptr, nullptr},
    {"visc", PK_NUMBER, SL_VISC, nullptr, nullptr},
    {"stck", PK_NUMBER, SL_STICK, nullptr, nullptr},
    {"step", PK_NUMBER, SL_DT, nullptr, nullptr},
    {"prec", PK_NUMBER, SL_PREC, nullptr, nullptr},
    {"adpt", PK_FLAG, -1, &sim_state::adaptive_step, nullptr},
    {"gsnp", PK_GRID_SNAP, SL_GSNAP, nullptr, "Grid spacing"},
    {"wall", PK_WALLS, -1, nullptr, nullptr},
};
const size_t param_word_count = sizeof param_words / sizeof param_words[0];

const param_word *find_param_word(const char *word)
{
    // Compares four characters and ignores what follows, so "frce 0" finds frce; a caller that
    // wants an exact word must check the length itself.
    for (const param_word &w : param_words)
        if (std::strncmp(word, w.word, 4) == 0)
            return &w;
    return nullptr;
}

int param_value_count(param_kind kind)
{
    switch (kind) {
    case PK_NUMBER:
    case PK_FLAG:
    case PK_CENTER: return 1;
    case PK_GRID_SNAP: return 2;
    case PK_FORCE: return 3;
    case PK_WALLS: return 4;
    }
    return 0;
}

namespace {

// Parameters take only finite values: a "nan" or an overflow would destroy
// the whole structure at the first step.
void store_finite(double *field, double value)
{
    if (std::isfinite(value))
        *field = value;
}

// A wall flag keeps the low byte of the integer read.
char low_byte(int v)
{
    return static_cast<char>(static_cast<unsigned char>(static_cast<unsigned>(v) & 0xffu));
}

}  // namespace

void apply_param_values(const param_word &w, int force, const param_values &v, sim_state &st,
                        int force_on[BF_NUM], int *file_center)
{
    // A short line sets what it has: a force line with two values stored switches the force and
    // sets its first number, leaving the second as it was.
    const int n = v.stored;
    switch (w.kind) {
    case PK_NUMBER:
        // The 0 is a placeholder for the force, which slider_var ignores for these sliders.
        if (n >= 1)
            store_finite(slider_var(st, w.slider, 0), v.reals[0]);
        break;
    case PK_FLAG:
        if (n >= 1)
            st.*w.flag = v.ints[0] != 0;
        break;
    case PK_CENTER:
        if (n >= 1)
            *file_center = v.ints[0];
        break;
    case PK_FORCE:
        if (n >= 1)
            force_on[force] = v.ints[0] != 0;
        if (n >= 2)
            store_finite(&st.cur_grav_val[force], v.reals[0]);
        if (n >= 3)
            store_finite(&st.cur_misc_val[force], v.reals[1]);
        break;
    case PK_GRID_SNAP:
        if (n >= 1)
            store_finite(slider_var(st, w.slider, 0), v.reals[0]);
        if (n >= 2)
            st.grid_snap = v.ints[0] != 0;
        break;
    case PK_WALLS: {
        char *flags[4] = {&st.w_top, &st.w_left, &st.w_right, &st.w_bottom};
        // Wall flags keep a byte instead of being made 0 or 1, so 256 becomes 0 here although a
        // PK_FLAG line would take it as on; 257 becomes 1.
        for (int k = 0; k < n && k < 4; k++)
            *flags[k] = low_byte(v.ints[k]);
        break;
    }
    }
}
