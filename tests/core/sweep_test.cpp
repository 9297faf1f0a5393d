// One run of a sweep: the sweep file's row, strictly read and bounded, the
// task from the command line or a scheduler's environment, output names with
// the row's values, and the summary line as JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/summary.h"
#include "cli/sweep_file.h"
#include "cli/sweep_run.h"
#include "core/file_format.h"
#include "scratch_dir.h"

namespace {

// Fixture for the sweep tests: a scratch directory for the files they write, and an environment in
// which none of the three task variables is set. The tests compare error messages whole, path and
// line number included, so a reworded message has to be changed here too.
class SweepTest : public ::testing::Test {
protected:
    // Run under a scheduler, the test program would inherit a task number, and choose_task would
    // find a task in the cases that expect none. The task test also calls this by hand between its
    // cases.
    void SetUp() override
    {
        for (const char *v : {"SLURM_ARRAY_TASK_ID", "PARALLEL_SEQ", "QUIVERMESH_TASK"})
            unsetenv(v);
    }
    // Clears again afterwards, so that variables set by the last case do not reach later tests in
    // the same process.
    void TearDown() override { SetUp(); }

    qmtest::scratch_dir dir_{"qm-sweep-test"};
};

TEST_F(SweepTest, TheRowAskedForIsReadWithItsLineNumber)
{
    // The text starts with a UTF-8 byte order mark, mixes CRLF and LF, pads fields with spaces and
    // has no newline at its end. Outer spaces are dropped while inner ones stay, as in "frce 0"
    // and "1 10 45".
    dir_.write("s.csv",
               "\xEF\xBB\xBFkspr, kdmp ,frce 0,steps\r\n"
               "100,0.5,1 10 30,10\r\n"
               "200 , 1,1 10 45,20\n"
               "300,2,0 10 0,30");
    const std::string path = dir_.file("s.csv");
    sweep_row row;
    std::string error;
    ASSERT_TRUE(read_sweep_row(path.c_str(), 1, row, error)) << error;
    EXPECT_EQ(row.columns, (std::vector<std::string>{"kspr", "kdmp", "frce 0", "steps"}));
    EXPECT_EQ(row.values, (std::vector<std::string>{"200", "1", "1 10 45", "20"}));
    EXPECT_EQ(row.line, 3);
    // The same row object is passed again: a read has to replace the values of the one before, not
    // add to them.
    ASSERT_TRUE(read_sweep_row(path.c_str(), 2, row, error)) << error;
    EXPECT_EQ(row.values, (std::vector<std::string>{"300", "2", "0 10 0", "30"}));
    EXPECT_EQ(row.line, 4);
}

TEST_F(SweepTest, AHostileFileIsRefusedWithItsLineNumber)
{
    struct hostile_case {
        const char *text;
        long long row;
        const char *error;  // after "PATH"
    };
    const hostile_case cases[] = {
        {"", 0, ": it is empty: no header line"},
        {"kspr\n", 0, ":2: no row 0: the file has 0 rows after its header"},
        {"kspr\n1\n2\n", 2, ":4: no row 2: the file has 2 rows after its header, 0 to 1"},
        {"kspr\n1\n", 1000000000,
         ":1000000002: no row 1000000000: the file has 1 row after its header, 0 to 0"},
        {"kspr,kdmp\n1,2\n3\n", 1, ":3: row 1 has 1 field, the header 2"},
        {"kspr,kdmp\n1,2,3\n4,5\n", 1, ":2: row 0 has 3 fields, the header 2"},
        {"kspr\n1\n\n2\n", 2, ":3: an empty line"},
        {"kspr\n\"1\"\n", 0, ":2: a quote; fields are not quoted in a sweep file"},
        {"kspr,,kdmp\n1,2,3\n", 0, ":1: column 2 of the header has no name"},
        {"kspr,kdmp,kspr\n1,2,3\n", 0, ":1: the column 'kspr' is named twice"},
        {"kspr\n1\0\n", 0, ":2: a NUL byte"},
    };
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.text);
        // The NUL case holds its NUL: the text runs to the last newline.
        std::string text(c.text);
        // A string built from a char pointer ends at the first NUL, which would leave just "kspr",
        // a newline and "1". The explicit length 8 (4 + 1 + 1 + the NUL + the last newline) keeps
        // the rest. The case is found by the word in its expected message.
        if (std::strstr(c.error, "NUL"))
            text = std::string("kspr\n1\0\n", 8);
        dir_.write("h.csv", text);
        const std::string path = dir_.file("h.csv");
        sweep_row row;
        std::string error;
        EXPECT_FALSE(read_sweep_row(path.c_str(), c.row, row, error));
        EXPECT_EQ(error, path + c.error);
    }
    std::string error;
    sweep_row row;
    // A file that cannot be opened gives the system's error text after the path, with no line
    // number.
    EXPECT_FALSE(read_sweep_row(dir_.file("none.csv").c_str(), 0, row, error));
    EXPECT_EQ(error, dir_.file("none.csv") + ": No such file or directory");
}

