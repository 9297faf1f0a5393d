// Selection and group editing: picking, box selection, reporting the
// selection to the panel values, and the group operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "builder.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/select.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

void sel_mass(World &w, int m) { w.masses[m].status |= S_SELECTED; }
void sel_spring(World &w, int s) { w.springs[s].status |= S_SELECTED; }
bool mass_sel(const World &w, int m) { return (w.masses[m].status & S_SELECTED) != 0; }
bool spring_sel(const World &w, int s) { return (w.springs[s].status & S_SELECTED) != 0; }

std::vector<int> pars_of(const World &w, int m)
{
    return std::vector<int>(w.masses[m].pars, w.masses[m].pars + w.masses[m].num_pars);
}

struct Pick {
    int index;
    char is_mass;
};
Pick pick(const World &w, int x, int y, char masses_only)
{
    char flag = masses_only;
    int i = nearest_object(w, x, y, &flag);
    return {i, flag};
}

class Select : public ::testing::Test {
protected:
    World w;
};

// --- picking ----------------------------------------------------------------

TEST_F(Select, MassReachIsRadiusSquaredPlus64Or2304)
{
    int m = add_mass(w, 100, 100);
    struct Case {
        int x, y;
        char masses_only;
        int want;
    };
    const Case cases[] = {
        {100, 100, 0, m},  {108, 100, 0, m},                    // 64 - 9 < 64
        {109, 100, 0, -1},                                      // 81 - 9 = 72
        {100, 92, 0, m},   {100, 91, 0, -1}, {106, 105, 0, m},  // 36 + 25 - 9 = 52
        {107, 106, 0, -1},                                      // 49 + 36 - 9 = 76
        {148, 100, 1, m},                                       // 2304 - 9 < 2304
        {149, 100, 1, -1}, {100, 52, 1, m},  {100, 51, 1, -1},
    };
    for (const Case &c : cases) {
        Pick p = pick(w, c.x, c.y, c.masses_only);
        EXPECT_EQ(p.index, c.want) << c.x << "," << c.y << " masses only " << (int)c.masses_only;
        EXPECT_EQ(p.is_mass, 1) << c.x << "," << c.y;
    }
}

TEST_F(Select, ZeroRadiusNeedsStrictlyLessThanEightPixels)
{
    add_mass(w, 0, 0).radius(0);  // dead weight at the origin, out of reach
    int m = add_mass(w, 200, 200).radius(0);
    EXPECT_EQ(pick(w, 207, 200, 0).index, m);
    EXPECT_EQ(pick(w, 208, 200, 0).index, -1);  // 64 is not below 64
}

TEST_F(Select, DeadMassesAndTheRubberBandMassAreNeverPicked)
{
    int m = add_mass(w, 100, 100);
    delete_mass(w, m);
    move_band_mass(w, 300, 300);
    EXPECT_EQ(pick(w, 100, 100, 1).index, -1);
    EXPECT_EQ(pick(w, 300, 300, 1).index, -1);
    EXPECT_EQ(pick(w, 300, 300, 0).index, -1);
}

TEST_F(Select, OverlappingDiscsKeepTheLowerIndexUnlessCloserByBothMeasures)
{
    struct Case {
        double ax, ar, bx, br;  // two masses on the line y = 100
        int px;                 // point (px, 100)
        int want;               // 0: the first, 1: the second
    };
    const Case cases[] = {
        // Same place and size: equal keys, the lower index wins.
        {100, 3, 100, 3, 101, 0},
        // The second is nearer, but its smaller disc makes d2 - r2 larger.
        {100, 10, 103, 3, 102, 0},
        // The second has the larger disc (smaller d2 - r2) but is farther.
        {100, 3, 104, 10, 101, 0},
        // The second is nearer by both measures.
        {100, 3, 103, 3, 102, 1},
        {100, 3, 103, 5, 103, 1},
    };
    for (const Case &c : cases) {
        World cw;
        int a = add_mass(cw, c.ax, 100).radius((int)c.ar);
        int b = add_mass(cw, c.bx, 100).radius((int)c.br);
        Pick p = pick(cw, c.px, 100, 0);
        EXPECT_EQ(p.index, c.want ? b : a)
            << "point " << c.px << " masses at " << c.ax << "," << c.bx;
    }
}

