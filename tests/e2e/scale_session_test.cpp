// The program at scale 2 as a user drives it: the same gestures in the same
// places of a window twice as large give the same data file, byte for byte;
// the scale comes from -scale, the Quivermesh.scale resource, then the
// screen's resolution (Xft.dpi, else its size).
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_session.h"
#include "qmf.h"

using namespace e2e;

namespace {

// Large enough for the scale-3 window (2529 x 1695) and its pointer.
const char SCREEN[] = "2600x1800x24";

// The default window size at scale k, in screen pixels as -geometry takes
// it (the session's own -geometry is the scale-1 size).
std::string geometry(int k)
{
    return std::to_string(843 * k) + "x" + std::to_string(565 * k) + "+0+0";
}

// Places three masses, joins two with a spring, drags the third with
// button 2 and saves; returns the file written.
std::string work_at(int k)
{
    Session s(SCREEN);
    s.drv.set_scale(k);
    std::string started = s.start({"-scale", std::to_string(k), "-geometry", geometry(k)});
    EXPECT_EQ(started, "");
    if (!started.empty())
        return "";
    Driver &d = s.drv;
    Window dw = d.drawing();
    // The middle of world pixel v.
    auto at = [k](int v) { return v * k + k / 2; };
    EXPECT_EQ(d.draw_width(), k * (843 - 201));

    s.panel_click(panel::mass);
    d.click(dw, at(100), at(100));
    d.click(dw, at(160), at(130));
    d.click(dw, at(300), at(250));
    s.panel_click(panel::spring);
    d.drag(dw, at(100), at(100), at(160), at(130), 1);
    s.panel_click(panel::edit);
    d.click(dw, at(300), at(250));
    d.drag(dw, at(300), at(250), at(371), at(187), 2);
    s.file_command(panel::save_file, s.scratch.file("work"));
    std::string text = s.scratch.read("work.qmf");
    EXPECT_TRUE(s.quits_cleanly());
    return text;
}

TEST(ScaleSession, WorkAtScaleTwoSavesTheSameFileAsAtScaleOne)
{
    std::string one = work_at(1);
    ASSERT_FALSE(one.empty()) << "nothing saved at scale 1";
    qmf_file f = parse_qmf(one);
    ASSERT_EQ(f.masses.size(), 3u);
    ASSERT_EQ(f.springs.size(), 1u) << "the drag did not join the masses";
    std::string two = work_at(2);
    EXPECT_EQ(two, one);
}

// The window's panel width tells the scale the program chose.
struct dpi_case {
    const char *dpi;
    const char *resources;  // the server's resource database, as xrdb would set it
    std::vector<std::string> args;
    int scale;
};

class ScaleFromDpi : public ::testing::TestWithParam<dpi_case> {};

TEST_P(ScaleFromDpi, PicksTheScale)
{
    const dpi_case &c = GetParam();
    Session s(SCREEN, {"-dpi", c.dpi});
    ASSERT_TRUE(s.server.ok()) << "Xvfb did not start";
    ASSERT_TRUE(s.drv.connected()) << "cannot connect to the test server";
    s.drv.set_scale(c.scale);
    if (*c.resources) {
        Display *d = s.drv.display();
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False),
                        XA_STRING, 8, PropModeReplace, (const unsigned char *)c.resources,
                        (int)std::strlen(c.resources));
        XSync(d, False);
    }
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-geometry", geometry(c.scale)});
    ASSERT_EQ(s.start(args), "") << "no window laid out at scale " << c.scale;
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(s.drv.display(), s.drv.panel(), &a));
    EXPECT_EQ(a.width, 200 * c.scale);
    EXPECT_TRUE(s.quits_cleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleFromDpi,
    ::testing::Values(dpi_case{"96", "", {}, 1}, dpi_case{"200", "", {}, 2},
                      dpi_case{"200", "", {"-scale", "1"}, 1},
                      dpi_case{"96", "", {"-scale", "3"}, 3},
                      dpi_case{"96", "Quivermesh.scale: 2\n", {}, 2},
                      dpi_case{"200", "Quivermesh.scale: 1\n", {}, 1},
                      dpi_case{"96", "Quivermesh.scale: 3\n", {"-scale", "2"}, 2},
                      dpi_case{"96", "Xft.dpi: 192\n", {}, 2},
                      dpi_case{"200", "Xft.dpi: 96\n", {}, 1},
                      dpi_case{"96", "Quivermesh.scale: 9\nXft.dpi: 200\n", {}, 2}));

}  // namespace