// An endless stream: the reader stops at the row asked for, and at a line
// past its bound, without reading on.
TEST_F(SweepTest, AnEndlessFileIsReadOnlyUpToTheRowOrTheLineBound)
{
    const std::string fifo = dir_.file("endless.csv");
    struct endless_case {
        const char *writer;
        long long row;
        bool ok;
        std::string error;
    };
    const endless_case cases[] = {
        {"(echo kspr,kdmp; yes 1,2)", 5000, true, ""},
        {"(echo kspr,kdmp; yes 1 | tr -d '\\n')", 0, false,
         fifo + ":2: a line longer than 65536 bytes"},
        {"(yes k | tr -d '\\n')", 0, false, fifo + ":1: a line longer than 65536 bytes"},
        {"(echo kspr; yes 1,2)", 3, false, fifo + ":2: row 0 has 2 fields, the header 1"},
    };
    for (const endless_case &c : cases) {
        SCOPED_TRACE(c.writer);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The writer ends with SIGPIPE once the reader closes.
        std::string cmd = std::string(c.writer) + " > '" + fifo + "' 2>/dev/null &";
        // The "&" in the command matters: opening a FIFO for writing blocks until a reader opens
        // it, so a writer in the foreground would keep system() from returning before
        // read_sweep_row is reached. The status 0 therefore says nothing about how the writer
        // ends.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        sweep_row row;
        std::string error;
        EXPECT_EQ(read_sweep_row(fifo.c_str(), c.row, row, error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            EXPECT_EQ(row.values, (std::vector<std::string>{"1", "2"}));
            EXPECT_EQ(row.line, c.row + 2);
        }
        // The cases share one path, and mkfifo fails on a name that exists.
        unlink(fifo.c_str());
    }
}

TEST_F(SweepTest, TheTaskComesFromTheOptionThenTheSchedulersVariables)
{
    // A null pointer leaves the variable unset, while "" sets it to an empty string. The task is
    // compared only when ok is true.
    struct task_case {
        const char *given;
        const char *slurm, *parallel, *own;
        bool ok;
        long long task;
        const char *error;
    };
    // PARALLEL_SEQ counts from 1, so "4" gives task 3, "1" gives 0 and "0" is refused; the other
    // two are taken as they are. An empty variable is passed over like an unset one, but a
    // malformed one is an error even when the next holds a good number. The value of twenty digits
    // is too large for a long long.
    const task_case cases[] = {
        {"7", "3", "4", "5", true, 7, ""},
        {nullptr, "3", "4", "5", true, 3, ""},
        {nullptr, nullptr, "4", "5", true, 3, ""},
        {nullptr, "", "1", "5", true, 0, ""},
        {nullptr, nullptr, nullptr, "5", true, 5, ""},
        {nullptr, nullptr, nullptr, nullptr, false, 0,
         "--sweep needs --task N, or one of $SLURM_ARRAY_TASK_ID, $PARALLEL_SEQ and "
         "$QUIVERMESH_TASK"},
        {"-1", nullptr, nullptr, nullptr, false, 0,
         "--task needs a non-negative integer, not '-1'"},
        {"2x", nullptr, nullptr, nullptr, false, 0,
         "--task needs a non-negative integer, not '2x'"},
        {nullptr, "x", "4", nullptr, false, 0,
         "$SLURM_ARRAY_TASK_ID is 'x', not a whole number from 0, so it gives no task for --sweep"},
        {nullptr, nullptr, "0", "5", false, 0,
         "$PARALLEL_SEQ is '0', not a whole number from 1, so it gives no task for --sweep"},
        {nullptr, nullptr, nullptr, "99999999999999999999", false, 0,
         "$QUIVERMESH_TASK is '99999999999999999999', not a whole number from 0, so it gives no "
         "task for --sweep"},
    };
    for (const task_case &c : cases) {
        SCOPED_TRACE(std::string(c.given ? c.given : "-") + " " + (c.slurm ? c.slurm : "-") + " " +
                     (c.parallel ? c.parallel : "-") + " " + (c.own ? c.own : "-"));
        // Without this, a case that leaves a variable unset would see the value of the case
        // before.
        SetUp();
        if (c.slurm)
            setenv("SLURM_ARRAY_TASK_ID", c.slurm, 1);
        if (c.parallel)
            setenv("PARALLEL_SEQ", c.parallel, 1);
        if (c.own)
            setenv("QUIVERMESH_TASK", c.own, 1);
        // Starts at a value that is no valid task, so a success that failed to store its result
        // would show, also where task 0 is expected.
        long long task = -1;
        std::string error;
        EXPECT_EQ(choose_task(c.given, task, error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            EXPECT_EQ(task, c.task);
        }
    }
}

TEST_F(SweepTest, ARunTakesTheRowsSettingsThenTheSetOptions)
{
    dir_.write("s.csv", "kspr,frce 0,steps\n100,1 10 30,10\n200,1 10 45,20\n");
    const std::string path = dir_.file("s.csv");
    sweep_request req;
    req.sweep = path.c_str();
    req.task = "1";
    req.sets = {"kdmp=0.5"};
    sweep_run run;
    std::string error;
    ASSERT_TRUE(prepare_sweep_run(req, run, error)) << error;
    // Three, not four: the column steps goes to run.steps and is no setting. The row's columns
    // come first in header order, then the --set options.
    ASSERT_EQ(run.settings.size(), 3u);
    EXPECT_EQ(run.settings[0].word, "kspr");
    EXPECT_EQ(run.settings[0].values.reals[0], 200.0);
    EXPECT_EQ(run.settings[1].word, "frce 0");
    // 45 is the third number of the field "1 10 45" but has index 1 in reals, so the indices there
    // do not match positions in the text.
    EXPECT_EQ(run.settings[1].values.reals[1], 45.0);
    EXPECT_EQ(run.settings[2].word, "kdmp");
    EXPECT_TRUE(run.has_steps);
    EXPECT_EQ(run.steps, 20);
    EXPECT_TRUE(run.has_task);
    EXPECT_EQ(run.task, 1);

    // expand_name changes the pointer it is given to the expanded name. Values go in as the row
    // spells them, spaces included: "200", not "200.0", and "1 10 45".
    const char *out = "runs/k{kspr}-{frce 0}-{task}.qmf";
    ASSERT_TRUE(expand_name(run, "--out", &out, error)) << error;
    EXPECT_STREQ(out, "runs/k200-1 10 45-1.qmf");
    // A brace that is never closed is ordinary text and no error.
    const char *plain = "{ not closed";
    ASSERT_TRUE(expand_name(run, "--out", &plain, error));
    EXPECT_STREQ(plain, "{ not closed");
    // kdmp is among the run's settings, but it came from --set; only {task} and columns of the
    // sweep file can be used in a name.
    const char *bad = "k{kdmp}.qmf";
    EXPECT_FALSE(expand_name(run, "--trace", &bad, error));
    EXPECT_EQ(error,
              "--trace 'k{kdmp}.qmf': {kdmp} is neither {task} nor a column of " + path + ":1");

    // Without a sweep, names are left as written.
    sweep_run lone;
    ASSERT_TRUE(prepare_sweep_run(sweep_request(), lone, error));
    const char *braces = "a{task}.qmf";
    ASSERT_TRUE(expand_name(lone, "--out", &braces, error));
    EXPECT_STREQ(braces, "a{task}.qmf");
}

TEST_F(SweepTest, ABadRowOrOptionIsAnErrorNamingItsPlace)
{
    struct run_case {
        const char *text;
        std::vector<std::string> sets;
        bool steps_given;
        const char *task;
        const char *error;  // after the path, or whole when it starts with "-"
    };
    const run_case cases[] = {
        {"kspr\n100\n-1\n",
         {},
         false,
         "1",
         ":3: kspr=-1: Kspring must be between 0.01 and 10000000"},
        {"kspr,kdmpx\n1,2\n",
         {},
         false,
         "0",
         ":1: 'kdmpx' is not a parameter word; they are cmas, elas, kspr, kdmp, fixm, shws, cent, "
         "frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and wall; or steps"},
        {"steps\n-5\n", {}, false, "0", ":2: steps=-5: steps takes a non-negative integer"},
        {"steps\n10\n", {}, true, "0", "--steps and the column steps of PATH both give the steps"},
        {"kspr\n100\n",
         {"kspr=5"},
         false,
         "0",
         "--set kspr=5: kspr is set twice, here or as a column of PATH"},
        {"kspr\n100\n",
         {"kdmp=-5"},
         false,
         "0",
         "--set kdmp=-5: Kdamp must be between 0 and 10000000"},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.text);
        dir_.write("r.csv", c.text);
        const std::string path = dir_.file("r.csv");
        sweep_request req;
        req.sweep = path.c_str();
        req.task = c.task;
        req.sets = c.sets;
        req.steps_given = c.steps_given;
        sweep_run run;
        std::string error;
        EXPECT_FALSE(prepare_sweep_run(req, run, error));
        std::string want = c.error;
        if (want[0] == '-') {
            // Not all option messages mention the file, and replace() at npos would throw.
            size_t at = want.find("PATH");
            if (at != std::string::npos)
                want.replace(at, 4, path);
        } else {
            want = path + want;
        }
        EXPECT_EQ(error, want);
    }
    // A task without a sweep file is refused, not ignored.
    sweep_request task_alone;
    task_alone.task = "3";
    sweep_run run;
    std::string error;
    EXPECT_FALSE(prepare_sweep_run(task_alone, run, error));
    EXPECT_EQ(error, "--task needs --sweep FILE");
}

// Text that JSON must escape, and bytes that are not UTF-8, which become
// U+FFFD one byte at a time; well-formed UTF-8 passes as it is.
TEST_F(SweepTest, StringsAreWrittenAsValidJson)
{
    // The text is a std::string with a length, since one case has a NUL inside it.
    struct string_case {
        std::string text;
        const char *json;
    };
    const string_case cases[] = {
        {"plain/path.qmf", "\"plain/path.qmf\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\n\t\x01\x1f\x7f", 5), "\"\\u000a\\u0009\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xFF", "\"\\ufffd\""},
        {"\xC3", "\"\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                        // overlong
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
        {"\xE2\x82", "\"\\ufffd\\ufffd\""},
    };
    for (const string_case &c : cases) {
        std::string out;
        append_json_string(out, c.text.data(), c.text.size());
        EXPECT_EQ(out, c.json);
    }
}

TEST_F(SweepTest, NumbersAreTheShortestThatReadBack)
{
    struct number_case {
        double v;
        const char *json;
    };
    // 0.30000000000000004 needs its 17 digits, because "0.3" reads back as a different double.
    // Whole values have no ".0", and JSON has no spelling for NaN or the infinities, hence null.
    const number_case cases[] = {
        {0.1, "0.1"},       {0.30000000000000004, "0.30000000000000004"},
        {150, "150"},       {-2.5, "-2.5"},
        {0.0, "0"},         {NAN, "null"},
        {INFINITY, "null"}, {-INFINITY, "null"},
    };
    for (const number_case &c : cases) {
        std::string out;
        append_json_number(out, c.v);
        EXPECT_EQ(out, c.json) << c.v;
    }
}

// The whole line, parsed by Python's json module, has every field with its
// value and type; a path of every awkward kind still gives valid JSON.
TEST_F(SweepTest, TheSummaryLineIsOneJsonObjectWithEveryField)
{
    dir_.write("s.csv", "kspr,frce 0,wall,gsnp,fixm\n150,1 10 30,1 0 1 0,15 1,1\n");
    const std::string sweep = dir_.file("s.csv");
    sweep_request req;
    req.sweep = sweep.c_str();
    req.task = "0";
    sweep_run run;
    std::string error;
    ASSERT_TRUE(prepare_sweep_run(req, run, error)) << error;

    run_summary s;
    s.input = std::string("we\"ird\\ \x01 \xFF path.qmf");
    s.has_task = true;
    s.task = 0;
    // The summary holds a pointer to the run's settings, so run must outlive the call to
    // summary_line.
    s.settings = &run.settings;
    s.steps = 1000;
    // In doubles this is 0.30000000000000004, and the script computes the same product, so a value
    // written with fewer digits would fail.
    s.time = 0.1 * 3;
    s.dt = 0.025;
    s.e = {1.5, 2.25, -3.5, 0.25};
    s.removed = 2;
    // Expected as a string of hex digits: the value is above 2^53, and a JSON reader that keeps
    // numbers as doubles would round it.
    s.hash = 0x5f0c2c3a1e9d4b77u;
    s.threads = 4;
    s.wall_time = 0.125;
    const std::string line = summary_line(s);
    ASSERT_EQ(line.back(), '\n');
    // The newline at the end is the only one, so summaries can be collected one to a line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    dir_.write("line.json", line);

    // Comparing the key lists also fixes the order of the fields. The type check is needed because
    // Python holds 4 == 4.0 to be true; it looks at the top-level values, so inside 'set' equality
    // is enough. A setting with one number is expected as a plain number, one with several as an
    // array.
    const std::string check =
        "import json, sys\n"
        "d = json.loads(open(sys.argv[1], encoding='utf-8').read())\n"
        "want = {'version': 1, 'input': 'we\"ird\\\\ \\x01 \\ufffd path.qmf', 'task': 0,\n"
        "        'set': {'kspr': 150, 'frce 0': [1, 10, 30], 'wall': [1, 0, 1, 0],\n"
        "                'gsnp': [15, 1], 'fixm': 1},\n"
        "        'steps': 1000, 'time': 0.1 * 3, 'dt': 0.025, 'K': 1.5, 'S': 2.25, 'G': -3.5,\n"
        "        'E': 0.25, 'removed': 2, 'hash': '5f0c2c3a1e9d4b77', 'threads': 4,\n"
        "        'wall_time': 0.125}\n"
        "assert list(d) == list(want), list(d)\n"
        "for k in want:\n"
        "    assert d[k] == want[k] and type(d[k]) == type(want[k]), (k, d[k], want[k])\n";
    dir_.write("check.py", check);
    const std::string cmd =
        "python3 '" + dir_.file("check.py") + "' '" + dir_.file("line.json") + "'";
    // A failed assertion makes python3 exit with a nonzero status, as does a line that does not
    // parse.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << line;

    // Without a sweep the task is null and nothing is set.
    run_summary lone;
    // Neither has_task nor settings is filled in here, so the defaults of run_summary have to give
    // the null and the empty object.
    lone.input = "-";
    const std::string none = summary_line(lone);
    EXPECT_NE(none.find("\"task\":null,\"set\":{},"), std::string::npos) << none;
}

}  // namespace