TEST_F(Select, MassBeyondTheAreaSquaredDistanceIsNotPicked)
{
    // The second key starts at draw_wid * draw_ht: with a 10 x 10 area a
    // mass 10 pixels away is out of reach however big its disc.
    w.draw_wid = 10;
    w.draw_ht = 10;
    int m = add_mass(w, 20, 0).radius(64);
    EXPECT_EQ(pick(w, 10, 0, 0).index, -1);  // d2 = 100, not below 100
    EXPECT_EQ(pick(w, 11, 0, 0).index, m);   // d2 = 81
}

TEST_F(Select, SpringWithinEightPixelsOfItsLineIsPicked)
{
    int a = add_mass(w, 100, 100), b = add_mass(w, 300, 100);
    int s = add_spring(w, a, b);
    struct Case {
        int x, y;
        int want;
        char is_mass;
    };
    const Case cases[] = {
        {200, 107, s, 0}, {200, 93, s, 0},
        {200, 100, s, 0}, {200, 108, -1, 1},  // 8 is not below 8 (and outside the box)
        {200, 92, -1, 1}, {105, 100, a, 1},   // the mass goes first
    };
    for (const Case &c : cases) {
        Pick p = pick(w, c.x, c.y, 0);
        EXPECT_EQ(p.index, c.want) << c.x << "," << c.y;
        EXPECT_EQ(p.is_mass, c.is_mass) << c.x << "," << c.y;
    }
    // Masses only: the spring is never a candidate.
    Pick p = pick(w, 200, 107, 1);
    EXPECT_EQ(p.index, -1);
    EXPECT_EQ(p.is_mass, 1);
}

TEST_F(Select, DiagonalSpringDistanceIsPerpendicular)
{
    // Ends at (0, 0) and (300, 300): the line x = y.  The point (155, 145)
    // is 10 / sqrt(2) = 7.07 from it, (156, 144) is 12 / sqrt(2) = 8.49.
    int a = add_mass(w, 0, 0), b = add_mass(w, 300, 300);
    int s = add_spring(w, a, b);
    EXPECT_EQ(pick(w, 155, 145, 0).index, s);
    EXPECT_EQ(pick(w, 145, 155, 0).index, s);
    EXPECT_EQ(pick(w, 156, 144, 0).index, -1);
}

TEST_F(Select, PointBeyondASpringsEndIsOutsideItsBox)
{
    // Radius-0 ends so that the masses are out of reach at 8 pixels; the point
    // lies on the spring's own line, at distance 0, but beyond its box.
    int a = add_mass(w, 100, 100).radius(0), b = add_mass(w, 300, 100).radius(0);
    int s = add_spring(w, a, b);
    EXPECT_EQ(pick(w, 308, 100, 0).index, -1);
    EXPECT_EQ(pick(w, 92, 100, 0).index, -1);
    EXPECT_EQ(pick(w, 320, 100, 0).index, -1);
    // A vertical spring: the box is 16 wide around x = 50.
    int c = add_mass(w, 50, 200).radius(0), d = add_mass(w, 50, 400).radius(0);
    int v = add_spring(w, c, d);
    EXPECT_EQ(pick(w, 57, 300, 0).index, v);
    EXPECT_EQ(pick(w, 58, 300, 0).index, -1);
    EXPECT_EQ(pick(w, 43, 300, 0).index, v);  // beside it on the other side
    EXPECT_EQ(pick(w, 42, 300, 0).index, -1);
    EXPECT_EQ(pick(w, 50, 408, 0).index, -1);
    (void)s;
}

