// The reader of the data file: load (replacing the structure and the
// parameters) and insert (adding the structure only).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "file.h"
#include "file_locale.h"
#include "frontend.h"
#include "obj.h"
#include "quivermesh.h"
#include "select.h"

namespace {

const int WORD_LEN = 4;

// Reads the next command word: four characters, or fewer when a newline
// (kept in the word) or the end of the file comes first.  Returns the count.
int read_word(FILE *f, char word[WORD_LEN + 1])
{
    int n = 0;
    while (n < WORD_LEN) {
        int c = std::getc(f);
        if (c == EOF)
            break;
        word[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    word[n] = '\0';
    return n;
}

// A word that is empty or only blanks carries no command and is passed over.
bool blank_word(const char *word)
{
    return word[std::strspn(word, " \t\r\n")] == '\0';
}

bool is_word(const char *word, const char *name)
{
    return std::strncmp(word, name, WORD_LEN) == 0;
}

// Parameters take only finite values: a "nan" or an overflow would destroy
// the whole structure at the first step.
void store_finite(double *field, double value)
{
    if (std::isfinite(value))
        *field = value;
}

void read_double_param(FILE *f, double *field)
{
    double v;
    if (std::fscanf(f, "%lf\n", &v) == 1)
        store_finite(field, v);
}

void read_flag_param(FILE *f, char *field)
{
    int v;
    if (std::fscanf(f, "%d\n", &v) == 1)
        *field = v != 0;
}

// A wall flag keeps the low byte of the integer read.
char low_byte(int v)
{
    return static_cast<char>(static_cast<unsigned char>(static_cast<unsigned>(v) & 0xffu));
}

// Reads one parameter line whose word has been read; false if the word is
// not a parameter word.
bool read_param(FILE *f, const char *word, int *file_center)
{
    if (is_word(word, "cmas")) {
        read_double_param(f, &mst.cur_mass);
    } else if (is_word(word, "elas")) {
        read_double_param(f, &mst.cur_rest);
    } else if (is_word(word, "kspr")) {
        read_double_param(f, &mst.cur_ks);
    } else if (is_word(word, "kdmp")) {
        read_double_param(f, &mst.cur_kd);
    } else if (is_word(word, "fixm")) {
        read_flag_param(f, &mst.fix_mass);
    } else if (is_word(word, "shws")) {
        read_flag_param(f, &mst.show_spring);
    } else if (is_word(word, "cent")) {
        int v;
        if (std::fscanf(f, "%d\n", &v) == 1)
            *file_center = v;
    } else if (is_word(word, "frce")) {
        int i;
        // After an index out of range the rest of the line is left to be
        // read as the next command word.
        if (std::fscanf(f, "%d", &i) == 1 && i >= 0 && i < BF_NUM) {
            int on;
            double grav, misc;
            int n = std::fscanf(f, "%d %lf %lf\n", &on, &grav, &misc);
            if (n >= 1)
                activate_mbutton(&mst.bf_mode[i], on != 0);
            if (n >= 2)
                store_finite(&mst.cur_grav_val[i], grav);
            if (n >= 3)
                store_finite(&mst.cur_misc_val[i], misc);
        }
    } else if (is_word(word, "visc")) {
        read_double_param(f, &mst.cur_visc);
    } else if (is_word(word, "stck")) {
        read_double_param(f, &mst.cur_stick);
    } else if (is_word(word, "step")) {
        read_double_param(f, &mst.cur_dt);
    } else if (is_word(word, "prec")) {
        read_double_param(f, &mst.cur_prec);
    } else if (is_word(word, "adpt")) {
        read_flag_param(f, &mst.adaptive_step);
    } else if (is_word(word, "gsnp")) {
        double snap;
        int on;
        int n = std::fscanf(f, "%lf %d\n", &snap, &on);
        if (n >= 1)
            store_finite(&mst.cur_gsnap, snap);
        if (n >= 2)
            mst.grid_snap = on != 0;
    } else if (is_word(word, "wall")) {
        int w[4];
        int n = std::fscanf(f, "%d %d %d %d\n", &w[0], &w[1], &w[2], &w[3]);
        char *flags[4] = {&mst.w_top, &mst.w_left, &mst.w_right, &mst.w_bottom};
        for (int k = 0; k < n && k < 4; k++)
            *flags[k] = low_byte(w[k]);
    } else {
        return false;
    }
    return true;
}

// The identifiers of the file's mass lines, each with the index of the mass
// made for it; the first line with an identifier wins.
typedef std::unordered_map<int, int> id_table;

void read_mass(FILE *f, id_table &ids, bool select)
{
    int m = create_mass();
    mass &ms = masses[m];
    int id;
    int n = std::fscanf(f, "%d %lf %lf %lf %lf %lf %lf\n", &id, &ms.x, &ms.y, &ms.vx, &ms.vy,
                        &ms.mass_val, &ms.elastic);
    if (n >= 1)
        ids.emplace(id, m);
    if (ms.mass_val < 0.0) {
        ms.mass_val = -ms.mass_val;
        ms.status |= S_FIXED;
    }
    ms.radius = mass_radius(ms.mass_val);
    if (select)
        select_object(m, 1, 0);
}

void read_spring(FILE *f, bool select)
{
    int s = create_spring();
    spring &sp = springs[s];
    int ignored;
    std::fscanf(f, "%d %d %d %lf %lf %lf\n", &ignored, &sp.m1, &sp.m2, &sp.ks, &sp.kd, &sp.restlen);
    if (select)
        select_object(s, 0, 0);
}

bool lookup(const id_table &ids, int id, int *index)
{
    auto it = ids.find(id);
    if (it == ids.end())
        return false;
    *index = it->second;
    return true;
}

} // namespace

void skip_to_eol(FILE *f)
{
    int c;
    do
        c = std::getc(f);
    while (c != EOF && c != '\n');
}

file_status load_file(const char *path, bool insert)
{
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return FS_OPEN_FAILED;

    char word[WORD_LEN + 1];
    if (read_word(f, word) == 0 || std::strncmp(word, file_version, WORD_LEN) != 0) {
        std::fclose(f);
        return FS_NOT_DATA_FILE;
    }
    skip_to_eol(f);

    c_locale_scope c_locale;
    bool select = false;
    if (insert) {
        select = !anything_selected();
    } else {
        delete_all();
        init_objects();
    }

    int first_spring = num_spring;
    int file_center = -1;
    id_table ids;

    int n;
    while ((n = read_word(f, word)) > 0) {
        if (blank_word(word))
            continue;
        if (is_word(word, "mass")) {
            read_mass(f, ids, select);
        } else if (is_word(word, "spng")) {
            read_spring(f, select);
        } else if (insert) {
            // Parameter lines pass by in pieces, with no effect.
        } else if (!read_param(f, word, &file_center)) {
            std::fprintf(stderr, "Unknown command: %4.4s\n", word);
            // A short word may have taken its newline already; the next
            // line is not part of it.
            if (word[n - 1] != '\n')
                skip_to_eol(f);
        }
    }

    for (int s = first_spring; s < num_spring; s++) {
        spring &sp = springs[s];
        int m1, m2;
        if (lookup(ids, sp.m1, &m1) && lookup(ids, sp.m2, &m2)) {
            sp.m1 = m1;
            sp.m2 = m2;
        } else {
            delete_spring(s);
            std::fprintf(stderr, "Spring %d not connected to existing mass\n", s);
        }
    }

    if (!insert) {
        int c;
        mst.center_id = file_center >= 0 && lookup(ids, file_center, &c) ? c : -1;
    }

    reconnect_masses();
    review_system(true);
    redisplay_widgets();
    std::fclose(f);
    return FS_OK;
}
