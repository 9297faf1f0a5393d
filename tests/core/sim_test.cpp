// quivermesh-sim end to end: options, exit statuses, messages, the trace and
// known answers of the physics read from it, the energy file, and the
// pictures decoded pixel by pixel.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/energy.h"
#include "core/file.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/state_hash.h"
#include "core/world.h"
#include "decoded_picture.h"
#include "grid_links.h"
#include "text_file.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif

namespace {

using qmtest::decoded_gif;
using qmtest::decoded_image;
using qmtest::read_gif;
using qmtest::read_png;
using qmtest::read_text;
using qmtest::write_text;

const char kHeader[] = "#1.0 *** Quivermesh data file\n";

struct run_result {
    int status;
    std::string out, err;
};

struct trace_row {
    long step;
    double time;
    int index;
    double x, y, vx, vy;
};

struct energy_row {
    long step;
    double time;
    energy e;
};

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string(QM_SIM).empty())
            GTEST_SKIP() << "quivermesh-sim is not built";
        char tmpl[] = "/tmp/qm-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Runs the simulator in the test folder with the given words.
    run_result run(const std::vector<std::string> &words) const
    {
        std::string cmd = "cd '" + dir_ + "' && '" + std::string(QM_SIM) + "'";
        for (const std::string &w : words)
            cmd += " '" + w + "'";
        cmd += " >'" + path("stdout") + "' 2>'" + path("stderr") + "' </dev/null";
        int st = std::system(cmd.c_str());
        run_result r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read_text(path("stdout"));
        r.err = read_text(path("stderr"));
        return r;
    }

    std::vector<trace_row> read_trace(const std::string &name, std::string *header = nullptr) const
    {
        std::ifstream in(path(name));
        std::string line;
        std::getline(in, line);
        if (header)
            *header = line;
        std::vector<trace_row> rows;
        while (std::getline(in, line)) {
            trace_row r;
            if (std::sscanf(line.c_str(), "%ld,%lf,%d,%lf,%lf,%lf,%lf", &r.step, &r.time, &r.index,
                            &r.x, &r.y, &r.vx, &r.vy) == 7)
                rows.push_back(r);
            else
                ADD_FAILURE() << "bad trace line: " << line;
        }
        return rows;
    }

    std::vector<energy_row> read_energy(const std::string &name,
                                        std::string *header = nullptr) const
    {
        std::ifstream in(path(name));
        std::string line;
        std::getline(in, line);
        if (header)
            *header = line;
        std::vector<energy_row> rows;
        while (std::getline(in, line)) {
            energy_row r;
            if (std::sscanf(line.c_str(), "%ld,%lf,%lf,%lf,%lf,%lf", &r.step, &r.time, &r.e.kinetic,
                            &r.e.spring, &r.e.gravity, &r.e.total) == 6)
                rows.push_back(r);
            else
                ADD_FAILURE() << "bad energy line: " << line;
        }
        return rows;
    }

    // Runs the simulator with standard input from the shell command feed.
    run_result run_fed(const std::string &feed, const std::vector<std::string> &words) const
    {
        std::string cmd = "cd '" + dir_ + "' && (" + feed + ") | '" + std::string(QM_SIM) + "'";
        for (const std::string &w : words)
            cmd += " '" + w + "'";
        cmd += " >'" + path("stdout") + "' 2>'" + path("stderr") + "'";
        int st = std::system(cmd.c_str());
        run_result r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read_text(path("stdout"));
        r.err = read_text(path("stderr"));
        return r;
    }

    // The command line is refused: exit 2, the program's name and the usage
    // on standard error, nothing on standard output.
    void expect_usage_error(const std::vector<std::string> &words) const
    {
        std::string joined;
        for (const std::string &w : words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        run_result r = run(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("quivermesh-sim: ", 0), 0u);
        EXPECT_NE(r.err.find("Usage: quivermesh-sim [options] INPUT[.qmf]\n"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }

    std::string dir_;
};

// Parameters for a plain run: gravity off, no walls, the given time step.
std::string params(const std::string &extra, double dt)
{
    char step[64];
    std::snprintf(step, sizeof step, "step %.17g\n", dt);
    return std::string(kHeader) + "wall 0 0 0 0\n" + step + extra;
}

TEST_F(SimTest, HelpAndVersion)
{
    run_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: quivermesh-sim [options] INPUT[.qmf]\n", 0), 0u);
    for (const char *opt :
         {"--steps", "--width", "--height", "--out", "--trace", "--energy", "--every", "--threads",
          "--max-input", "--version", "--probe", "--period", "--plot"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    EXPECT_EQ(r.err, "");

    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("quivermesh-sim ") + QUIVERMESH_VERSION + "\n");
}

TEST_F(SimTest, UsageErrorsExitWith2AndShowTheUsage)
{
    write_text(path("a.qmf"), kHeader);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--steps"},
        {"--steps", "x", "a"},
        {"--steps", "-1", "a"},
        {"--steps", "10x", "a"},
        {"--every", "0", "a"},
        {"--width", "0", "a"},
        {"--height", "-5", "a"},
        {"--threads", "17", "a"},
        {"--threads", "-1", "a"},
        {"--threads", "two", "a"},
        {"--width", "99999999999", "a"},
        {"--bogus", "a"},
        {"-s", "a"},
        {"a", "b"},
        {"a", "--out"},
        {"a", "--energy"},
        // An empty output name is refused before the run, so the outputs
        // that do have names are not written either.
        {"--out", "", "a"},
        {"--trace", "", "a"},
        {"--energy=", "a"},
        {"--png", "", "a"},
        {"--frames", "", "a"},
        {"--gif=", "a"},
        {"--trace", "t.csv", "--out", "", "a"},
        {"--energy", "e.csv", "--trace", "", "a"},
        {"--trace", "t.csv", "--gif", "", "a"},
        {"--max-input", "0", "-"},
        {"--max-input", "-5", "-"},
        {"--max-input", "1X", "-"},
        {"--max-input", "M", "-"},
        {"--max-input", "99999999999999999999", "-"},
    };
    for (const auto &words : cases)
        expect_usage_error(words);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.qmf", "stderr", "stdout"}));
}

TEST_F(SimTest, EmptyOutputNamesAreNamedInTheUsageError)
{
    write_text(path("a.qmf"), kHeader);
    for (const char *option : {"--out", "--trace", "--energy", "--png", "--frames", "--gif"}) {
        run_result r = run({"--steps", "1", option, "", "a"});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err.rfind(
                      std::string("quivermesh-sim: ") + option + " needs a file name, not ''\n", 0),
                  0u)
            << r.err;
    }
}

// Standard input is read up to a limit: an endless one ends the load with
// a message instead of filling the memory.
TEST_F(SimTest, StandardInputPastItsLimitFailsTheLoad)
{
    struct {
        const char *feed;
        const char *limit;
        int status;
        const char *err;
    } cases[] = {
        {"printf '#1.0 x\\n'; cat /dev/zero", "1M", 1,
         "quivermesh-sim: cannot load standard input: input larger than 1M (--max-input raises "
         "the limit)\n"},
        {"printf '#1.0 x\\n'; head -c 2000 /dev/zero", "2000", 1,
         "quivermesh-sim: cannot load standard input: input larger than 2000 bytes (--max-input "
         "raises the limit)\n"},
        // Exactly at the limit: loaded.
        {"printf '#1.0 x\\n'; head -c 1993 /dev/zero", "2000", 0, ""},
        {"printf '#1.0 x\\nmass 1 1 1 0 0 1 1\\n'", "1K", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.feed) + " with --max-input " + c.limit);
        run_result r = run_fed(c.feed, {"--steps", "0", "--max-input", c.limit, "--out", "o", "-"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(std::filesystem::exists(path("o.qmf")), c.status == 0);
        std::filesystem::remove(path("o.qmf"));
    }
}

TEST_F(SimTest, InputThatCannotBeLoadedExitsWith1NamingFileAndReason)
{
    run_result r = run({"missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quivermesh-sim: cannot load missing.qmf: No such file or directory\n");

    write_text(path("old.qmf"), "#1.1 *** Quivermesh data file\n");
    r = run({"old.qmf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quivermesh-sim: cannot load old.qmf: not a Quivermesh data file of version #1.0\n");

    write_text(path("empty.qmf"), "");
    r = run({"empty"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("empty.qmf: not a Quivermesh data file"), std::string::npos);

    r = run({std::string(300, 'n')});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("file name too long"), std::string::npos);
}

TEST_F(SimTest, OutputThatCannotBeWrittenExitsWith1)
{
    write_text(path("a.qmf"), kHeader);
    run_result r = run({"--steps", "1", "--out", "no/such/dir/out", "a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quivermesh-sim: cannot write no/such/dir/out.qmf: No such file or directory\n");

    r = run({"--steps", "1", "--trace", "no/such/t.csv", "a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quivermesh-sim: cannot write no/such/t.csv: No such file or directory\n");

    if (access("/dev/full", W_OK) == 0) {
        // The final structure is still written after a failed trace.
        r = run({"--steps", "3", "--trace", "/dev/full", "--out", "kept", "a"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quivermesh-sim: cannot write /dev/full: No space left on device\n");
        EXPECT_EQ(read_text(path("kept.qmf")).rfind(kHeader, 0), 0u);
    }
}

TEST_F(SimTest, MassesRemovedByTheRunAreReportedOnceAndTheRunSucceeds)
{
    // A free pair on a spring far too stiff for the time step: the motion
    // grows without bound until neither mass is finite.  A fixed mass
    // beside them stays.
    write_text(path("x.qmf"), params("mass 1 300 300 0 0 1 1\n"
                                     "mass 2 340 300 0 0 1 1\n"
                                     "mass 3 100 100 0 0 -1 1\n"
                                     "spng 1 1 2 100000 0 20\n",
                                     1.0));
    run_result r = run({"--steps", "200", "--out", "x-out", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "quivermesh-sim: Removed 2 unstable masses: lower the Time Step or use the "
              "Adaptive Time Step\n");
    std::string out = read_text(path("x-out.qmf"));
    EXPECT_EQ(out.find("\nmass 1 "), std::string::npos) << out;
    EXPECT_EQ(out.find("\nmass 2 "), std::string::npos) << out;
    EXPECT_EQ(out.find("\nspng "), std::string::npos) << out;
    EXPECT_NE(out.find("\nmass 3 100 100 0 0 -1 1\n"), std::string::npos) << out;

    // A run that removes nothing says nothing.
    r = run({"--steps", "1", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(SimTest, ReaderMessagesGoToStandardErrorAndTheRunGoesOn)
{
    write_text(path("msg.qmf"),
               std::string(kHeader) + "xyzw 1\nmass 1 1 1 0 0 1 1\nspng 1 1 5 1 1 1\n");
    run_result r = run({"--steps", "2", "msg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Unknown command: xyzw\nSpring 1 not connected to existing mass\n");
}

TEST_F(SimTest, TraceHasTheHeaderStepZeroEveryKthAndTheLastStep)
{
    // A free mass at rest, a fixed one, and a deleted identifier between.
    write_text(path("t.qmf"), params("mass 3 10 20 1 -2 1 1\nmass 9 100 200 0 0 -2 1\n", 0.5));
    run_result r = run({"--steps", "7", "--every", "3", "--trace", "t.csv", "t"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string header;
    std::vector<trace_row> rows = read_trace("t.csv", &header);
    EXPECT_EQ(header, "step,time,index,x,y,vx,vy");
    std::string text = read_text(path("t.csv"));
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "step,time,index,x,y,vx,vy\n0,0,1,10,20,1,-2\n");
    ASSERT_EQ(rows.size(), 8u);
    const long steps[] = {0, 0, 3, 3, 6, 6, 7, 7};
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].step, steps[i]);
        EXPECT_EQ(rows[i].index, static_cast<int>(i % 2) + 1);
        EXPECT_DOUBLE_EQ(rows[i].time, 0.5 * static_cast<double>(rows[i].step));
    }
    // The free mass moves in a straight line; the fixed one stays.
    EXPECT_DOUBLE_EQ(rows[6].x, 10 + 1 * 3.5);
    EXPECT_DOUBLE_EQ(rows[6].y, 20 - 2 * 3.5);
    EXPECT_EQ(rows[7].x, 100);
    EXPECT_EQ(rows[7].y, 200);
}

TEST_F(SimTest, FreeFallFollowsHalfGTSquared)
{
    write_text(path("fall.qmf"), params("frce 0 1 10 0\nmass 1 300 500 2 0 1 1\n", 0.01));
    run_result r = run({"--steps", "200", "--every", "50", "--trace", "fall.csv", "fall"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<trace_row> rows = read_trace("fall.csv");
    ASSERT_EQ(rows.size(), 5u);
    for (const trace_row &row : rows) {
        double t = 0.01 * static_cast<double>(row.step);
        EXPECT_NEAR(row.time, t, 1e-12);
        EXPECT_NEAR(row.y, 500 - 5 * t * t, 1e-9);
        EXPECT_NEAR(row.vy, -10 * t, 1e-9);
        EXPECT_NEAR(row.x, 300 + 2 * t, 1e-9);
    }
}

TEST_F(SimTest, OscillatorPeriodIsTwoPiOverOmega)
{
    // A free mass of 1 on a spring of 4 to a fixed mass: omega = 2, so the
    // period is pi.  It starts 20 pixels out and at rest.
    write_text(path("osc.qmf"), params("mass 1 300 300 0 0 -1 1\n"
                                       "mass 2 420 300 0 0 1 1\n"
                                       "spng 1 1 2 4 0 100\n",
                                       0.001));
    run_result r = run({"--steps", "10000", "--every", "1", "--trace", "osc.csv", "osc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<trace_row> rows = read_trace("osc.csv");
    std::vector<double> crossings;  // times the mass passes its rest point going out
    double prev_t = 0, prev_d = 20;
    for (const trace_row &row : rows) {
        if (row.index != 2)
            continue;
        double d = row.x - 400;
        if (prev_d < 0 && d >= 0)
            crossings.push_back(prev_t + (row.time - prev_t) * (-prev_d) / (d - prev_d));
        prev_t = row.time;
        prev_d = d;
    }
    ASSERT_GE(crossings.size(), 3u);
    double period =
        (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(period, M_PI, 1e-5);
}

TEST_F(SimTest, TimeIsTheSumOfTheStepsTakenUnderTheAdaptiveStep)
{
    // No free mass, so every adaptive step is accepted at the error floor
    // and grows the step by 0.9 (prec / 1e-5)^(1/8); it is limited to 0.5
    // when the next step starts.
    write_text(path("ad.qmf"),
               params("adpt 1\nprec 1\nmass 1 10 10 0 0 -1 1\nmass 2 20 10 0 0 -1 1\n"
                      "spng 1 1 2 1 1 10\n",
                      0.025));
    run_result r = run({"--steps", "6", "--trace", "ad.csv", "ad"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<trace_row> rows = read_trace("ad.csv");
    ASSERT_EQ(rows.size(), 14u);
    double dt = 0.025, t = 0;
    for (long step = 1; step <= 6; step++) {
        if (dt > 0.5)
            dt = 0.5;
        t += dt;
        dt = dt * 0.9 * std::exp(-std::log(1e-05 / 1.0) / 8.0);
        EXPECT_NEAR(rows[static_cast<size_t>(2 * step)].time, t, 1e-12) << step;
    }
}

TEST_F(SimTest, ParametersAreClampedAfterLoadingAsThePanelDoes)
{
    write_text(path("c.qmf"), std::string(kHeader) +
                                  "step 5\ncmas 0\nprec 5000\n"
                                  "frce 0 0 20000000 400\nfrce 1 0 20000000 2\n"
                                  "mass 1 10 10 1 0 1 1\n");
    run_result r = run({"--steps", "1", "--trace", "c.csv", "--out", "c-out", "c"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<trace_row> rows = read_trace("c.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].time, 1.0);  // the time step of 5 came down to 1
    std::string out = read_text(path("c-out.qmf"));
    EXPECT_NE(out.find("\nstep 1\n"), std::string::npos);
    EXPECT_NE(out.find("\ncmas 0.01\n"), std::string::npos);
    EXPECT_NE(out.find("\nprec 1000\n"), std::string::npos);
    EXPECT_NE(out.find("\nfrce 0 0 10000000 360\n"), std::string::npos);
    // Force 1 has no slider bound to it while force 0's are shown.
    EXPECT_NE(out.find("\nfrce 1 0 20000000 2\n"), std::string::npos);
}

TEST_F(SimTest, WidthAndHeightPlaceTheWalls)
{
    // A mass moving right at 100 px per unit (1 px per step) hits the right
    // wall of an area 200 wide (its rim at x = 200 - radius 3) in step 47,
    // is put back on the wall and goes back for the other 53 steps.
    write_text(path("w.qmf"),
               std::string(kHeader) + "step 0.01\nwall 0 0 1 0\nmass 1 150.5 50 100 0 1 1\n");
    run_result r =
        run({"--steps", "100", "--width", "200", "--height", "100", "--out", "w-out", "w"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = read_text(path("w-out.qmf"));
    double x, y, vx, vy, m, el;
    int id;
    ASSERT_EQ(std::sscanf(out.substr(out.find("\nmass ") + 1).c_str(),
                          "mass %d %lf %lf %lf %lf %lf %lf", &id, &x, &y, &vx, &vy, &m, &el),
              7);
    EXPECT_EQ(vx, -100);
    EXPECT_EQ(x, 197 - 53);

    // With the default width the wall is far away.
    r = run({"--steps", "100", "--out", "w-out", "w"});
    ASSERT_EQ(r.status, 0);
    out = read_text(path("w-out.qmf"));
    EXPECT_NE(out.find("\nmass 1 250.5 50 100 0 1 1\n"), std::string::npos) << out;
}

// A big grid, of the size a step is shared among threads for, run for 50
// steps: the file written is the same to the byte whatever the thread
// count.
TEST_F(SimTest, ABigGridGivesTheSameFileOnAnyNumberOfThreads)
{
    const int n = 316;
    std::string text = std::string(kHeader) +
                       "frce 0 1 0.5 0\nfrce 3 1 10000 1\nvisc 0.1\nstck 0.2\nstep 0.025\n"
                       "wall 1 1 1 1\n";
    char line[160];
    for (int i = 0; i < n * n; i++) {
        const int r = i / n, c = i % n;
        // A small seeded wobble, so that no two springs are alike.
        const double jx = (i * 7919LL % 13) * 0.05, jy = (i * 104729LL % 11) * 0.05;
        std::snprintf(line, sizeof line, "mass %d %.17g %.17g 0 0 %s 0.9\n", i + 1,
                      60 + 3.0 * c + jx, 20 + 3.0 * r + jy, i % 5 ? "1" : "1.5");
        text += line;
    }
    int id = 0;
    grid_links(n, [&](int from, int to) {
        std::snprintf(line, sizeof line, "spng %d %d %d 100 1 3\n", ++id, from + 1, to + 1);
        text += line;
    });
    write_text(path("grid.qmf"), text);
    std::string first;
    for (const char *threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        const std::string out = std::string("out") + threads;
        run_result r = run({"--steps", "50", "--width", "1100", "--height", "1100", "--threads",
                            threads, "--out", out, "grid"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string written = read_text(path(out + ".qmf"));
        ASSERT_GT(written.size(), text.size() / 2);
        if (first.empty())
            first = written;
        else
            EXPECT_TRUE(written == first) << "the file differs from the one-thread run";
    }
    // The grid did move.
    EXPECT_EQ(first.find("mass 1 60 20 0 0 "), std::string::npos);
}

TEST_F(SimTest, ZeroStepsWritesTheFileAsTheWriterDoes)
{
    std::string text = std::string(kHeader) +
                       "cmas 1\nelas 1\nkspr 1\nkdmp 1\nfixm 0\nshws 1\ncent 2\n"
                       "frce 0 1 10 0\nfrce 1 0 5 2\nfrce 2 0 10 0\nfrce 3 0 10000 1\n"
                       "visc 0\nstck 0\nstep 0.025\nprec 1\nadpt 0\ngsnp 20 0\nwall 1 1 1 1\n"
                       "mass 1 100 200 1.5 -2 2 0.5\n"
                       "mass 2 0.100000000000000006 0.333333333333333315 0 0 -3 1\n"
                       "spng 1 1 2 1.5 0.25 0.100000000000000006\n";
    write_text(path("z.qmf"), text);
    run_result r = run({"--steps=0", "--out=copy", "z.qmf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(path("copy.qmf")), text);
}

// --- the energy file --------------------------------------------------------

// A pendulum under gravity on a damped spring, so every term changes.
std::string swinging(double dt)
{
    return params(
        "frce 0 1 10 0\n"
        "mass 1 300 400 0 0 -1 1\n"
        "mass 2 380 400 0 5 2 1\n"
        "spng 1 1 2 3 0.5 60\n",
        dt);
}

// The store of w, a new world, as the simulator has it after loading name
// (with its parameters clamped as the panel does).
void load_as_the_simulator_does(World &w, const std::string &name)
{
    ASSERT_EQ(load_file(w, name.c_str(), false), FS_OK) << name;
    clamp_to_sliders(w.params, 0);
}

TEST_F(SimTest, EnergyHasTheHeaderAndTheTraceRows)
{
    write_text(path("p.qmf"), swinging(0.025));
    run_result r =
        run({"--steps", "7", "--every", "3", "--energy", "e.csv", "--trace", "t.csv", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string header;
    std::vector<energy_row> rows = read_energy("e.csv", &header);
    EXPECT_EQ(header, "step,time,kinetic,spring,gravity,total");
    std::vector<trace_row> trace = read_trace("t.csv");
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(trace.size(), 2 * rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].step, trace[2 * i].step);
        EXPECT_EQ(rows[i].time, trace[2 * i].time);
        EXPECT_EQ(rows[i].e.total, rows[i].e.kinetic + rows[i].e.spring + rows[i].e.gravity);
    }
    EXPECT_EQ(rows.back().step, 7);
    // At step 0 the free mass of 2 moves at 5 px per unit, 20 px beyond
    // its spring's rest length, at height 400 under g = 10.
    EXPECT_EQ(rows[0].e.kinetic, 0.5 * 2 * 25);
    EXPECT_EQ(rows[0].e.spring, 0.5 * 3 * 20 * 20);
    EXPECT_EQ(rows[0].e.gravity, 2 * 10 * 400.0);
}

TEST_F(SimTest, EnergyAgreesWithTheStoreItDescribes)
{
    // The trace holds every mass to the last bit at the energy's steps: put
    // those states into the loaded structure and the energy of the store is
    // the row's, bit for bit, and so is what the status line shows.
    write_text(path("p.qmf"), swinging(0.025));
    run_result r =
        run({"--steps", "40", "--every", "4", "--energy", "e.csv", "--trace", "t.csv", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<energy_row> rows = read_energy("e.csv");
    std::vector<trace_row> trace = read_trace("t.csv");
    ASSERT_EQ(rows.size(), 11u);
    World w;
    load_as_the_simulator_does(w, path("p.qmf"));
    size_t t = 0;
    for (const energy_row &row : rows) {
        SCOPED_TRACE(row.step);
        for (; t < trace.size() && trace[t].step == row.step; t++) {
            mass_ref m = w.masses[trace[t].index];
            m.x = trace[t].x, m.y = trace[t].y, m.vx = trace[t].vx, m.vy = trace[t].vy;
        }
        energy e = compute_energy(w);
        EXPECT_EQ(row.e.kinetic, e.kinetic);
        EXPECT_EQ(row.e.spring, e.spring);
        EXPECT_EQ(row.e.gravity, e.gravity);
        EXPECT_EQ(row.e.total, e.total);
        char mine[STATUS_LINE_SIZE], theirs[STATUS_LINE_SIZE];
        format_status(mine, sizeof mine, current_status(w, row.time, 0.025, 10.0));
        run_status st = current_status(w, row.time, 0.025, 10.0);
        st.e = row.e;
        format_status(theirs, sizeof theirs, st);
        EXPECT_STREQ(mine, theirs);
    }
    EXPECT_EQ(t, trace.size());
    EXPECT_GT(rows.back().e.kinetic, 0.0);
}

// --hash prints one line, the hash of the state the run ended in: the same
// file and steps taken in this process give the same line; other steps or
// another thread count as documented (the same).
TEST_F(SimTest, HashIsTheFinalStatesAndTheOnlyOutput)
{
    write_text(path("a.qmf"), params("adpt 1\nprec 0.01\nfrce 0 1 10 30\n"
                                     "mass 1 300 400 0 0 -1 1\nmass 2 380 400 0 5 2 1\n"
                                     "mass 3 390 300 1 5 2 0.5\n"
                                     "spng 1 1 2 3 0.5 60\nspng 2 2 3 5 0.1 70\n",
                                     0.025));
    run_result r = run({"--steps", "40", "--hash", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    World w;
    load_as_the_simulator_does(w, path("a.qmf"));
    for (int i = 0; i < 40; i++)
        animate_obj(w);
    char text[STATE_HASH_TEXT_SIZE];
    EXPECT_EQ(r.out, std::string(format_state_hash(state_hash(w), text)) + "\n");

    EXPECT_NE(run({"--steps", "41", "--hash", "a"}).out, r.out);
    EXPECT_EQ(run({"--steps", "40", "--threads", "3", "--hash", "a"}).out, r.out);
    // With an output it still prints the line, and the output is written.
    run_result with_out = run({"--hash", "--steps=40", "--out", "b", "a"});
    EXPECT_EQ(with_out.out, r.out);
    EXPECT_TRUE(std::filesystem::exists(path("b.qmf")));
}

TEST_F(SimTest, EnergyThatCannotBeWrittenExitsWith1)
{
    write_text(path("p.qmf"), swinging(0.025));
    run_result r = run({"--steps", "1", "--energy", "no/such/e.csv", "p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quivermesh-sim: cannot write no/such/e.csv: No such file or directory\n");
    if (access("/dev/full", W_OK) == 0) {
        // The trace and the final structure are still written.
        r = run(
            {"--steps", "3", "--energy", "/dev/full", "--trace", "t.csv", "--out", "kept", "p"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quivermesh-sim: cannot write /dev/full: No space left on device\n");
        EXPECT_EQ(read_trace("t.csv").size(), 8u);
        EXPECT_EQ(read_text(path("kept.qmf")).rfind(kHeader, 0), 0u);
    }
}

// --- pictures -----------------------------------------------------------------

// A fixed ring, a free disc, the centre mass (a disc in its square) and a
// level spring between two small masses, nothing moving.
const char kStill[] =
    "cent 3\n"
    "mass 1 100 100 0 0 -1 1\n"   // the ring, radius 4
    "mass 2 300 200 0 0 5 1\n"    // a disc of radius 6
    "mass 3 200 400 0 0 1 1\n"    // the centre mass, radius 3
    "mass 4 400 300 0 0 0.5 1\n"  // the spring's ends, radius 2
    "mass 5 550 300 0 0 0.5 1\n"
    "spng 1 4 5 1 0 150\n";

const uint32_t kWhite = 0xffffff, kBlack = 0x000000;

// What a pixel of a picture at scale k must be: 1 ink, 0 paper, -1 either
// (the rims of discs and rings, where rasterisers may differ).
struct still_geometry {
    int k;
    int height;
    bool springs;

    // X's pixel centres sit on integers: the centre of pixel p at scale k.
    double at(int p) const { return (p + 0.5) / k - 0.5; }

    static int disc(double u, double v, double cx, double cy, double r)
    {
        double d = std::hypot(u - cx, v - cy);
        return d <= r - 0.75 ? 1 : (d >= r + 0.75 ? 0 : -1);
    }

    int expected(int px, int py) const
    {
        double u = at(px), v = at(py);
        // A mass at model (x, y) of radius r: its square's corner is
        // (x - r, height - y - r), its side 2r + 1.
        auto disc_of = [&](double x, double y, int r) {
            double c = r + 0.5;
            return disc(u, v, x - r + c, height - y - r + c, c);
        };
        int ink = 0, unsure = 0;
        auto add = [&](int side) {
            if (side == 1)
                ink = 1;
            else if (side < 0)
                unsure = 1;
        };
        add(disc_of(300, 200, 6));
        add(disc_of(400, 300, 2));
        add(disc_of(550, 300, 2));
        add(disc_of(200, 400, 3));
        // The ring: a one-pixel circle of radius 4.5 about the square's middle.
        double d = std::hypot(u - 100.5, v - (height - 100 - 4 + 4.5));
        if (std::fabs(d - 4.5) < 1.25)
            add(std::fabs(d - 4.5) <= 0.5 - 0.5 / k + 1e-9 && k > 1 ? 1 : -1);
        // The centre square: columns 197 and 204, rows height-403 and
        // height-396 (its corner at the disc's, width and height 7).
        double x0 = 197, y0 = height - 403, x1 = 204, y1 = height - 396;
        bool on_rows =
            (std::fabs(v - y0) < 0.5 || std::fabs(v - y1) < 0.5) && u > x0 - 0.5 && u < x1 + 0.5;
        bool on_cols =
            (std::fabs(u - x0) < 0.5 || std::fabs(u - x1) < 0.5) && v > y0 - 0.5 && v < y1 + 0.5;
        if (on_rows || on_cols)
            add(1);
        // The spring along row height - 300 from column 400 to 550.
        if (springs && std::fabs(v - (height - 300)) < 0.5 && u > 399.5 && u < 550.5)
            add(1);
        return ink ? 1 : (unsure ? -1 : 0);
    }
};

struct still_case {
    int scale;
    bool springs, reverse;
};

TEST_F(SimTest, PngOfAKnownStructureHasInkExactlyUnderEachObject)
{
    const still_case cases[] = {{1, true, false}, {2, true, false}, {1, false, false},
                                {2, false, true}, {1, true, true},  {3, true, false}};
    for (const still_case &c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + (c.springs ? " springs" : " no springs") +
                     (c.reverse ? " reversed" : ""));
        write_text(path("s.qmf"),
                   params(std::string(c.springs ? "shws 1\n" : "shws 0\n") + kStill, 0.025));
        std::vector<std::string> words = {"--steps",  "0",     "--width", "640",
                                          "--height", "480",   "--scale", std::to_string(c.scale),
                                          "--png",    "s.png", "s"};
        if (c.reverse)
            words.insert(words.begin(), "--reverse");
        run_result r = run(words);
        ASSERT_EQ(r.status, 0) << r.err;
        decoded_image im;
        std::string why;
        ASSERT_TRUE(read_png(path("s.png"), &im, &why)) << why;
        ASSERT_EQ(im.width, 640 * c.scale);
        ASSERT_EQ(im.height, 480 * c.scale);
        const uint32_t ink = c.reverse ? kBlack : kWhite, paper = c.reverse ? kWhite : kBlack;
        still_geometry g{c.scale, 480, c.springs};
        long inked = 0, checked = 0, wrong = 0;
        for (int y = 0; y < im.height; y++)
            for (int x = 0; x < im.width; x++) {
                uint32_t p = im.at(x, y);
                if (p != ink && p != paper) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is neither colour: " << std::hex
                                  << p;
                    return;
                }
                int want = g.expected(x, y);
                if (want < 0)
                    continue;
                checked++;
                inked += want;
                if ((p == ink) != (want == 1) && wrong++ < 10)
                    ADD_FAILURE() << "pixel " << x << "," << y << " should be "
                                  << (want ? "ink" : "paper");
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inked, (c.springs ? 250 : 100) * c.scale * c.scale);
        // The ring is drawn: its four points on the axes are ink, its
        // middle paper.
        double cx = 100.5, cy = 480 - 100 - 4 + 4.5;
        for (auto [dx, dy] : {std::pair{4.5, 0.0}, {-4.5, 0.0}, {0.0, 4.5}, {0.0, -4.5}}) {
            int px = static_cast<int>(std::floor((cx + dx + 0.5) * c.scale));
            int py = static_cast<int>(std::floor((cy + dy + 0.5) * c.scale));
            EXPECT_EQ(im.at(px, py), ink) << "ring at " << dx << "," << dy;
        }
        EXPECT_EQ(
            im.at(static_cast<int>((cx + 0.5) * c.scale), static_cast<int>((cy + 0.5) * c.scale)),
            paper);
    }
}

// The words of a short run of a swinging structure writing pictures.
std::vector<std::string> picture_run(std::vector<std::string> extra)
{
    std::vector<std::string> w = {"--steps", "40",  "--every",  "10",
                                  "--width", "320", "--height", "240"};
    w.insert(w.end(), extra.begin(), extra.end());
    w.push_back("p");
    return w;
}

std::string swinging_small()
{
    return params(
        "frce 0 1 10 0\nmass 1 100 200 0 0 -1 1\nmass 2 180 200 0 5 2 1\nspng 1 1 2 3 0.5 60\n",
        0.02);
}

TEST_F(SimTest, FramesAreNumberedFilesOfEveryTracedStep)
{
    write_text(path("p.qmf"), swinging_small());
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    run_result r = run({"--steps", "7", "--every", "3", "--width", "320", "--height", "240",
                        "--frames", "out/f%03d.png", "--png", "last.png", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(path("out")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f000.png", "f001.png", "f002.png", "f003.png"}));
    decoded_image first, last, final_png;
    std::string why;
    ASSERT_TRUE(read_png(path("out/f000.png"), &first, &why)) << why;
    ASSERT_TRUE(read_png(path("out/f003.png"), &last, &why)) << why;
    ASSERT_TRUE(read_png(path("last.png"), &final_png, &why)) << why;
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 240);
    EXPECT_NE(first.px, last.px) << "the mass swings";
    EXPECT_EQ(last.px, final_png.px) << "the last frame is the final state";
}

TEST_F(SimTest, GifHasTheFramesTheirDelaysAndLoops)
{
    write_text(path("p.qmf"), swinging_small());
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    // Ten steps of 0.02 at speed 5: 4 cs a frame.
    run_result r = run(picture_run({"--speed", "5", "--gif", "p.gif", "--frames", "out/%d.png"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    decoded_gif gif;
    std::string why;
    ASSERT_TRUE(read_gif(path("p.gif"), &gif, &why)) << why;
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 240);
    EXPECT_EQ(gif.loops, 0);
    ASSERT_EQ(gif.frames.size(), 5u);
    EXPECT_EQ(gif.delays, (std::vector<int>{4, 4, 4, 4, 4}));
    // Each frame, as a viewer composes it, is the PNG of the same step.
    for (size_t i = 0; i < gif.frames.size(); i++) {
        decoded_image png;
        ASSERT_TRUE(read_png(path("out/" + std::to_string(i) + ".png"), &png, &why)) << why;
        EXPECT_EQ(gif.frames[i].px, png.px) << "frame " << i;
    }

    // Smooth and at scale 2: the same frames and delays, larger, with grey
    // levels between the colours.
    r = run(picture_run({"--speed", "5", "--gif", "s.gif", "--smooth", "--scale", "2"}));
    ASSERT_EQ(r.status, 0) << r.err;
    decoded_gif smooth;
    ASSERT_TRUE(read_gif(path("s.gif"), &smooth, &why)) << why;
    EXPECT_EQ(smooth.width, 640);
    EXPECT_EQ(smooth.delays, gif.delays);
    bool grey = false;
    for (uint32_t p : smooth.frames[0].px)
        grey = grey || (p != kWhite && p != kBlack);
    EXPECT_TRUE(grey);
}

TEST_F(SimTest, GifDelaysFollowTheSimulatedTimeUnderTheAdaptiveStep)
{
    write_text(path("ad.qmf"),
               params("adpt 1\nprec 1\nmass 1 10 10 0 0 -1 1\nmass 2 20 10 0 0 -1 1\n"
                      "spng 1 1 2 1 1 10\n",
                      0.025));
    run_result r = run({"--steps", "6", "--every", "1", "--speed", "0.1", "--gif", "ad.gif",
                        "--trace", "ad.csv", "--width", "64", "--height", "48", "ad"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<trace_row> rows = read_trace("ad.csv");
    decoded_gif gif;
    std::string why;
    ASSERT_TRUE(read_gif(path("ad.gif"), &gif, &why)) << why;
    ASSERT_EQ(gif.delays.size(), 7u);
    for (size_t i = 0; i + 1 < gif.delays.size(); i++) {
        double sim = rows[2 * (i + 1)].time - rows[2 * i].time;
        EXPECT_EQ(gif.delays[i], static_cast<int>(std::lround(100 * sim / 0.1))) << i;
    }
    EXPECT_EQ(gif.delays[6], gif.delays[5]);
    EXPECT_LT(gif.delays[0], gif.delays[2]);
}

TEST_F(SimTest, GifThatCannotKeepItsSpeedSaysSoAndSuggestsAnEvery)
{
    write_text(path("p.qmf"), swinging_small());
    // Frames of one step, 0.002 s at speed 10, are shown for 0.02 s.
    run_result r = run(picture_run({"--every", "1", "--gif", "p.gif"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.err,
        "quivermesh-sim: --gif plays at speed 1, not 10: its frames of 0.002 s are shown for whole "
        "centiseconds, at least 2; --every 10 gives frames of 0.02 s\n");
    // Without --every the GIF's frames are chosen to play at the speed
    // asked, ten steps apart; the trace, the energy and the frames keep
    // every step.
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    std::vector<std::string> w = {"--steps",  "40",      "--width",  "320",        "--height",
                                  "240",      "--gif",   "q.gif",    "--trace",    "q.csv",
                                  "--energy", "q-e.csv", "--frames", "out/%d.png", "p"};
    r = run(w);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_trace("q.csv").size(), 2 * 41u);
    EXPECT_EQ(read_energy("q-e.csv").size(), 41u);
    decoded_gif gif;
    std::string why;
    ASSERT_TRUE(read_gif(path("q.gif"), &gif, &why)) << why;
    EXPECT_EQ(gif.delays, (std::vector<int>{2, 2, 2, 2, 2}));
    ASSERT_EQ(gif.frames.size(), 5u);
    for (size_t i = 0; i < gif.frames.size(); i++) {
        decoded_image png;
        ASSERT_TRUE(read_png(path("out/" + std::to_string(10 * i) + ".png"), &png, &why)) << why;
        EXPECT_EQ(gif.frames[i].px, png.px) << "frame " << i;
    }
    EXPECT_TRUE(std::filesystem::exists(path("out/40.png")));
    EXPECT_FALSE(std::filesystem::exists(path("out/41.png")));

    // The last step is the GIF's last frame, between its steps or not.
    w[1] = "45";
    r = run(w);
    ASSERT_EQ(r.status, 0) << r.err;
    decoded_gif longer;
    ASSERT_TRUE(read_gif(path("q.gif"), &longer, &why)) << why;
    ASSERT_EQ(longer.frames.size(), 6u);
    decoded_image last;
    ASSERT_TRUE(read_png(path("out/45.png"), &last, &why)) << why;
    EXPECT_EQ(longer.frames.back().px, last.px);
}

TEST_F(SimTest, BadPictureOptionsAreUsageErrors)
{
    write_text(path("a.qmf"), kHeader);
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "f.png", "a"},
        {"--frames", "%d-%d.png", "a"},
        {"--frames", "%s.png", "a"},
        {"--frames", "%f.png", "a"},
        {"--frames", "%ld.png", "a"},
        {"--frames", "%*d.png", "a"},
        {"--frames", "f%", "a"},
        {"--frames", "%n.png", "a"},
        {"--frames", "%%.png", "a"},
        {"--frames", "%1$d.png", "a"},
        {"--scale", "0", "a"},
        {"--scale", "9", "a"},
        {"--speed", "0", "a"},
        {"--speed", "-1", "a"},
        {"--speed", "max", "a"},
        {"--speed", "inf", "a"},
        {"--speed", "nan", "a"},
        {"--gif"},
        {"--png", "x.png", "--width", "20000", "--scale", "2", "a"},
    };
    for (const auto &words : cases)
        expect_usage_error(words);
    // A picture that large is fine when none is asked for.
    EXPECT_EQ(run({"--steps", "0", "--width", "20000", "--scale", "2", "a"}).status, 0);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.qmf", "stderr", "stdout"}));
}

TEST_F(SimTest, PicturesThatCannotBeWrittenExitWith1AndLeaveNothing)
{
    write_text(path("p.qmf"), swinging_small());
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"--frames", "no/dir/%d.png"},
         "quivermesh-sim: cannot write no/dir/0.png: No such file or directory\n"},
        {{"--gif", "no/dir/a.gif"},
         "quivermesh-sim: cannot write no/dir/a.gif: No such file or directory\n"},
        {{"--png", "no/dir/a.png"},
         "quivermesh-sim: cannot write no/dir/a.png: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> w = c.words;
        for (const char *more : {"--trace", "t.csv", "--steps", "3", "p"})
            w.push_back(more);
        run_result r = run(w);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> left;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir_))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        // The trace is kept only when the run went on: a PNG of the final
        // state fails after it.
        std::vector<std::string> want = {"p.qmf", "stderr", "stdout"};
        if (c.words[0] == "--png")
            want = {"p.qmf", "stderr", "stdout", "t.csv"};
        EXPECT_EQ(left, want);
        std::filesystem::remove(path("t.csv"));
    }

    // A frame named as the input is refused, and the input kept.
    write_text(path("f0.qmf"), swinging_small());
    run_result r = run({"--frames", "f%d.qmf", "--steps", "3", "f0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "quivermesh-sim: --frames f0.qmf names the input file; it would be overwritten\n");
    EXPECT_EQ(read_text(path("f0.qmf")), swinging_small());
    for (const char *option : {"--png", "--gif"}) {
        r = run({option, "p.qmf", "p"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("quivermesh-sim: ") + option +
                             " p.qmf names the input file; it would be overwritten\n");
    }
    EXPECT_EQ(read_text(path("p.qmf")), swinging_small());
}

TEST_F(SimTest, PicturesLeaveTheOtherOutputsByteForByte)
{
    write_text(path("p.qmf"), swinging_small());
    ASSERT_EQ(run({"--steps", "30", "--every", "5", "--trace", "a.csv", "--energy", "a-e.csv",
                   "--out", "a", "p"})
                  .status,
              0);
    ASSERT_EQ(run({"--steps",  "30",      "--every", "5",     "--trace",  "b.csv", "--energy",
                   "b-e.csv",  "--out",   "b",       "--gif", "b.gif",    "--png", "b.png",
                   "--frames", "b%d.png", "--scale", "2",     "--smooth", "p"})
                  .status,
              0);
    EXPECT_EQ(read_text(path("a.csv")), read_text(path("b.csv")));
    EXPECT_EQ(read_text(path("a-e.csv")), read_text(path("b-e.csv")));
    EXPECT_EQ(read_text(path("a.qmf")), read_text(path("b.qmf")));
}

// --- the lab's options --------------------------------------------------

// Masses numbered 3 and 7 in the file: the second is store index 2, and
// the options name it 7, as the file does.
const char kTwoOscillators[] =
    "mass 3 100 300 0 0 -1 1\n"
    "mass 7 200 300 0 0 2 1\n"
    "mass 9 300 300 0 0 -1 1\n"
    "spng 1 3 7 8 0 80\n"
    "spng 2 7 9 8 0 80\n";

TEST_F(SimTest, ProbeAddsTheMassesColumnsAsTheTraceHasThem)
{
    write_text(path("o.qmf"), params(kTwoOscillators, 0.01));
    run_result r = run({"--steps", "25", "--every", "10", "--probe", "7", "--energy", "e.csv",
                        "--trace", "t.csv", "o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string header;
    std::vector<energy_row> rows = read_energy("e.csv", &header);
    EXPECT_EQ(header, "step,time,kinetic,spring,gravity,total,x7,y7,vx7,vy7,speed7");
    // Each row: the energy file's columns, then the mass's as the trace
    // writes them (index 2 in the store), then its speed.
    std::string energy_text = read_text(path("e.csv")), trace_text = read_text(path("t.csv"));
    size_t line_start = energy_text.find('\n') + 1;
    int lines = 0;
    for (size_t end; (end = energy_text.find('\n', line_start)) != std::string::npos;
         line_start = end + 1, lines++) {
        std::string line = energy_text.substr(line_start, end - line_start);
        std::string step = line.substr(0, line.find(','));
        std::string time =
            line.substr(step.size() + 1, line.find(',', step.size() + 1) - step.size() - 1);
        std::string key = "\n" + step + "," + time + ",2,";
        size_t at = trace_text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        std::string traced =
            trace_text.substr(at + key.size(), trace_text.find('\n', at + 1) - at - key.size());
        // x,y,vx,vy of the trace are the probe's first four columns.
        size_t probe_at = 0;
        for (int comma = 0; comma < 6; comma++)
            probe_at = line.find(',', probe_at) + 1;
        EXPECT_EQ(line.substr(probe_at, traced.size() + 1), traced + ",") << line;
        double vx = 0, vy = 0, speed = -1;
        double px = 0, py = 0;
        ASSERT_EQ(std::sscanf(traced.c_str(), "%lf,%lf,%lf,%lf", &px, &py, &vx, &vy), 4);
        ASSERT_EQ(std::sscanf(line.c_str() + probe_at + traced.size() + 1, "%lf", &speed), 1);
        EXPECT_EQ(speed, std::sqrt(vx * vx + vy * vy));
    }
    EXPECT_EQ(lines, 4);  // steps 0, 10, 20, 25
    EXPECT_EQ(rows.size(), 4u);
}

TEST_F(SimTest, ProbeAndPeriodNameMassesTheFileHas)
{
    write_text(path("o.qmf"), params(kTwoOscillators, 0.01));
    const std::vector<std::vector<std::string>> cases = {
        {"--probe", "-1", "o"},
        {"--probe", "x", "o"},
        {"--period", "2.5", "o"},
        {"--probe", "3", "--probe", "3", "o"},
        {"--period", "3", "--period=3", "o"},
        {"--plot", "", "o"},
        {"--probe", "o"},
        {"--probe", "1", "--probe", "2", "--probe", "3", "--probe", "4", "--probe", "5", "o"},
    };
    for (const auto &words : cases)
        expect_usage_error(words);
    // A number the file does not give: exit 2 after the load, nothing written.
    for (const char *option : {"--probe", "--period"}) {
        run_result r = run({option, "2", "--energy", "e.csv", "o"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("quivermesh-sim: ") + option + " 2: o has no mass 2\n");
        EXPECT_FALSE(std::filesystem::exists(path("e.csv")));
    }
    EXPECT_EQ(run({"--probe", "9", "--period", "3", "o"}).status, 0);
}

TEST_F(SimTest, PeriodPrintsTheMeanSpreadAndCountOfTheIntervals)
{
    // The example: a mass of 1 on a spring of 1, so the period is 2 pi.
    std::string example = std::string(QM_SOURCE_DIR) + "/examples/spring.qmf";
    run_result r = run({"--steps", "60000", "--period", "2", "--period", "1", example});
    ASSERT_EQ(r.status, 0) << r.err;
    long id = 0;
    double t = 0, spread = -1;
    int n = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "period %ld %lf %lf %d\n", &id, &t, &spread, &n), 4)
        << r.out;
    EXPECT_EQ(id, 2);
    EXPECT_NEAR(t / (2 * M_PI), 1.0, 1e-9);
    EXPECT_GE(spread, 0.0);
    EXPECT_LT(spread, 1e-9);
    EXPECT_EQ(n, 7);  // 60 time units: 9 crossings, the first two against the mean
    // The fixed mass has none; the lines come in the order given.
    EXPECT_NE(r.out.find("\nperiod 1 none\n"), std::string::npos) << r.out;
    // A run shorter than a period has none either.
    r = run({"--steps", "100", "--period", "2", example});
    EXPECT_EQ(r.out, "period 2 none\n");
}

TEST_F(SimTest, PlotDrawsTheEnergiesAndEachProbesGraph)
{
    std::string example = std::string(QM_SOURCE_DIR) + "/examples/spring.qmf";
    run_result r = run({"--steps", "20000", "--every", "10", "--plot", "p.png", example});
    ASSERT_EQ(r.status, 0) << r.err;
    decoded_image one, two;
    std::string why;
    ASSERT_TRUE(read_png(path("p.png"), &one, &why)) << why;
    r = run({"--steps", "20000", "--every", "10", "--probe", "2", "--probe", "1", "--plot", "q.png",
             "--scale", "2", example});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(read_png(path("q.png"), &two, &why)) << why;
    EXPECT_EQ(one.width, 800);
    EXPECT_EQ(two.width, 1600);
    // Each probe adds a graph below the energies.
    EXPECT_GT(two.height, 2 * one.height + 2 * 2 * 150);

    // The energy is conserved: the black of E lies along one row of the
    // plot, while the orange of K spans its swing from 0 to 800 on an axis
    // from 0 to E = 4750 with a twentieth more on each side, 300 pixels
    // high: 46 pixels.
    auto rgb = [](uint32_t p) { return p & 0xffffffu; };
    int e_top = one.height, e_bottom = -1, k_top = one.height, k_bottom = -1;
    for (int y = 40; y < 330; y++)
        for (int x = 120; x < 760; x++) {
            uint32_t c = rgb(one.at(x, y));
            int rr = c >> 16 & 255, gg = c >> 8 & 255, bb = c & 255;
            if (rr < 40 && gg < 40 && bb < 40)
                e_top = std::min(e_top, y), e_bottom = std::max(e_bottom, y);
            if (rr > 200 && gg > 130 && gg < 190 && bb < 60)
                k_top = std::min(k_top, y), k_bottom = std::max(k_bottom, y);
        }
    ASSERT_GE(e_bottom, 0);
    EXPECT_LE(e_bottom - e_top, 2);
    ASSERT_GE(k_bottom, 0);
    EXPECT_NEAR(k_bottom - k_top, 300.0 * 800 / (4750 * 1.1), 3);
    // The probe's graph: vermilion below the energies.
    int probe_px = 0;
    for (int y = 2 * 400; y < two.height; y++)
        for (int x = 0; x < two.width; x++) {
            uint32_t c = rgb(two.at(x, y));
            if ((c >> 16 & 255) > 190 && (c >> 8 & 255) > 70 && (c >> 8 & 255) < 120 &&
                (c & 255) < 40)
                probe_px++;
        }
    EXPECT_GT(probe_px, 1000);
}

TEST_F(SimTest, APlotThatCannotBeWrittenExitsWith1)
{
    write_text(path("o.qmf"), params(kTwoOscillators, 0.01));
    run_result r = run({"--steps", "5", "--plot", "no/such/folder/p.png", "--out", "x", "o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write no/such/folder/p.png"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(path("x.qmf")));
}

}  // namespace
