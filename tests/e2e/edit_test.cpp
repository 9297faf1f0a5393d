// Edit mode with the mouse: the rubber box selects, Delete removes, a
// button-2 drag moves the selection and a button-3 throw sets its velocity.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "e2e_session.h"
#include "qmf.h"

using namespace e2e;

namespace {

class Edit : public SessionTest {};

TEST_F(Edit, BoxDeleteDragAndThrow)
{
    s.panel_click(panel::mass);
    d.click(dw, 100, 100);
    d.click(dw, 160, 120);
    d.click(dw, 400, 300);
    s.panel_click(panel::edit);

    // The rubber box follows the pointer in the highlight colour while the
    // button is held.
    d.move(dw, 70, 70);
    d.press(1);
    for (int i = 1; i <= 4; i++)
        d.move(dw, 70 + 130 * i / 4, 70 + 80 * i / 4);
    ASSERT_TRUE(d.barrier());
    {
        Image img = d.grab(dw);
        EXPECT_GT(img.count(d.green(), 70, 90, 70, 130), 30) << "no left edge of the box";
        EXPECT_GT(img.count(d.green(), 100, 150, 180, 150), 60) << "no bottom edge of the box";
        EXPECT_EQ(img.count(d.green(), 250, 0, 600, 400), 0);
    }
    d.release(1);
    ASSERT_TRUE(d.barrier());
    {
        Image img = d.grab(dw);
        EXPECT_EQ(img.count(d.green(), 0, 0, d.draw_width() - 3, h - 1), 0) << "the box stayed";
        // The two boxed masses are drawn in half-tone, the third solid.
        for (int x : {100, 160}) {
            int y = x == 100 ? 100 : 120;
            EXPECT_GT(d.ink_near(img, x, y, 1), 0);
            EXPECT_LT(d.ink_near(img, x, y, 1), 9);
        }
        EXPECT_EQ(d.ink_near(img, 400, 300, 1), 9);
    }

    // Shift-clicks toggle one mass and leave the other selected.
    for (bool selected_after : {false, true}) {
        d.modifier(XK_Shift_L, true);
        d.click(dw, 100, 100);
        d.modifier(XK_Shift_L, false);
        ASSERT_TRUE(d.barrier());
        Image img = d.grab(dw);
        if (selected_after)
            EXPECT_LT(d.ink_near(img, 100, 100, 1), 9) << "shift-click did not select again";
        else
            EXPECT_EQ(d.ink_near(img, 100, 100, 1), 9) << "shift-click did not unselect";
        EXPECT_LT(d.ink_near(img, 160, 120, 1), 9) << "the other mass lost its selection";
        EXPECT_GT(d.ink_near(img, 160, 120, 1), 0);
    }

    // Delete (over the drawing area) removes the selection only.
    d.move(dw, 300, 400);
    d.key(XK_Delete);
    ASSERT_TRUE(d.barrier());
    {
        Image img = d.grab(dw);
        EXPECT_EQ(d.ink_near(img, 100, 100, 4), 0);
        EXPECT_EQ(d.ink_near(img, 160, 120, 4), 0);
        EXPECT_EQ(d.ink_near(img, 400, 300, 1), 9);
    }

    // Select the last mass and drag it with button 2.
    d.click(dw, 400, 300);
    d.drag(dw, 400, 300, 480, 240, 2);
    ASSERT_TRUE(d.barrier());
    {
        Image img = d.grab(dw);
        EXPECT_EQ(d.ink_near(img, 400, 300, 4), 0) << "the mass did not leave its place";
        EXPECT_GT(d.ink_near(img, 480, 240, 1), 0) << "the mass is not under the pointer";
    }
    s.file_command(panel::save_file, s.scratch.file("dragged"));
    {
        qmf_file f = parse_qmf(s.scratch.read("dragged.qmf"));
        ASSERT_EQ(f.masses.size(), 1u);
        EXPECT_EQ(f.masses[0].x, 480);
        EXPECT_EQ(f.masses[0].y, h - 240);
        EXPECT_EQ(f.masses[0].vx, 0.0);
        EXPECT_EQ(f.masses[0].vy, 0.0);
        EXPECT_GT(f.masses[0].m, 0.0) << "the mass stayed fixed after the drag";
    }

    // Throw it to the right with button 3: it follows the pointer and keeps
    // a velocity to the right, none upward or downward.
    d.drag(dw, 480, 240, 560, 240, 3, 8);
    s.file_command(panel::save_file, s.scratch.file("thrown"));
    {
        qmf_file f = parse_qmf(s.scratch.read("thrown.qmf"));
        ASSERT_EQ(f.masses.size(), 1u);
        EXPECT_EQ(f.masses[0].x, 560);
        EXPECT_GT(f.masses[0].vx, 50.0) << "the throw gave no speed";
        EXPECT_EQ(f.masses[0].vy, 0.0);
        EXPECT_GT(f.masses[0].m, 0.0) << "the mass stayed fixed after the throw";
    }

    // Running, the mass flies off along its row.
    s.panel_click(panel::go);
    EXPECT_TRUE(d.wait_drawing([&](const Image &img) {
        return d.ink_near(img, 560, 240, 4) == 0 &&
               img.count(d.black(), 0, 230, d.draw_width() - 3, 250) > 0;
    })) << "the thrown mass did not move";
    s.panel_click(panel::go);

    EXPECT_TRUE(s.quits_cleanly());
}

}  // namespace