// Beside the middle of a spring, far from its masses, the reach is the same
// on both sides whichever way the spring runs: its box is widened by the
// reach on every side.
TEST_F(Select, SpringIsPickedFromEitherSideWithinTheReach)
{
    struct Line {
        const char *name;
        int x1, y1, x2, y2;
        int mid_x, mid_y;
        int step_x, step_y;  // one pixel across the line
    } lines[] = {
        {"vertical", 50, 200, 50, 400, 50, 300, 1, 0},
        {"horizontal", 100, 50, 300, 50, 200, 50, 0, 1},
    };
    // Both in one store, each well outside the other's box.
    int picked[2];
    for (int i = 0; i < 2; i++)
        picked[i] = add_spring(w, add_mass(w, lines[i].x1, lines[i].y1).radius(0),
                               add_mass(w, lines[i].x2, lines[i].y2).radius(0));
    for (int i = 0; i < 2; i++) {
        const Line &l = lines[i];
        SCOPED_TRACE(l.name);
        int s = picked[i];
        for (int side : {-1, 1}) {
            for (int k = 1; k <= 8; k++) {
                int x = l.mid_x + side * k * l.step_x, y = l.mid_y + side * k * l.step_y;
                EXPECT_EQ(pick(w, x, y, 0).index, k < 8 ? s : -1) << x << "," << y;
            }
        }
    }
}

TEST_F(Select, NearerSpringWinsAndTiesKeepTheLowerIndex)
{
    int a = add_mass(w, 0, 100).radius(0), b = add_mass(w, 400, 100).radius(0);
    int c = add_mass(w, 0, 106).radius(0), d = add_mass(w, 400, 106).radius(0);
    int low = add_spring(w, a, b);                // y = 100
    int high = add_spring(w, c, d);               // y = 106
    EXPECT_EQ(pick(w, 200, 104, 0).index, high);  // 2 against 4
    EXPECT_EQ(pick(w, 200, 102, 0).index, low);
    EXPECT_EQ(pick(w, 200, 103, 0).index, low);  // 3 and 3: the lower index

    delete_spring(w, low);
    EXPECT_EQ(pick(w, 200, 100, 0).index, high);  // dead springs are skipped
}

TEST_F(Select, SpringWithBothEndsAtOnePointIsNeverPicked)
{
    int a = add_mass(w, 100, 100).radius(0), b = add_mass(w, 100, 100).radius(0);
    add_spring(w, a, b);
    add_spring(w, a, a);
    // Inside the box, outside the masses' reach (36 + 36 = 72).
    Pick p = pick(w, 106, 106, 0);
    EXPECT_EQ(p.index, -1);
    EXPECT_EQ(p.is_mass, 1);
}

// --- changing the selection ------------------------------------------------------

TEST_F(Select, SelectObjectSetsOrToggles)
{
    int m = add_mass(w, 0, 0), n = add_mass(w, 1, 1);
    int s = add_spring(w, m, n);
    EXPECT_FALSE(anything_selected(w));

    select_object(w, m, 1, 0);
    EXPECT_TRUE(mass_sel(w, m));
    select_object(w, m, 1, 0);  // setting twice keeps it set
    EXPECT_TRUE(mass_sel(w, m));
    select_object(w, m, 1, 1);
    EXPECT_FALSE(mass_sel(w, m));
    EXPECT_EQ(w.masses[m].status, S_ALIVE);

    select_object(w, s, 0, 1);
    EXPECT_TRUE(spring_sel(w, s));
    EXPECT_FALSE(mass_sel(w, s));  // the spring index, not the mass of that index
    EXPECT_TRUE(anything_selected(w));
    select_object(w, s, 0, 1);
    EXPECT_FALSE(anything_selected(w));

    // Indices that name no slot are ignored.
    select_object(w, -1, 1, 0);
    select_object(w, w.num_mass, 1, 0);
    select_object(w, w.num_spring, 0, 1);
    EXPECT_FALSE(anything_selected(w));
}

