// The ruler's geometry and snapping, and the readouts of the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builder.h"
#include "core/energy.h"
#include "core/graph_look.h"
#include "core/lab_readout.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/ruler.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;
using lines = std::vector<std::string>;

std::string label(const ruler_end &a, const ruler_end &b, bool latin1 = false)
{
    char buf[64];
    format_ruler(buf, sizeof buf, ruler_measure_between(a, b), latin1);
    return buf;
}

TEST(Ruler, LengthInPixelsAndAngleCounterclockwiseWithYUp)
{
    // Window points, y down: (10, 100) to (40, 60) goes right 30 and up 40.
    ruler_end a{10, 100, -1, 0}, b{40, 60, -1, 0};
    ruler_measure m = ruler_measure_between(a, b);
    EXPECT_DOUBLE_EQ(m.length, 50.0);
    EXPECT_NEAR(m.angle, std::atan2(40.0, 30.0) * 180 / M_PI, 1e-12);
    EXPECT_EQ(label(a, b), "50.0 px  53.1\xc2\xb0");
    EXPECT_EQ(label(a, b, true), "50.0 px  53.1\xb0");
    // Straight left is 180, never -180; straight down -90.
    EXPECT_EQ(ruler_measure_between(ruler_end{50, 50, -1, 0}, ruler_end{20, 50, -1, 0}).angle,
              180.0);
    EXPECT_EQ(ruler_measure_between(ruler_end{50, 50, -1, 0}, ruler_end{50, 80, -1, 0}).angle,
              -90.0);
    EXPECT_EQ(ruler_measure_between(a, a).length, 0.0);
    EXPECT_EQ(ruler_measure_between(a, a).angle, 0.0);
}

TEST(Ruler, EndsSnapToTheNearestMassWithinReachAndChangeNothing)
{
    World w;  // 550 high: model y = 550 - window y
    int p = add_mass(w, 100, 450).radius(3);
    int q = add_mass(w, 130, 410).radius(3);
    int dead = add_mass(w, 112, 450).radius(3);
    w.masses[dead].status = 0;

    ruler_end a = ruler_snap(w, 104, 103);
    EXPECT_EQ(a.mass, p);
    EXPECT_EQ(a.x, 100.0);
    EXPECT_EQ(a.y, 100.0);
    ruler_end b = ruler_snap(w, 128, 139);
    EXPECT_EQ(b.mass, q);
    EXPECT_EQ(label(a, b), "50.0 px  -53.1\xc2\xb0");
    // Out of reach (radius 3 + 8): the point itself.
    ruler_end c = ruler_snap(w, 100, 112);
    EXPECT_EQ(c.mass, -1);
    EXPECT_EQ(c.y, 112.0);
    ruler_end d = ruler_snap(w, 100, 110.5);
    EXPECT_EQ(d.mass, p);
    EXPECT_EQ(ruler_snap(w, 110, 100).mass, p);  // not the dead one nearer
    EXPECT_EQ(ruler_snap(w, 110, 100, 5).mass, -1);
    EXPECT_EQ(w.masses[p].x, 100.0);
}

// A snapped end follows its mass, and lets go of it, staying where it was
// put, once the mass is gone or the store is replaced: after a load the
// number names another mass.
TEST(Ruler, AnEndFollowsItsMassUntilTheStoreIsReplaced)
{
    World w;
    int p = add_mass(w, 100, 450).radius(3);
    ruler_end a = ruler_snap(w, 101, 101);
    ASSERT_EQ(a.mass, p);
    w.masses[p].x = 160;
    w.masses[p].y = 400;
    ruler_end now = ruler_end_now(w, a);
    EXPECT_EQ(now.mass, p);
    EXPECT_EQ(now.x, 160.0);
    EXPECT_EQ(now.y, 150.0);

    delete_all(w);
    init_objects(w);
    ASSERT_EQ(add_mass(w, 400, 300).radius(3), p);  // the same number, another mass
    now = ruler_end_now(w, a);
    EXPECT_EQ(now.mass, -1);
    EXPECT_EQ(now.x, 100.0);
    EXPECT_EQ(now.y, 100.0);

    ruler_end b = ruler_snap(w, 400, 250);
    ASSERT_EQ(b.mass, p);
    delete_mass(w, p);
    EXPECT_EQ(ruler_end_now(w, b).mass, -1);
}

TEST(Readout, OneMassGivesPositionVelocitySpeedAndMass)
{
    World w;
    int m = add_mass(w, 321, 350).vel(3, -4).weight(2.5);
    EXPECT_EQ(selection_readout(w), lines{});
    w.masses[m].status |= S_SELECTED;
    EXPECT_EQ(selection_readout(w), (lines{"mass 1", "x 321.000  y 350.000", "vx 3.000  vy -4.000",
                                           "speed 5.000  mass 2.5"}));
    int n = add_mass(w, 10, 10);
    w.masses[n].status |= S_SELECTED;
    EXPECT_EQ(selection_readout(w), lines{});
}

