// quivermesh-sim end to end: options, exit statuses, messages, the trace and
// known answers of the physics read from it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/quivermesh.h"
#include "grid_links.h"
#include "text_file.h"

#ifndef QM_SIM
#define QM_SIM ""
#endif

namespace {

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
            if (std::sscanf(line.c_str(), "%ld,%lf,%d,%lf,%lf,%lf,%lf", &r.step, &r.time, &r.index, &r.x, &r.y,
                            &r.vx, &r.vy) == 7)
                rows.push_back(r);
            else
                ADD_FAILURE() << "bad trace line: " << line;
        }
        return rows;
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
    for (const char *opt : {"--steps", "--width", "--height", "--out", "--trace", "--every", "--threads",
                            "--version"})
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
    };
    for (const auto &words : cases) {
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
}

TEST_F(SimTest, InputThatCannotBeLoadedExitsWith1NamingFileAndReason)
{
    run_result r = run({"missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quivermesh-sim: cannot load missing.qmf: No such file or directory\n");

    write_text(path("old.qmf"), "#1.1 *** Quivermesh data file\n");
    r = run({"old.qmf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quivermesh-sim: cannot load old.qmf: not a Quivermesh data file of version #1.0\n");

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
    EXPECT_EQ(r.err, "quivermesh-sim: cannot write no/such/dir/out.qmf: No such file or directory\n");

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

TEST_F(SimTest, ReaderMessagesGoToStandardErrorAndTheRunGoesOn)
{
    write_text(path("msg.qmf"), std::string(kHeader) + "xyzw 1\nmass 1 1 1 0 0 1 1\nspng 1 1 5 1 1 1\n");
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
    double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(period, M_PI, 1e-5);
}

TEST_F(SimTest, TimeIsTheSumOfTheStepsTakenUnderTheAdaptiveStep)
{
    // No free mass, so every adaptive step is accepted at the error floor
    // and grows the step by 0.9 (prec / 1e-5)^(1/8); it is limited to 0.5
    // when the next step starts.
    write_text(path("ad.qmf"), params("adpt 1\nprec 1\nmass 1 10 10 0 0 -1 1\nmass 2 20 10 0 0 -1 1\n"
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
    write_text(path("w.qmf"), std::string(kHeader) + "step 0.01\nwall 0 0 1 0\nmass 1 150.5 50 100 0 1 1\n");
    run_result r = run({"--steps", "100", "--width", "200", "--height", "100", "--out", "w-out", "w"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = read_text(path("w-out.qmf"));
    double x, y, vx, vy, m, el;
    int id;
    ASSERT_EQ(std::sscanf(out.substr(out.find("\nmass ") + 1).c_str(), "mass %d %lf %lf %lf %lf %lf %lf", &id, &x,
                          &y, &vx, &vy, &m, &el),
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

} // namespace