TEST_F(Select, BoxIncludesItsEdgesAndSpringsNeedBothEnds)
{
    int in1 = add_mass(w, 10, 20), in2 = add_mass(w, 30, 40);
    int edge = add_mass(w, 30, 20);
    int out = add_mass(w, 30.000001, 40), below = add_mass(w, 10, 19.999999);
    int s_in = add_spring(w, in1, in2);
    int s_half = add_spring(w, in1, out);
    int s_out = add_spring(w, out, below);
    int dead = add_mass(w, 20, 30);
    delete_mass(w, dead);

    select_objects(w, 10, 20, 30, 40);
    EXPECT_TRUE(mass_sel(w, in1));
    EXPECT_TRUE(mass_sel(w, in2));
    EXPECT_TRUE(mass_sel(w, edge));
    EXPECT_FALSE(mass_sel(w, out));
    EXPECT_FALSE(mass_sel(w, below));
    EXPECT_FALSE(mass_sel(w, dead));
    EXPECT_TRUE(spring_sel(w, s_in));
    EXPECT_FALSE(spring_sel(w, s_half));
    EXPECT_FALSE(spring_sel(w, s_out));
    EXPECT_FALSE(mass_sel(w, w.band_mass));
}

TEST_F(Select, ZeroSizeBoxSelectsWhatLiesExactlyOnIt)
{
    int a = add_mass(w, 5, 5), b = add_mass(w, 5, 6);
    select_objects(w, 5, 5, 5, 5);
    EXPECT_TRUE(mass_sel(w, a));
    EXPECT_FALSE(mass_sel(w, b));
}

TEST_F(Select, BoxNeverUnselects)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 100, 100), c = add_mass(w, 200, 200);
    int s = add_spring(w, a, c);
    sel_mass(w, a);
    sel_spring(w, s);
    select_objects(w, 50, 50, 150, 150);
    EXPECT_TRUE(mass_sel(w, a));
    EXPECT_TRUE(mass_sel(w, b));
    EXPECT_FALSE(mass_sel(w, c));
    EXPECT_TRUE(spring_sel(w, s));
}

TEST_F(Select, SelectAllTakesLiveObjectsAndUnselectAllClearsEverySlot)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 1, 1), d = add_mass(w, 2, 2);
    int s = add_spring(w, a, b);
    int ds = add_spring(w, a, d);
    delete_mass(w, d);
    attach_band_spring(w, a);
    kill_band_spring(w);

    select_all(w);
    EXPECT_TRUE(mass_sel(w, a));
    EXPECT_TRUE(mass_sel(w, b));
    EXPECT_FALSE(mass_sel(w, d));
    EXPECT_FALSE(mass_sel(w, w.band_mass));
    EXPECT_TRUE(spring_sel(w, s));
    EXPECT_FALSE(spring_sel(w, ds));
    EXPECT_FALSE(spring_sel(w, w.band_spring));
    EXPECT_EQ(w.masses[a].status, S_ALIVE | S_SELECTED);

    unselect_all(w);
    EXPECT_FALSE(anything_selected(w));
    EXPECT_EQ(w.masses[a].status, S_ALIVE);
    EXPECT_EQ(w.springs[s].status, S_ALIVE);
    EXPECT_EQ(w.masses[w.band_mass].status, S_FIXED);
}

// --- reporting to the panel ------------------------------------------------------

