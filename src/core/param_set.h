// Setting one parameter by its data-file word, as a line of the file would
// set it, but strictly: a word that is not a parameter, a value that is not
// what the line takes, or a number outside its slider's range is refused with
// a message, instead of being passed over or clamped.
#ifndef QUIVERMESH_PARAM_SET_H
#define QUIVERMESH_PARAM_SET_H

#include <string>
#include <vector>

#include "core/param_words.h"

struct World;  // core/world.h

// One parameter to set: the word as given ("kspr", "frce 0"), the value as
// given ("150", "1 10 30") and what the reader makes of it.
struct param_setting {
    std::string word;
    std::string value;
    const param_word *param = nullptr;
    int force = 0;  // the force index of a "frce N" word
    param_values values;
};

// Checks that word names a parameter: a parameter word of the data file
// ("kspr"), or "frce" with a force index, a blank and a digit 0 to 3
// ("frce 0").  False, with the reason in error, otherwise.
bool check_param_word(const std::string &word, param_setting &out, std::string &error);

// Reads "WORD=VALUE" (the word ends at the first '='): true with out filled
// in; false with error set to "WORD=VALUE: why", for example
//   kspr=-1: Kspring must be between 0.01 and 10000000
// The value is what the file's line carries after the word, all of its
// fields, separated by blanks.
bool parse_param_setting(const std::string &arg, param_setting &out, std::string &error);

// The same with the word and the value apart (a column of a sweep file and
// its cell); the message starts with "WORD=VALUE: " all the same.
bool parse_param_value(const std::string &word, const std::string &value, param_setting &out,
                       std::string &error);

// Applies a setting to st as the reader applies its line (see
// apply_param_values).
void apply_param_setting(const param_setting &s, sim_state &st, int force_on[BF_NUM],
                         int *file_center);

// While one lives, every load (not an insert) applies these settings after
// the file's own lines, as if the file ended with them.
class load_overrides_scope {
public:
    load_overrides_scope(World &w, const std::vector<param_setting> &settings);
    ~load_overrides_scope();
    load_overrides_scope(const load_overrides_scope &) = delete;
    load_overrides_scope &operator=(const load_overrides_scope &) = delete;

private:
    World &w_;
    const std::vector<param_setting> *previous_;
};

// What the reader calls after the last line of a load.
void apply_load_overrides(const World &w, sim_state &st, int force_on[BF_NUM], int *file_center);

#endif