TEST(Readout, OneSpringGivesLengthRestExtensionForceAndConstants)
{
    World w;
    int a = add_mass(w, 100, 100);
    int b = add_mass(w, 100, 250).vel(0, 2);
    int s = add_spring(w, a, b).k(1.5, 0.25).rest(100);
    w.springs[s].status |= S_SELECTED;
    // Stretched 50 and growing at 2: 1.5 * 50 + 0.25 * 2.
    EXPECT_DOUBLE_EQ(spring_tension(w, s), 75.5);
    EXPECT_EQ(selection_readout(w), (lines{"spring 1", "length 150.000  rest 100.000",
                                           "extension 50.000  force 75.500", "ks 1.5  kd 0.25"}));
    // Its own ends selected with it: still the spring.
    w.masses[a].status |= S_SELECTED;
    EXPECT_EQ(selection_readout(w).size(), 4u);
    int c = add_mass(w, 5, 5);
    w.masses[c].status |= S_SELECTED;
    EXPECT_EQ(selection_readout(w), lines{});
}

TEST(Readout, TheTensionIsTheForceTheSpringApplies)
{
    // A free mass on a spring to a fixed one, nothing else: the
    // acceleration is the tension over the mass, along the spring.
    World w;
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 0;
    w.params.cur_visc = 0;
    int a = add_mass(w, 100, 100).fixed();
    int b = add_mass(w, 160, 180).vel(1.5, -0.5).weight(2);
    int s = add_spring(w, a, b).k(3, 0.7).rest(80);
    accumulate_accel(w);
    double t = spring_tension(w, s);
    EXPECT_NEAR(w.masses[b].ax, -t * 0.6 / 2, 1e-12);
    EXPECT_NEAR(w.masses[b].ay, -t * 0.8 / 2, 1e-12);
}

// --- the graphs' look ------------------------------------------------------

TEST(GraphLook, TicksAreRoundValuesInsideTheRange)
{
    double step = 0;
    EXPECT_EQ(graph_ticks(0, 4750, 5, &step), (std::vector<double>{0, 1000, 2000, 3000, 4000}));
    EXPECT_EQ(step, 1000);
    std::vector<double> t = graph_ticks(-0.3, 0.7, 5, &step);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_DOUBLE_EQ(step, 0.2);
    EXPECT_DOUBLE_EQ(t[0], -0.2);
    EXPECT_EQ(t[1], 0.0);
    EXPECT_DOUBLE_EQ(t[4], 0.6);
    EXPECT_EQ(graph_tick_label(t[3], step), "0.4");
    EXPECT_EQ(graph_tick_label(1500, 500), "1500");
    EXPECT_EQ(graph_tick_label(2e6, 1e6), "2e+06");
    // Reversed and empty ranges still give ticks.
    EXPECT_EQ(graph_ticks(10, 0, 2, &step), (std::vector<double>{0, 5, 10}));
    EXPECT_FALSE(graph_ticks(3, 3, 4).empty());
    EXPECT_TRUE(graph_ticks(0, INFINITY, 4).empty());
}

TEST(GraphLook, EachEnergyHasItsOwnColourAndLineStyle)
{
    const graph_series all[] = {GS_TOTAL, GS_KINETIC, GS_SPRING, GS_GRAVITY, GS_PROBE};
    for (graph_series a : all)
        for (graph_series b : all) {
            if (a == b)
                continue;
            const series_look &x = graph_series_look(a), &y = graph_series_look(b);
            bool colour = x.r != y.r || x.g != y.g || x.b != y.b;
            EXPECT_TRUE(colour) << a << " " << b;
            // Two colours only (the X program): the energies differ in dashes.
            if (a != GS_PROBE && b != GS_PROBE) {
                bool dashes = x.dash_count != y.dash_count;
                for (int i = 0; !dashes && i < x.dash_count; i++)
                    dashes = x.dashes[i] != y.dashes[i];
                EXPECT_TRUE(dashes) << a << " " << b;
            }
        }
    energy e{1, 2, 3, 6};
    EXPECT_EQ(series_value(e, GS_KINETIC), 1);
    EXPECT_EQ(series_value(e, GS_SPRING), 2);
    EXPECT_EQ(series_value(e, GS_GRAVITY), 3);
    EXPECT_EQ(series_value(e, GS_TOTAL), 6);
    EXPECT_STREQ(graph_series_look(GS_KINETIC).letter, "K");
}

}  // namespace