TEST_F(Select, SharedMassPropertiesAreReported)
{
    struct M {
        double mass, elastic;
        bool fixed;
    };
    struct Case {
        const char *what;
        char fix_start;  // the panel starts at mass 7 and elasticity 0.75
        std::vector<M> sel;
        double cur_mass, cur_rest;
        char fix_mass;
    };
    const Case cases[] = {
        {"masses 1, 1, 2 differ; elasticity shared",
         1,
         {{1, 0.5, false}, {1, 0.5, false}, {2, 0.5, false}},
         7,
         0.5,
         0},
        {"everything shared", 0, {{3, 0.25, true}, {3, 0.25, true}}, 3, 0.25, 1},
        {"one fixed, one free", 1, {{4, 0.1, true}, {4, 0.1, false}}, 4, 0.1, 1},
        {"one free, one fixed", 0, {{4, 0.1, false}, {4, 0.1, true}}, 4, 0.1, 0},
        {"all three differ", 1, {{4, 0.2, false}, {5, 0.3, true}}, 7, 0.75, 1},
        {"a later mass differs from the first",
         0,
         {{2, 0.5, false}, {2, 0.5, false}, {2, 0.6, false}},
         2,
         0.75,
         0},
        {"a single mass", 0, {{2.5, 0, true}}, 2.5, 0, 1},
        {"nothing selected", 1, {}, 7, 0.75, 1},
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.cur_mass = 7;
        cw.params.cur_rest = 0.75;
        cw.params.fix_mass = c.fix_start;
        cw.params.cur_ks = 11;
        cw.params.cur_kd = 12;
        int other = add_mass(cw, 500, 500);  // unselected, with other values
        cw.masses[other].mass_val = 9;
        cw.masses[other].elastic = 0.9;
        for (const M &m : c.sel) {
            int i = add_mass(cw, 0, 0).status(S_ALIVE | S_SELECTED | (m.fixed ? S_FIXED : 0));
            cw.masses[i].mass_val = m.mass;
            cw.masses[i].elastic = m.elastic;
        }
        eval_selection(cw);
        EXPECT_EQ(cw.params.cur_mass, c.cur_mass) << c.what;
        EXPECT_EQ(cw.params.cur_rest, c.cur_rest) << c.what;
        EXPECT_EQ(cw.params.fix_mass, c.fix_mass) << c.what;
        EXPECT_EQ(cw.params.cur_ks, 11) << c.what;  // no spring selected
        EXPECT_EQ(cw.params.cur_kd, 12) << c.what;
    }
}

TEST_F(Select, FixedPanelFlagIsClearedWhenAllSelectedAreFree)
{
    w.params.fix_mass = 1;
    add_mass(w, 0, 0).status(S_ALIVE | S_SELECTED);
    add_mass(w, 0, 0).status(S_ALIVE | S_SELECTED | S_TEMPFIXED);  // the mark alone is not fixed
    eval_selection(w);
    EXPECT_EQ(w.params.fix_mass, 0);
}

TEST_F(Select, SpringConstantsAreReportedEachOnItsOwn)
{
    struct Case {
        std::vector<std::pair<double, double>> sel;  // ks, kd
        double ks, kd;                               // the panel starts at 9 and 8
    };
    const Case cases[] = {
        {{{2, 3}, {2, 4}}, 2, 8},
        {{{2, 3}, {5, 3}, {2, 3}}, 9, 3},
        {{{6, 0}, {6, 0}}, 6, 0},
        {{}, 9, 8},
    };
    for (const Case &c : cases) {
        World cw;
        cw.params.cur_ks = 9;
        cw.params.cur_kd = 8;
        cw.params.cur_mass = 7;
        int a = add_mass(cw, 0, 0), b = add_mass(cw, 10, 0);
        cw.masses[a].mass_val = 2;
        add_spring(cw, a, b).k(100, 100);  // unselected
        for (auto k : c.sel)
            sel_spring(cw, add_spring(cw, a, b).k(k.first, k.second));
        eval_selection(cw);
        EXPECT_EQ(cw.params.cur_ks, c.ks);
        EXPECT_EQ(cw.params.cur_kd, c.kd);
        EXPECT_EQ(cw.params.cur_mass, 7);  // selecting only springs leaves the masses' values
        EXPECT_EQ(cw.params.fix_mass, 0);
    }
}

// --- group operations ---------------------------------------------------------------

TEST_F(Select, DeleteSelectedRemovesMassesWithTheirSpringsThenSelectedSprings)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 1, 0), c = add_mass(w, 2, 0), d = add_mass(w, 3, 0);
    int ab = add_spring(w, a, b), bc = add_spring(w, b, c), cd = add_spring(w, c, d);
    sel_mass(w, b);
    sel_spring(w, cd);
    w.params.center_id = b;

    delete_selected(w);
    EXPECT_EQ(w.masses[b].status, 0);
    EXPECT_EQ(w.springs[ab].status, 0);
    EXPECT_EQ(w.springs[bc].status, 0);
    EXPECT_EQ(w.springs[cd].status, 0);
    EXPECT_EQ(w.masses[a].status, S_ALIVE);
    EXPECT_EQ(w.masses[c].status, S_ALIVE);
    EXPECT_EQ(w.masses[d].status, S_ALIVE);
    EXPECT_TRUE(pars_of(w, a).empty());
    EXPECT_TRUE(pars_of(w, c).empty());
    EXPECT_TRUE(pars_of(w, d).empty());
    EXPECT_EQ(w.params.center_id, -1);
    EXPECT_FALSE(anything_selected(w));
}

