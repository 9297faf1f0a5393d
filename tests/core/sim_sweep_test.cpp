// quivermesh-sim's sweep options end to end: --set as a line of the file,
// --sweep and --task (the row, the schedulers' variables, the output names,
// hostile files), --summary's JSON line, and a sweep under GNU parallel
// giving the serial runs' states.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "text_file.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif

namespace {

using qmtest::read_text;
using qmtest::write_text;

// A pendulum on a spring, gravity on, no walls.
const char kSwing[] =
    "#1.0 *** Quivermesh data file\n"
    "wall 0 0 0 0\n"
    "step 0.01\n"
    "frce 0 1 10 0\n"
    "mass 1 300 400 0 0 -1 1\n"
    "mass 2 380 400 0 5 2 1\n"
    "spng 1 1 2 3 0.5 60\n";

// The status is the shell's exit code, or -1 when the shell did not exit normally; out and err
// hold the whole text of the two streams.
struct run_result {
    int status;
    std::string out, err;
};

// Each test gets a fresh folder holding a.qmf, and run() works inside it, so tests can use short
// relative names without meeting each other's files.
class SimSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is, with
        // dir_ empty.
        if (std::string(QM_SIM).empty())
            GTEST_SKIP() << "quivermesh-sim is not built";
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/qm-sim-sweep-test-XXXXXX";
        // A failure here leaves SetUp before dir_ is set, so TearDown has nothing to remove.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        write_text(path("a.qmf"), kSwing);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Makes one shell word of any text. A single quote inside closes the quoting, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. Words such as "frce 0=1 10 30" and
    // "o-{kd}" thus reach the simulator unsplit and unexpanded.
    static std::string quoted(const std::string &w)
    {
        std::string q = "'";
        for (char c : w)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    // Runs the simulator in the test folder, none of the schedulers'
    // variables set but those in env ("NAME=VALUE ...").
    run_result run(const std::vector<std::string> &words, const std::string &env = "") const
    {
        // The -u options come before env's own assignments, so variables inherited from the caller
        // go and the case's stay. env is left unquoted on purpose: the shell must split it into
        // separate NAME=VALUE words, so a value cannot contain a space.
        std::string cmd = "cd " + quoted(dir_) +
                          " && env -u SLURM_ARRAY_TASK_ID -u PARALLEL_SEQ -u QUIVERMESH_TASK " +
                          env + " " + quoted(QM_SIM);
        for (const std::string &w : words)
            cmd += " " + quoted(w);
        // The captured streams are files in the test folder itself, so entries() lists them too.
        // Input comes from /dev/null so that nothing can wait on a terminal.
        cmd += " >" + quoted(path("stdout")) + " 2>" + quoted(path("stderr")) + " </dev/null";
        int st = std::system(cmd.c_str());
        run_result r;
        // std::system returns a wait status, not an exit code. No exit code equals -1, so an
        // abnormal end fails a comparison with 0 and with 2 alike.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read_text(path("stdout"));
        r.err = read_text(path("stderr"));
        return r;
    }

    // Runs a Python check over a file: argv[1] is the file.
    bool python(const std::string &script, const std::string &file) const
    {
        // The file argument is a name within the test folder. A failed assert in the script, or a
        // python3 that cannot be started, gives a non-zero status and so false.
        write_text(path("check.py"), script);
        std::string cmd = "python3 " + quoted(path("check.py")) + " " + quoted(path(file));
        return std::system(cmd.c_str()) == 0;
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Directory iteration has no specified order; sorting lets the result be compared with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Empty until mkdtemp has succeeded; TearDown relies on this to know whether there is a folder
    // to delete.
    std::string dir_;
};

TEST_F(SimSweepTest, SetGivesTheRunThatTheSameLinesAtTheEndOfTheFileGive)
{
    // Covers both spellings, "--set X" and "--set=X", a key with a space in it, and values of one
    // and of several numbers. In "--set=step=0.005" the second equals sign separates key and
    // value.
    const std::vector<std::string> sets = {
        "--set",        "kspr=150",         "--set", "frce 0=1 10 30", "--set",
        "wall=1 1 1 0", "--set=step=0.005", "--set", "cent=2"};
    std::vector<std::string> words = sets;
    for (const char *w : {"--steps", "50", "--out", "by-set", "a"})
        words.push_back(w);
    run_result r = run(words);
    ASSERT_EQ(r.status, 0) << r.err;

    // wall, step and frce 0 already have a line in kSwing, so here they appear twice. The added
    // lines keep the order of the options above.
    write_text(path("b.qmf"), std::string(kSwing) +
                                  "kspr 150\nfrce 0 1 10 30\nwall 1 1 1 0\nstep 0.005\ncent 2\n");
    ASSERT_EQ(run({"--steps", "50", "--out", "by-file", "b"}).status, 0);
    ASSERT_EQ(run({"--steps", "50", "--out", "alone", "a"}).status, 0);
    EXPECT_EQ(read_text(path("by-set.qmf")), read_text(path("by-file.qmf")));
    // Without this check, a simulator that ignored the settings and the added lines alike would
    // also pass the comparison above.
    EXPECT_NE(read_text(path("by-set.qmf")), read_text(path("alone.qmf")));
}

// A bad setting, row, task or name is a usage error before anything runs:
// exit 2, the reason first, the usage after it, and no output written.
TEST_F(SimSweepTest, BadSettingsAndSweepsAreUsageErrorsBeforeTheRun)
{
    write_text(path("s.csv"), "kspr,kdmp\n100,0.5\n200,1\n-1,1\n");
    write_text(path("short.csv"), "kspr,kdmp\n100,0.5\n200\n");
    write_text(path("word.csv"), "kspr,kdamp\n100,0.5\n");
    write_text(path("empty.csv"), "");
    // env has the form run() takes; message is the first line of stderr without the program's name
    // and the newline.
    struct bad_case {
        std::vector<std::string> words;
        std::string env;
        std::string message;
    };
    const std::string p = dir_ + "/";
    const bad_case cases[] = {
        {{"--set", "kspr=-1"}, "", "--set kspr=-1: Kspring must be between 0.01 and 10000000"},
        {{"--set", "kpsr=1"},
         "",
         "--set kpsr=1: 'kpsr' is not a parameter word; they are cmas, elas, kspr, kdmp, fixm, "
         "shws, cent, frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and wall"},
        {{"--set", "wall=1 1"},
         "",
         "--set wall=1 1: wall takes four values of 0 or 1: top, left, right and bottom"},
        {{"--set"}, "", "--set needs a value"},
        {{"--sweep", "s.csv", "--task", "2"},
         "",
         "s.csv:4: kspr=-1: Kspring must be between 0.01 and 10000000"},
        {{"--sweep", "s.csv", "--task", "3"},
         "",
         "s.csv:5: no row 3: the file has 3 rows after its header, 0 to 2"},
        {{"--sweep", "s.csv"},
         "QUIVERMESH_TASK=1000000000",
         "s.csv:1000000002: no row 1000000000: the file has 3 rows after its header, 0 to 2"},
        {{"--sweep", "short.csv", "--task", "1"},
         "",
         "short.csv:3: row 1 has 1 field, the header 2"},
        {{"--sweep", "word.csv", "--task", "0"},
         "",
         "word.csv:1: 'kdamp' is not a parameter word; they are cmas, elas, kspr, kdmp, fixm, "
         "shws, cent, frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and wall; or steps"},
        {{"--sweep", "empty.csv", "--task", "0"}, "", "empty.csv: it is empty: no header line"},
        {{"--sweep", "none.csv", "--task", "0"}, "", "none.csv: No such file or directory"},
        {{"--sweep", "s.csv", "--task", "0", "--out", "o-{kd}"},
         "",
         "--out 'o-{kd}': {kd} is neither {task} nor a column of s.csv:1"},
        {{"--sweep", "s.csv"},
         "",
         "--sweep needs --task N, or one of $SLURM_ARRAY_TASK_ID, $PARALLEL_SEQ and "
         "$QUIVERMESH_TASK"},
        {{"--sweep", "s.csv"},
         "PARALLEL_SEQ=0",
         "$PARALLEL_SEQ is '0', not a whole number from 1, so it gives no task for --sweep"},
        {{"--task", "1"}, "", "--task needs --sweep FILE"},
        {{"--sweep", "s.csv", "--task", "0", "--set", "kdmp=2"},
         "",
         "--set kdmp=2: kdmp is set twice, here or as a column of s.csv"},
    };
    for (const bad_case &c : cases) {
        // The case's words last, so that its --out wins and a lone --set
        // has no value.
        std::vector<std::string> words = {"a", "--out", "o.qmf", "--trace", "t.csv", "--summary"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // The second word is optional because the lone "--set" case has only one.
        SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : "") + " " + c.env);
        run_result r = run(words, c.env);
        EXPECT_EQ(r.status, 2);
        // Takes the first line with its newline. If there is no newline, npos + 1 wraps to 0 and
        // the text is empty, so the check fails instead of throwing.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "quivermesh-sim: " + c.message + "\n");
        EXPECT_NE(r.err.find("Usage: quivermesh-sim [options] INPUT[.qmf]\n"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    // Looked at once after all cases, so a file left by any of them shows up. Every case asks for
    // an output and a trace, yet neither may appear; stdout and stderr are run()'s own.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.qmf", "empty.csv", "s.csv", "short.csv",
                                                   "stderr", "stdout", "word.csv"}));
}

// The row chosen is the run of the same --set options; the task comes from
// --task, then $SLURM_ARRAY_TASK_ID, $PARALLEL_SEQ - 1, $QUIVERMESH_TASK;
// output names take {task} and the row's values.
TEST_F(SimSweepTest, TheRowOfTheTaskIsTheRunAndNamesItsOutputs)
{
    // The rows differ in steps as well as in parameters; steps is a column of the sweep but not a
    // parameter word.
    write_text(path("s.csv"), "kspr,frce 0,steps\n100,1 10 0,10\n200,1 10 30,20\n300,1 5 0,30\n");
    std::vector<std::string> serial;
    for (const char *row : {"kspr=100;1 10 0;10", "kspr=200;1 10 30;20", "kspr=300;1 5 0;30"}) {
        std::string r = row;
        // Cuts the row at its first and last semicolon. For "kspr=200;1 10 30;20", a is 8 and b is
        // 16, so the middle part is the 7 characters "1 10 30" and the rest is "20".
        size_t a = r.find(';'), b = r.rfind(';');
        run_result one =
            run({"--set", r.substr(0, a), "--set", "frce 0=" + r.substr(a + 1, b - a - 1),
                 "--steps", r.substr(b + 1), "--hash", "a"});
        ASSERT_EQ(one.status, 0) << one.err;
        serial.push_back(one.out);
    }
    // The hashes must differ in pairs, or a sweep that picked the wrong row could still match
    // below.
    EXPECT_NE(serial[0], serial[1]);
    EXPECT_NE(serial[1], serial[2]);
    EXPECT_NE(serial[0], serial[2]);

    struct task_case {
        std::vector<std::string> task;
        std::string env;
        int row;
    };
    // The variables disagree wherever precedence is tested, so the row tells which one was used.
    // PARALLEL_SEQ counts from 1, so 3 means row 2; in the last case SLURM_ARRAY_TASK_ID is set
    // but empty and is passed over.
    const task_case cases[] = {
        {{"--task", "1"}, "", 1},
        {{"--task=2"}, "SLURM_ARRAY_TASK_ID=0", 2},
        {{}, "SLURM_ARRAY_TASK_ID=2 PARALLEL_SEQ=1 QUIVERMESH_TASK=1", 2},
        {{}, "PARALLEL_SEQ=1 QUIVERMESH_TASK=2", 0},
        {{}, "QUIVERMESH_TASK=1", 1},
        {{}, "SLURM_ARRAY_TASK_ID= PARALLEL_SEQ=3", 2},
    };
    for (const task_case &c : cases) {
        SCOPED_TRACE(c.env);
        std::vector<std::string> words = {"--sweep", "s.csv", "--hash", "--out",
                                          "r/{task}-k{kspr}-f{frce 0}"};
        words.insert(words.end(), c.task.begin(), c.task.end());
        words.push_back("a");
        // A file left from the case before would spoil the count of one at the end of the loop.
        std::filesystem::remove_all(path("r"));
        std::filesystem::create_directory(path("r"));
        run_result r = run(words, c.env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, serial[static_cast<size_t>(c.row)]);
        // A cell's text goes into the name as it is, spaces included, and .qmf is added.
        const char *names[] = {"0-k100-f1 10 0.qmf", "1-k200-f1 10 30.qmf", "2-k300-f1 5 0.qmf"};
        EXPECT_TRUE(std::filesystem::exists(path("r/") + names[c.row]));
        // Exactly one file means that no other row was run to an output.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("r")),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// Every field with its type and value: the hash is --hash's, the time and
// energy those of the energy file's last row, the settings as read.
TEST_F(SimSweepTest, SummaryIsOneJsonLineOfTheRun)
{
    write_text(path("s.csv"), "kspr,frce 0,wall\n100,1 10 0,0 0 0 0\n250.5,1 10 30,1 0 1 0\n");
    // This run spells out row 1 with --set and leaves the thread count at its default, while the
    // sweep below asks for two threads; equal hashes therefore also need a result that does not
    // depend on the threads.
    run_result hash = run({"--set", "kspr=250.5", "--set", "frce 0=1 10 30", "--set",
                           "wall=1 0 1 0", "--steps", "40", "--hash", "a"});
    ASSERT_EQ(hash.status, 0) << hash.err;
    run_result r = run({"--sweep", "s.csv", "--task", "1", "--steps", "40", "--threads", "2",
                        "--energy", "e.csv", "--summary", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The script finds hash.txt and e.csv through the folder of its argument, so all three files
    // must lie side by side.
    write_text(path("summary.json"), r.out);
    write_text(path("hash.txt"), hash.out);
    // json.loads keeps the order of the keys, so comparing the lists checks order as well as
    // names. The type test is exact: a time written as 1 instead of 1.0 would fail. Energies get a
    // small tolerance because the other side is read back from CSV text.
    EXPECT_TRUE(python(
        "import csv, json, os, sys\n"
        "text = open(sys.argv[1], encoding='utf-8').read()\n"
        "assert text.endswith('\\n') and text.count('\\n') == 1, repr(text)\n"
        "d = json.loads(text)\n"
        "d_dir = os.path.dirname(sys.argv[1])\n"
        "last = list(csv.DictReader(open(os.path.join(d_dir, 'e.csv'))))[-1]\n"
        "want_hash = open(os.path.join(d_dir, 'hash.txt')).read().strip()\n"
        "types = {'version': int, 'input': str, 'task': int, 'set': dict, 'steps': int,\n"
        "         'time': float, 'dt': float, 'K': float, 'S': float, 'G': float, 'E': float,\n"
        "         'removed': int, 'hash': str, 'threads': int, 'wall_time': float}\n"
        "assert list(d) == list(types), list(d)\n"
        "for k, t in types.items():\n"
        "    assert type(d[k]) is t, (k, d[k])\n"
        "assert d['version'] == 1 and d['input'] == 'a' and d['task'] == 1\n"
        "assert d['set'] == {'kspr': 250.5, 'frce 0': [1, 10, 30], 'wall': [1, 0, 1, 0]}, "
        "d['set']\n"
        "assert d['steps'] == 40 and d['dt'] == 0.01 and d['removed'] == 0\n"
        "assert d['threads'] == 2 and 0 < d['wall_time'] < 60\n"
        "assert d['hash'] == want_hash, (d['hash'], want_hash)\n"
        "assert abs(d['time'] - float(last['time'])) < 1e-12, (d['time'], last['time'])\n"
        "for k, col in (('K', 'kinetic'), ('S', 'spring'), ('G', 'gravity'), ('E', 'total')):\n"
        "    assert abs(d[k] - float(last[col])) <= 1e-9 * max(1, abs(d[k])), (k, d[k], "
        "last[col])\n"
        "assert d['E'] == d['K'] + d['S'] + d['G'] or abs(d['E'] - d['K'] - d['S'] - d['G']) < "
        "1e-9\n",
        "summary.json"));

    // Masses removed as unstable are counted; without a sweep the task is
    // null; --hash and --summary together print the hash line first.
    write_text(path("x.qmf"),
               "#1.0 *** Quivermesh data file\nwall 0 0 0 0\nstep 1\n"
               "mass 1 300 300 0 0 1 1\nmass 2 340 300 0 0 1 1\n"
               "mass 3 100 100 0 0 -1 1\nspng 1 1 2 100000 0 20\n");
    // A spring of stiffness 100000, stretched to 40 against a rest length of 20, with a time step
    // of 1 throws its two masses out; the third mass has no spring and stays, hence the 2 expected
    // below.
    r = run({"--steps", "200", "--summary", "--hash", "x"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t nl = r.out.find('\n');
    // The hash is 16 characters, so its newline is at index 16 and the JSON starts at 17. The
    // checks below cut the text by these positions, so a mismatch must stop the test.
    ASSERT_EQ(nl, 16u) << r.out;
    write_text(path("x.json"), r.out.substr(nl + 1));
    EXPECT_TRUE(
        python("import json, sys\n"
               "d = json.loads(open(sys.argv[1]).read())\n"
               "assert d['removed'] == 2 and d['task'] is None and d['set'] == {}, d\n",
               "x.json"))
        << r.out;
    // Searches the raw text, so the summary must have no space after the colon, and its hash must
    // be the one printed on the first line.
    EXPECT_NE(r.out.find("\"hash\":\"" + r.out.substr(0, 16) + "\""), std::string::npos) << r.out;
}

// Sixteen rows under GNU parallel, four at a time, each task from
// $PARALLEL_SEQ: the sixteen summaries' hashes are those of sixteen serial
// runs, and every output is there.
TEST_F(SimSweepTest, ASweepUnderGnuParallelGivesTheSerialRunsStates)
{
    // A missing tool fails the test rather than skipping it, so the parallel sweep cannot go
    // unchecked unnoticed.
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        FAIL() << "GNU parallel is not installed (scripts/setup installs it)";
    // Viscosity and time step act on the structure the file holds, so every
    // row is a run of its own.
    const double viscs[] = {0, 0.1, 0.5, 1}, steps[] = {0.005, 0.01, 0.02, 0.04};
    std::string csv = "visc,step\n";
    // i % 4 picks the viscosity and i / 4 the step, giving all 16 pairs once: row 6 is 0.5 and
    // 0.01.
    for (int i = 0; i < 16; i++) {
        char row[64];
        std::snprintf(row, sizeof row, "%g,%g\n", viscs[i % 4], steps[i / 4]);
        csv += row;
    }
    write_text(path("s.csv"), csv);
    std::filesystem::create_directory(path("out"));
    // -N0 starts one job per argument without adding the argument to the command, so seq 16 only
    // sets the number of jobs. PARALLEL_SEQ then runs from 1 to 16 and the tasks from 0 to 15.
    // SLURM_ARRAY_TASK_ID has to be removed because it would win over PARALLEL_SEQ and give all
    // jobs the same row.
    const std::string cmd =
        "cd " + quoted(dir_) +
        " && env -u SLURM_ARRAY_TASK_ID -u QUIVERMESH_TASK parallel --will-cite -j 4 -N0 " +
        quoted(QM_SIM) +
        " --steps 200 --sweep s.csv --summary --out 'out/{task}-v{visc}-s{step}' a.qmf"
        " ::: $(seq 16) > all.jsonl 2> parallel.err";
    // parallel exits with a non-zero status if any job failed, so 0 covers all sixteen.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_text(path("parallel.err"));
    // Jobs may finish in any order, so the script sorts by task before writing one hash per line,
    // the same layout as the serial --hash output joined together.
    EXPECT_TRUE(
        python("import json, sys\n"
               "rows = [json.loads(l) for l in open(sys.argv[1])]\n"
               "assert sorted(r['task'] for r in rows) == list(range(16)), rows\n"
               "with open(sys.argv[1] + '.hashes', 'w') as f:\n"
               "    for r in sorted(rows, key=lambda r: r['task']):\n"
               "        f.write(r['hash'] + '\\n')\n",
               "all.jsonl"));
    std::string serial;
    for (int t = 0; t < 16; t++) {
        run_result r = run({"--steps", "200", "--sweep", "s.csv", "--task", std::to_string(t),
                            "--threads", "1", "--hash", "a.qmf"});
        ASSERT_EQ(r.status, 0) << r.err;
        serial += r.out;
    }
    EXPECT_EQ(read_text(path("all.jsonl.hashes")), serial);
    std::vector<std::string> lines;
    // Each entry is 17 characters, 16 of hash and a newline.
    for (size_t at = 0; at < serial.size(); at += 17)
        lines.push_back(serial.substr(at, 17));
    std::sort(lines.begin(), lines.end());
    // std::unique only drops neighbours that are equal, hence the sort. Sixteen different states
    // prove that a job which ran the wrong row would have been noticed.
    EXPECT_EQ(std::unique(lines.begin(), lines.end()) - lines.begin(), 16) << serial;
    for (int i = 0; i < 16; i++) {
        char name[64];
        // %g is also what wrote the CSV cells, so the numbers match the names made from {visc} and
        // {step}: row 6 gives out/6-v0.5-s0.01.qmf.
        std::snprintf(name, sizeof name, "out/%d-v%g-s%g.qmf", i, viscs[i % 4], steps[i / 4]);
        EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    }
}

}  // namespace
