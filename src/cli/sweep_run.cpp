/*
 * Turns the sweep and set options into one run: its task number, step count and list of settings.
 * prepare_sweep_run picks the task, reads that row of the sweep file, checks the column names and
 * then the values, and adds the --set arguments last. expand_name is for use after that, as it
 * fills names from the task and the row. Each function returns false with a message in error, and
 * run may then be partly filled.
 */
#include "cli/sweep_run.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number from min to LLONG_MAX, nothing around it.
bool whole_number(const char *text, long long min, long long &v)
{
    // strtoll would take leading blanks and a sign, so the first character has to be a digit; this
    // also refuses empty text.
    if (*text < '0' || *text > '9')
        return false;
    char *end;
    errno = 0;
    long long r = std::strtoll(text, &end, 10);
    // v is written only on success, so a refused text leaves the caller's number alone.
    if (*end != '\0' || errno == ERANGE || r < min)
        return false;
    v = r;
    return true;
}

// An empty variable counts as not set.
const char *env(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool already_set(const std::vector<param_setting> &settings, const std::string &word)
{
    for (const param_setting &s : settings)
        if (s.word == word)
            return true;
    return false;
}

}  // namespace

bool choose_task(const char *given, long long &task, std::string &error)
{
    if (given) {
        if (whole_number(given, 0, task))
            return true;
        error = std::string("--task needs a non-negative integer, not '") + given + "'";
        return false;
    }
    struct source {
        const char *variable;
        long long first;  // the value of task 0
    };
    // The first variable that is set decides. A bad value there is an error and does not fall
    // through to the next, which could quietly give a different task.
    for (source s : {source{"SLURM_ARRAY_TASK_ID", 0}, source{"PARALLEL_SEQ", 1},
                     source{"QUIVERMESH_TASK", 0}}) {
        const char *v = env(s.variable);
        if (v == nullptr)
            continue;
        if (whole_number(v, s.first, task)) {
            // Moves the count to start at 0: PARALLEL_SEQ=1 gives task 0, the first row after the
            // header.
            task -= s.first;
            return true;
        }
        error = std::string("$") + s.variable + " is '" + v + "', not a whole number from " +
                std::to_string(s.first) + ", so it gives no task for --sweep";
        return false;
    }
    error =
        "--sweep needs --task N, or one of $SLURM_ARRAY_TASK_ID, $PARALLEL_SEQ and "
        "$QUIVERMESH_TASK";
    return false;
}

bool prepare_sweep_run(const sweep_request &req, sweep_run &run, std::string &error)
{
    if (req.task && !req.sweep) {
        error = "--task needs --sweep FILE";
        return false;
    }
    if (req.sweep) {
        run.sweep = req.sweep;
        if (!choose_task(req.task, run.task, error))
            return false;
        run.has_task = true;
        if (!read_sweep_row(req.sweep, run.task, run.row, error))
            return false;
        for (const std::string &column : run.row.columns) {
            param_setting s;
            if (column != "steps" && !check_param_word(column, s, error)) {
                error = std::string(req.sweep) + ":1: " + error + "; or steps";
                return false;
            }
        }
        const std::string where =
            std::string(req.sweep) + ":" + std::to_string(run.row.line) + ": ";
        for (size_t i = 0; i < run.row.columns.size(); i++) {
            const std::string &column = run.row.columns[i];
            // The reader has made sure that the row has as many values as the header has columns.
            const std::string &value = run.row.values[i];
            if (column == "steps") {
                // Neither source of the step count overrides the other; giving both is refused.
                if (req.steps_given) {
                    error = "--steps and the column steps of " + std::string(req.sweep) +
                            " both give the steps";
                    return false;
                }
                if (!whole_number(value.c_str(), 0, run.steps)) {
                    error = where + "steps=" + value + ": steps takes a non-negative integer";
                    return false;
                }
                run.has_steps = true;
                // steps is not a parameter, so it goes into run.steps and never into the settings.
                continue;
            }
            param_setting s;
            if (!parse_param_value(column, value, s, error)) {
                error = where + error;
                return false;
            }
            run.settings.push_back(s);
        }
    }
    for (const std::string &arg : req.sets) {
        param_setting s;
        if (!parse_param_setting(arg, s, error)) {
            error = "--set " + error;
            return false;
        }
        // Compares the word from the parsed setting, not the raw argument, and covers both the
        // columns and the earlier --set arguments.
        if (already_set(run.settings, s.word)) {
            error = "--set " + arg + ": " + s.word + " is set twice" +
                    (req.sweep ? ", here or as a column of " + std::string(req.sweep) : "");
            return false;
        }
        run.settings.push_back(s);
    }
    return true;
}

// Replaces {task} and {column} in the name: with task 3 and kspr 150, "out_{task}_{kspr}" becomes
// "out_3_150". The new pointer leads into a string held by run, so that string must outlast the
// use of *name.
bool expand_name(sweep_run &run, const char *option, const char **name, std::string &error)
{
    // Without a sweep the name stays as given, braces included.
    if (run.sweep == nullptr || *name == nullptr)
        return true;
    const std::string given = *name;
    std::string out;
    size_t i = 0;
    while (i < given.size()) {
        size_t open = given.find('{', i);
        size_t close = open == std::string::npos ? open : given.find('}', open + 1);
        // Holds both when no brace opens and when one is never closed; the rest is then copied as
        // it stands.
        if (close == std::string::npos) {
            out.append(given, i, std::string::npos);
            break;
        }
        out.append(given, i, open - i);
        const std::string key = given.substr(open + 1, close - open - 1);
        if (key == "task") {
            out += std::to_string(run.task);
        } else {
            // The row's text is used as written in the file, so {steps} works too when there is
            // such a column.
            size_t c = 0;
            while (c < run.row.columns.size() && run.row.columns[c] != key)
                c++;
            if (c == run.row.columns.size()) {
                error = std::string(option) + " '" + given + "': {" + key +
                        "} is neither {task} nor a column of " + run.sweep + ":1";
                return false;
            }
            out += run.row.values[c];
        }
        // Goes on after the closing brace in the given name, so braces inside an inserted value
        // are not expanded again.
        i = close + 1;
    }
    run.names.push_back(out);
    *name = run.names.back().c_str();
    return true;
}