TEST_F(Select, DuplicateCopiesSelectedMassesAndSpringsInPlace)
{
    int a = add_mass(w, 10, 20), b = add_mass(w, 30, 40), other = add_mass(w, 50, 60);
    w.masses[a].vx = 1.5;
    w.masses[a].vy = -2.5;
    w.masses[a].mass_val = 4;
    w.masses[a].elastic = 0.3;
    w.masses[a].radius = 5;
    w.masses[b].status |= S_FIXED;
    int ab = add_spring(w, a, b).k(2, 3);
    w.springs[ab].restlen = 28.25;
    int unsel = add_spring(w, a, b);
    sel_mass(w, a);
    sel_mass(w, b);
    sel_spring(w, ab);
    int nm = w.num_mass, ns = w.num_spring;

    duplicate_selected(w);

    ASSERT_EQ(w.num_mass, nm + 2);
    ASSERT_EQ(w.num_spring, ns + 1);
    int ca = nm, cb = nm + 1, cs = ns;
    const_mass_ref m = w.masses[ca];
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 20);
    EXPECT_EQ(m.vx, 1.5);
    EXPECT_EQ(m.vy, -2.5);
    EXPECT_EQ(m.mass_val, 4);
    EXPECT_EQ(m.elastic, 0.3);
    EXPECT_EQ(m.radius, 5);
    EXPECT_EQ(m.status, S_ALIVE);
    EXPECT_EQ(w.masses[cb].status, S_ALIVE | S_FIXED);
    EXPECT_EQ(w.springs[cs].status, S_ALIVE);
    EXPECT_EQ(w.springs[cs].m1, ca);
    EXPECT_EQ(w.springs[cs].m2, cb);
    EXPECT_EQ(w.springs[cs].ks, 2);
    EXPECT_EQ(w.springs[cs].kd, 3);
    EXPECT_EQ(w.springs[cs].restlen, 28.25);
    // The copies list only the copied spring; the sources are unchanged.
    EXPECT_EQ(pars_of(w, ca), std::vector<int>{cs});
    EXPECT_EQ(pars_of(w, cb), std::vector<int>{cs});
    EXPECT_EQ(pars_of(w, a), (std::vector<int>{ab, unsel}));
    EXPECT_TRUE(mass_sel(w, a));
    EXPECT_TRUE(mass_sel(w, b));
    EXPECT_TRUE(spring_sel(w, ab));
    EXPECT_FALSE(mass_sel(w, other));

    // Moving the selection leaves the copies behind.
    translate_selobj(w, 5, -5);
    EXPECT_EQ(w.masses[a].x, 15);
    EXPECT_EQ(w.masses[ca].x, 10);

    // Copies are independent objects: deleting a source keeps the copy spring.
    delete_mass(w, a);
    EXPECT_EQ(w.springs[cs].status, S_ALIVE);
}

TEST_F(Select, DuplicatedSpringWithOneCopiedEndJoinsTheUnselectedSource)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 10, 0);
    int s = add_spring(w, a, b);
    sel_mass(w, a);
    sel_spring(w, s);
    int ca = w.num_mass, cs = w.num_spring;

    duplicate_selected(w);
    ASSERT_EQ(w.num_spring, cs + 1);
    EXPECT_EQ(w.springs[cs].m1, ca);
    EXPECT_EQ(w.springs[cs].m2, b);
    EXPECT_EQ(pars_of(w, ca), std::vector<int>{cs});
    EXPECT_EQ(pars_of(w, b), (std::vector<int>{s, cs}));

    // Deleting the shared source takes the new spring with it.
    delete_mass(w, b);
    EXPECT_EQ(w.springs[cs].status, 0);
    EXPECT_TRUE(pars_of(w, ca).empty());
}

