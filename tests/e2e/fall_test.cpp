// A structure built with the mouse falls under gravity and comes to rest on
// the floor.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>

#include "e2e_session.h"
#include "qmf.h"

using namespace e2e;

namespace {

class Fall : public SessionTest {};

TEST_F(Fall, BuiltStructureFallsAndRestsOnTheFloor)
{
    // Elasticity 0: a mass that hits a wall keeps no speed.
    s.panel_click(panel::elasticity_box);
    d.type("0");
    d.key(XK_Return);  // the pointer is still on the panel

    // Two masses placed freely, a third with grid snap on: (309, 97) lies
    // nearest the grid point (300, 100).
    s.panel_click(panel::mass);
    d.click(dw, 100, 100);
    d.click(dw, 200, 100);
    s.panel_click(panel::grid_snap);
    d.click(dw, 309, 97);
    ASSERT_TRUE(d.barrier());
    {
        Image img = d.grab(dw);
        EXPECT_GT(d.ink_near(img, 100, 100, 1), 5);
        EXPECT_GT(d.ink_near(img, 200, 100, 1), 5);
        EXPECT_GT(d.ink_near(img, 300, 100, 1), 5) << "the snapped mass is not at (300, 100)";
        EXPECT_EQ(d.ink_near(img, 309, 97, 0), 0);
        // No spring yet: the middle between two masses is empty.
        EXPECT_EQ(d.ink_near(img, 150, 100, 0), 0);
    }

    // Two springs.
    s.panel_click(panel::spring);
    d.drag(dw, 100, 100, 200, 100, 1);
    d.drag(dw, 200, 100, 300, 100, 1);
    ASSERT_TRUE(d.barrier());
    {
        Image img = d.grab(dw);
        EXPECT_GT(d.ink_near(img, 150, 100, 0), 0) << "no spring from the first to the second mass";
        EXPECT_GT(d.ink_near(img, 250, 100, 0), 0) << "no spring from the second to the third mass";
    }

    // Gravity on, Go.
    s.panel_click(panel::gravity);
    s.panel_click(panel::go);

    // The chain lands flat: ink on the bottom rows under the three masses,
    // nothing left at the height where they were built, and no more change.
    auto resting = [&](const Image &img) {
        for (int x : {100, 150, 200, 250, 300})
            if (img.count(d.black(), x - 1, h - 12, x + 1, h - 1) == 0)
                return false;
        // The last column lies under the main window's edge.
        return img.count(d.black(), 0, 0, img.width() - 3, h - 40) == 0;
    };
    if (!d.wait_drawing_settled(resting)) {
        d.grab(d.main_win()).save_ppm(s.scratch.file("unsettled.ppm"));
        d.grab(dw).save_ppm(s.scratch.file("unsettled-draw.ppm"));
        ADD_FAILURE() << "the structure did not come to rest on the floor";
    }

    // Stop, and read the state back through a saved file.
    s.panel_click(panel::go);
    s.file_command(panel::save_file, s.scratch.file("fallen"));
    qmf_file f = parse_qmf(s.scratch.read("fallen.qmf"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.params["elas"], "0");
    ASSERT_EQ(f.masses.size(), 3u);
    ASSERT_EQ(f.springs.size(), 2u);
    const double xs[] = {100, 200, 300};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(f.masses[i].x, xs[i], 1.0);
        EXPECT_LT(f.masses[i].y, 12.0) << "mass " << i << " is not on the floor";
        EXPECT_GE(f.masses[i].y, 0.0);
        EXPECT_NEAR(f.masses[i].vy, 0.0, 1e-6);
        EXPECT_EQ(f.masses[i].elastic, 0.0);
    }
    for (const auto &sp : f.springs)
        EXPECT_EQ(sp.restlen, 100.0);

    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
