// A structure of a million masses: every batch of shapes reaches the server
// in requests it accepts, so the program draws the whole grid, to its last
// mass, and stays up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_session.h"
#include "grid_links.h"

using namespace e2e;

namespace {

// A SIDE x SIDE grid at half-pixel spacing: 500 x 500 pixels of the drawing
// area, its first mass at (LEFT, BOTTOM), its last at the top right.
const int SIDE = 1000;
const double SPACING = 0.5, LEFT = 50, BOTTOM = 20;
const double FAR = (SIDE - 1) * SPACING;

struct Grid {
    const char *name;
    bool small_requests;  // the server takes requests of at most 1 MB
    bool springs;         // the grid's springs, shown; else none
    bool fixed;           // fixed masses, drawn as rings
};

// Written with plain numbers, so that the file stays small and quick to read.
std::string grid_file(const Grid &g)
{
    std::string text =
        "#1.0 *** Quivermesh data file\n"
        "cmas 1\nelas 1\nkspr 1\nkdmp 1\nfixm 0\nshws 1\ncent -1\n"
        "frce 0 0 10 0\nfrce 1 0 5 2\nfrce 2 0 10 0\nfrce 3 0 10000 1\n"
        "visc 0\nstck 0\nstep 0.025\nprec 1\nadpt 0\ngsnp 20 0\nwall 1 1 1 1\n";
    char line[96];
    for (int r = 0; r < SIDE; r++)
        for (int c = 0; c < SIDE; c++) {
            int n = std::snprintf(line, sizeof line, "mass %d %g %g 0 0 %d 1\n", r * SIDE + c + 1,
                                  LEFT + c * SPACING, BOTTOM + r * SPACING, g.fixed ? -1 : 1);
            text.append(line, (size_t)n);
        }
    if (g.springs) {
        int index = 0;
        grid_links(SIDE, [&](int from, int to) {
            int n = std::snprintf(line, sizeof line, "spng %d %d %d 1 1 1\n", ++index, from + 1,
                                  to + 1);
            text.append(line, (size_t)n);
        });
    }
    return text;
}

class BigGrid : public ::testing::TestWithParam<Grid> {};

TEST_P(BigGrid, IsDrawnToItsLastMassAndTheProgramStaysUp)
{
    const Grid &g = GetParam();
    std::vector<std::string> server_args;
    if (g.small_requests)
        server_args = {"-maxbigreqsize", "1"};
    Session s("1280x1024x24", server_args);
    s.scratch.write("grid.qmf", grid_file(g));
    ASSERT_EQ(s.start(), "");
    Driver &d = s.drv;
    const int h = d.draw_height();
    const int first_x = (int)LEFT, first_y = h - (int)BOTTOM;
    const int last_x = (int)(LEFT + FAR), last_y = h - (int)(BOTTOM + FAR);
    const int half = 2, full = (2 * half + 1) * (2 * half + 1);

    s.file_command(panel::load_file, s.scratch.file("grid"));
    EXPECT_TRUE(d.wait_drawing(
        [&](const Image &img) {
            return !s.prog->running() || (d.ink_near(img, first_x, first_y, half) > 0 &&
                                          d.ink_near(img, last_x, last_y, half) > 0);
        },
        60000))
        << "the grid is not drawn to its last mass; stderr:\n"
        << s.prog->stderr_text();
    ASSERT_TRUE(s.prog->running()) << "the program ended; stderr:\n" << s.prog->stderr_text();
    {
        // Beyond the last mass's disc or ring the area stays empty.
        Image img = d.grab(d.drawing());
        EXPECT_EQ(d.ink_near(img, last_x + 12, last_y, half), 0);
        EXPECT_EQ(d.ink_near(img, last_x, last_y - 12, half), 0);
    }

    // Selected, every shape is drawn again in the half-tone: the last
    // mass's corner is neither empty nor solid.
    d.click_panel(panel::select_all);
    EXPECT_TRUE(d.wait_drawing(
        [&](const Image &img) {
            int ink = d.ink_near(img, last_x, last_y, half);
            return !s.prog->running() || (ink > 0 && ink < full);
        },
        60000))
        << "the selected grid is not drawn to its last mass; stderr:\n"
        << s.prog->stderr_text();
    ASSERT_TRUE(s.prog->running()) << "the program ended; stderr:\n" << s.prog->stderr_text();

    // The recovery file of a million masses takes a moment at Quit.
    EXPECT_TRUE(s.quits_cleanly(60000));
}

INSTANTIATE_TEST_SUITE_P(Grids, BigGrid,
                         ::testing::Values(Grid{"FourMillionSprings", false, true, false},
                                           Grid{"DiscsInSmallRequests", true, false, false},
                                           Grid{"RingsInSmallRequests", true, false, true}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