TEST_F(Select, DuplicatedSpringWithNoCopiedEndLeavesADeadSlot)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 10, 0);
    int s = add_spring(w, a, b);
    sel_spring(w, s);
    int nm = w.num_mass, ns = w.num_spring;

    duplicate_selected(w);
    EXPECT_EQ(w.num_mass, nm);
    ASSERT_EQ(w.num_spring, ns + 1);
    EXPECT_EQ(w.springs[ns].status, 0);
    EXPECT_EQ(pars_of(w, a), std::vector<int>{s});
    EXPECT_EQ(pars_of(w, b), std::vector<int>{s});
}

TEST_F(Select, DuplicatedLoopSpringJoinsTheCopyToItself)
{
    int a = add_mass(w, 0, 0);
    int loop = add_spring(w, a, a);
    sel_mass(w, a);
    sel_spring(w, loop);
    int ca = w.num_mass, cs = w.num_spring;
    duplicate_selected(w);
    EXPECT_EQ(w.springs[cs].m1, ca);
    EXPECT_EQ(w.springs[cs].m2, ca);
    EXPECT_EQ(pars_of(w, ca), (std::vector<int>{cs, cs}));
}

TEST_F(Select, DuplicatingALargeSelectionMapsEveryEndToItsCopy)
{
    // A chain of 150 masses, every third one unselected, every spring
    // selected: more pairs than the first table room of 32.
    const int n = 150;
    std::vector<int> ms;
    for (int i = 0; i < n; i++) {
        ms.push_back(add_mass(w, i, 2 * i));
        if (i % 3 != 1)
            sel_mass(w, ms.back());
    }
    std::vector<int> sp;
    for (int i = 0; i + 1 < n; i++) {
        sp.push_back(add_spring(w, ms[i], ms[i + 1]));
        sel_spring(w, sp.back());
    }
    // Expected copies: appended in index order after the originals.
    std::vector<int> copy(w.num_mass, -1);
    int next = w.num_mass;
    for (int i = 0; i < n; i++)
        if (i % 3 != 1)
            copy[ms[i]] = next++;
    int ns = w.num_spring;

    duplicate_selected(w);
    ASSERT_EQ(w.num_mass, next);
    ASSERT_EQ(w.num_spring, ns + n - 1);
    for (int i = 0; i + 1 < n; i++) {
        const spring &c = w.springs[ns + i];
        int want1 = copy[ms[i]] != -1 ? copy[ms[i]] : ms[i];
        int want2 = copy[ms[i + 1]] != -1 ? copy[ms[i + 1]] : ms[i + 1];
        EXPECT_EQ(c.status, S_ALIVE) << "copy of spring " << sp[i];  // one end is always copied
        EXPECT_EQ(c.m1, want1) << "copy of spring " << sp[i];
        EXPECT_EQ(c.m2, want2) << "copy of spring " << sp[i];
    }
    for (int i = 0; i < n; i++) {
        if (copy[ms[i]] == -1)
            continue;
        int cm = copy[ms[i]];
        EXPECT_EQ(w.masses[cm].x, (double)i);
        EXPECT_EQ(w.masses[cm].y, 2.0 * i);
        // A copy lists the copied springs at its ends: one or two.
        int want = (i > 0) + (i + 1 < n);
        EXPECT_EQ(w.masses[cm].num_pars, want) << "copy of mass " << ms[i];
    }

    // A snapshot of the duplicated store rebuilds the same lists.
    std::vector<std::vector<int>> lists;
    for (int m = 1; m < w.num_mass; m++)
        lists.push_back(pars_of(w, m));
    save_state(w);
    restore_state(w);
    for (int m = 1; m < w.num_mass; m++) {
        std::vector<int> got = pars_of(w, m), want = lists[m - 1];
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "mass " << m;
    }
}

