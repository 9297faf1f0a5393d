// Spring mode while the simulation runs: buttons 1 and 2 pull a mass
// through the rubber band, button 3 draws a still line; only a release of
// button 1 or 3 over another mass makes a spring.
#include <gtest/gtest.h>

#include "e2e_session.h"
#include "qmf.h"

using namespace e2e;

namespace {

struct PullCase {
    const char *name;
    int button;
    bool pulls;         // the mass follows the pointer while held
    bool makes_spring;  // a release over the other mass joins them
};

class PullTest : public SessionTestWithParam<PullCase> {};

TEST_P(PullTest, RunningSpringDrag)
{
    const PullCase &c = GetParam();
    s.panel_click(panel::mass);
    d.click(dw, 200, 200);
    d.click(dw, 400, 200);
    s.panel_click(panel::spring);
    s.panel_click(panel::go);

    d.move(dw, 200, 200);
    d.press(c.button);
    for (int i = 1; i <= 5; i++)
        d.move(dw, 200, 200 + 30 * i);
    ASSERT_TRUE(d.barrier());
    if (c.pulls) {
        EXPECT_TRUE(d.wait_drawing([&](const Image &img) {
            return d.ink_near(img, 200, 200, 4) == 0;
        })) << "the held mass was not pulled";
    } else {
        // The running animation refreshes under the line and draws it again:
        // wait for a picture with it.
        EXPECT_TRUE(d.wait_drawing([&](const Image &img) {
            return d.ink_near(img, 200, 200, 1) == 9 &&
                   img.count(d.black(), 199, 260, 201, 290) > 0;
        })) << "the mass moved without a rubber band, or no still rubber line";
    }
    for (int i = 1; i <= 5; i++)
        d.move(dw, 200 + 40 * i, 350 - 30 * i);
    d.release(c.button);
    ASSERT_TRUE(d.barrier());
    s.panel_click(panel::go);

    s.file_command(panel::save_file, s.scratch.file("pulled"));
    qmf_file f = parse_qmf(s.scratch.read("pulled.qmf"));
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.masses.size(), 2u);
    ASSERT_EQ(f.springs.size(), c.makes_spring ? 1u : 0u);
    if (c.makes_spring) {
        EXPECT_EQ(f.springs[0].m1, f.masses[0].id);
        EXPECT_EQ(f.springs[0].m2, f.masses[1].id);
    }
    if (c.pulls) {
        EXPECT_NE(f.masses[0].y, h - 200.0);
    } else {
        EXPECT_EQ(f.masses[0].x, 200);
        EXPECT_EQ(f.masses[0].y, h - 200);
        EXPECT_EQ(f.masses[0].vy, 0.0);
    }
    // Unless a new spring ties it to the moving mass, the other mass stays.
    if (!(c.pulls && c.makes_spring)) {
        EXPECT_EQ(f.masses[1].x, 400);
        EXPECT_EQ(f.masses[1].y, h - 200);
    }

    EXPECT_TRUE(s.quits_cleanly());
}

INSTANTIATE_TEST_SUITE_P(Buttons, PullTest,
                         ::testing::Values(PullCase{"Button2PullsOnly", 2, true, false},
                                           PullCase{"Button1PullsAndJoins", 1, true, true},
                                           PullCase{"Button3DrawsAndJoins", 3, false, true}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
