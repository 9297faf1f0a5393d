// The parameter words of the data file: the one table that the reader
// dispatches on and that --set checks words against.  A number is bound to
// the panel slider that shows it, so its field and its range come from the
// slider table.
#ifndef QUIVERMESH_PARAM_WORDS_H
#define QUIVERMESH_PARAM_WORDS_H

#include <cstddef>

#include "core/quivermesh.h"

enum param_kind {
    PK_NUMBER,     // "%lf\n" into the field of slider `slider`
    PK_FLAG,       // "%d\n"; the field `flag` = (value != 0)
    PK_CENTER,     // "%d\n": the file's identifier of the centre mass
    PK_FORCE,      // "%d" force index, then "%d %lf %lf\n": on, the force's two numbers
    PK_GRID_SNAP,  // "%lf %d\n": the grid spacing (slider `slider`), then the check box
    PK_WALLS,      // "%d %d %d %d\n": top, left, right, bottom, each the low byte
};

struct param_word {
    const char *word;  // four letters
    param_kind kind;
    int slider;             // the slider of the number, -1 for none
    char sim_state::*flag;  // the field of a PK_FLAG, else null
    const char *name;       // what a message calls the number when its slider has no label
};

extern const param_word param_words[];
extern const size_t param_word_count;

// The entry whose word is the first four characters of word, or null.
const param_word *find_param_word(const char *word);

// The values of one parameter line as the reader reads them: how many
// conversions stored a value, then the integers and the numbers in the order
// of the line (for PK_FORCE: on; grav, misc. For PK_GRID_SNAP: spacing; on).
struct param_values {
    int stored = 0;
    int ints[4] = {0, 0, 0, 0};
    double reals[2] = {0.0, 0.0};
};

// How many values a whole line of the kind carries (after a force's index).
int param_value_count(param_kind kind);

// Reads the values of a parameter line of word w from text[0, len) with the
// reader's conversions (the force index already read, for PK_FORCE) and
// returns how many bytes they took, the blanks after them included.
size_t scan_param_values(const param_word &w, const char *text, size_t len, param_values &v);

// Applies values read for w to st as the reader does: only the values
// stored, only finite numbers.  A force's on flag goes to force_on[force]
// (1 or 0) and the centre's identifier to *file_center, for the reader to
// apply once the load has succeeded.
void apply_param_values(const param_word &w, int force, const param_values &v, sim_state &st,
                        int force_on[BF_NUM], int *file_center);

#endif