TEST_F(Select, TranslateAndVelocityAffectOnlySelectedMasses)
{
    int a = add_mass(w, 1.5, 2.5), b = add_mass(w, 10, 10);
    w.masses[a].vx = 7;
    w.masses[a].vy = 8;
    w.masses[b].vx = 1;
    sel_mass(w, a);

    translate_selobj(w, -3, 4);
    EXPECT_EQ(w.masses[a].x, -1.5);
    EXPECT_EQ(w.masses[a].y, 6.5);
    EXPECT_EQ(w.masses[b].x, 10);

    changevel_selobj(w, 5, -3, 0);
    EXPECT_EQ(w.masses[a].vx, 5);
    EXPECT_EQ(w.masses[a].vy, -3);
    changevel_selobj(w, 5, -3, 1);
    EXPECT_EQ(w.masses[a].vx, 10);
    EXPECT_EQ(w.masses[a].vy, -6);
    EXPECT_EQ(w.masses[b].vx, 1);
    EXPECT_EQ(w.masses[b].vy, 0);
}

TEST_F(Select, TemporaryFixingHoldsFreeMassesAndReleasesOnlyThose)
{
    struct Case {
        int before;  // status before the drag, S_ALIVE implied
        int during;  // after tempfixed_obj(true)
        int after;   // after tempfixed_obj(false)
    };
    const int A = S_ALIVE, SEL = S_SELECTED, FIX = S_FIXED, TMP = S_TEMPFIXED;
    const Case cases[] = {
        {SEL, A | SEL | FIX | TMP, A | SEL | TMP},
        {SEL | FIX, A | SEL | FIX, A | SEL | FIX},
        {SEL | TMP, A | SEL | FIX | TMP, A | SEL | TMP},  // left from a drag
        {SEL | FIX | TMP, A | SEL | FIX, A | SEL | FIX},  // fixed by the user since
        {0, A, A},                                        // unselected: untouched
        {FIX, A | FIX, A | FIX},
        {TMP | FIX, A | TMP | FIX, A | TMP | FIX},
    };
    std::vector<int> idx;
    for (const Case &c : cases)
        idx.push_back(add_mass(w, 0, 0).status(S_ALIVE | c.before));
    tempfixed_obj(w, 1);
    for (size_t i = 0; i < idx.size(); i++)
        EXPECT_EQ(w.masses[idx[i]].status, cases[i].during) << "case " << i;
    tempfixed_obj(w, 0);
    for (size_t i = 0; i < idx.size(); i++)
        EXPECT_EQ(w.masses[idx[i]].status, cases[i].after) << "case " << i;
    // A second drag starts from the marks the first one left.
    tempfixed_obj(w, 1);
    EXPECT_EQ(w.masses[idx[0]].status, A | SEL | FIX | TMP);
    EXPECT_EQ(w.masses[idx[1]].status, A | SEL | FIX);
}

TEST_F(Select, RestLengthBecomesTheExactDistance)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 3, 4), c = add_mass(w, 1.5, 2.25);
    int ab = add_spring(w, a, b), bc = add_spring(w, b, c), ca = add_spring(w, c, a);
    w.springs[ca].restlen = 9;
    sel_spring(w, ab);
    sel_spring(w, bc);
    set_sel_restlen(w);
    EXPECT_EQ(w.springs[ab].restlen, 5.0);
    EXPECT_EQ(w.springs[bc].restlen, std::sqrt(1.5 * 1.5 + 1.75 * 1.75));
    EXPECT_EQ(w.springs[ca].restlen, 9.0);
}

TEST_F(Select, CentreNeedsExactlyOneSelectedMass)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 1, 1);
    int s = add_spring(w, a, b);
    w.params.center_id = 77;

    sel_mass(w, a);
    sel_mass(w, b);
    set_center(w);
    EXPECT_EQ(w.params.center_id, 77);  // two: unchanged

    unselect_all(w);
    sel_mass(w, b);
    set_center(w);
    EXPECT_EQ(w.params.center_id, b);

    unselect_all(w);
    sel_spring(w, s);  // springs do not count
    set_center(w);
    EXPECT_EQ(w.params.center_id, -1);
}

}  // namespace
