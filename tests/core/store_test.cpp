// The object store: slots, capacities, parent lists, deletion, the rubber-band
// pair, the snapshot and the allocation functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder.h"
#include "core/misc.h"
#include "core/obj.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

// Googletest builds a new fixture for each test, so each one starts with a fresh World whose slot
// 0 already holds the rubber-band pair in both tables. That is why the first mass and the first
// spring a test creates get index 1.
class Store : public ::testing::Test {
protected:
    // Copies the first num_pars entries out of the mass's block, so the result can still be
    // compared after later calls reorder or regrow the list. The mass may be dead, since status is
    // not looked at.
    std::vector<int> pars_of(int m) const
    {
        return std::vector<int>(w.masses[m].pars, w.masses[m].pars + w.masses[m].num_pars);
    }

    // Counts entries, not just presence: a spring from a mass to itself gives 2, an unlisted one
    // 0.
    int count(int m, int s) const
    {
        std::vector<int> p = pars_of(m);
        return (int)std::count(p.begin(), p.end(), s);
    }

    // Every live spring is listed by each live end once per attachment, and
    // no live mass lists a live spring that does not end at it.
    void expect_lists_consistent() const
    {
        for (int s = 0; s < w.num_spring; s++) {
            const spring &sp = w.springs[s];
            if (!(sp.status & S_ALIVE))
                continue;
            // A loop has both ends at one mass, so both checks below read the same list and expect
            // 2 there; an ordinary spring expects 1 in each of two lists.
            int want1 = (sp.m1 == sp.m2) ? 2 : 1;
            // A dead end is passed over because a deleted mass keeps its old list, which may still
            // name springs. The ends themselves must be slots, as they index the table unchecked.
            if (w.masses[sp.m1].status & S_ALIVE) {
                EXPECT_EQ(count(sp.m1, s), want1) << "spring " << s << " at mass " << sp.m1;
            }
            if (w.masses[sp.m2].status & S_ALIVE) {
                EXPECT_EQ(count(sp.m2, s), want1) << "spring " << s << " at mass " << sp.m2;
            }
        }
        for (int m = 0; m < w.num_mass; m++) {
            if (!(w.masses[m].status & S_ALIVE))
                continue;
            for (int s : pars_of(m)) {
                // The range is asserted before s indexes the springs. A failed ASSERT returns from
                // this helper only; the calling test goes on.
                ASSERT_GE(s, 0);
                ASSERT_LT(s, w.num_spring);
                // A dead spring still standing in a list is tolerated here; only live ones must
                // end at the mass.
                if (w.springs[s].status & S_ALIVE) {
                    EXPECT_TRUE(w.springs[s].m1 == m || w.springs[s].m2 == m)
                        << "mass " << m << " lists spring " << s;
                }
            }
        }
    }

    // Slot 0 is counted too, so an attached rubber band adds one to the result and a killed one
    // does not.
    int live_springs() const
    {
        int n = 0;
        for (int s = 0; s < w.num_spring; s++)
            n += (w.springs[s].status & S_ALIVE) != 0;
        return n;
    }

    World w;
};

// --- the empty store ------------------------------------------------------

TEST_F(Store, EmptyStoreHoldsOnlyTheRubberBandPair)
{
    EXPECT_EQ(w.num_mass, 1);
    EXPECT_EQ(w.num_spring, 1);
    // Capacities count slot 0 as well, so 63 masses and 31 springs can be created before either
    // table has to grow.
    EXPECT_EQ(w.num_mass_alloc, 64);
    EXPECT_EQ(w.num_spring_alloc, 32);
    EXPECT_EQ(w.band_mass, 0);
    EXPECT_EQ(w.band_spring, 0);
    // The whole status is compared: the band's mass is fixed but lacks S_ALIVE, even when the band
    // is in use.
    EXPECT_EQ(w.masses[0].status, S_FIXED);
    EXPECT_EQ(w.masses[0].mass_val, 0.0);
    EXPECT_EQ(w.springs[0].status, 0);
    EXPECT_EQ(w.springs[0].m1, 0);
    // In a new store the band's mass lists spring 0 although that spring is dead. A rebuild by
    // reconnect_masses leaves this list empty instead.
    EXPECT_EQ(pars_of(0), std::vector<int>{0});
    EXPECT_EQ(live_springs(), 0);
}

TEST_F(Store, CreatedObjectsAreZeroedAndAliveWithTheNextIndex)
{
    int m = create_mass(w);
    EXPECT_EQ(m, 1);
    const_mass_ref r = w.masses[m];
    EXPECT_EQ(r.status, S_ALIVE);
    for (double v : {r.x, r.y, r.vx, r.vy, r.ax, r.ay, r.mass_val, r.elastic})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(r.radius, 0);
    EXPECT_EQ(r.num_pars, 0);
    EXPECT_EQ(w.num_mass, 2);

    int s = create_spring(w);
    EXPECT_EQ(s, 1);
    const spring &sp = w.springs[s];
    EXPECT_EQ(sp.status, S_ALIVE);
    EXPECT_EQ(sp.ks, 0.0);
    EXPECT_EQ(sp.kd, 0.0);
    EXPECT_EQ(sp.restlen, 0.0);
    // Zeroed ends name slot 0, the band's mass, so a caller has to set both ends and list the
    // spring itself.
    EXPECT_EQ(sp.m1, 0);
    EXPECT_EQ(sp.m2, 0);
    EXPECT_EQ(w.num_spring, 2);
    // create_spring lists the spring nowhere.
    EXPECT_EQ(pars_of(0), std::vector<int>{0});
}

// --- capacity -------------------------------------------------------------

TEST_F(Store, MassTableGrowsBy32WhenFullKeepingContents)
{
    struct Step {
        int create_up_to;  // index of the last mass created
        int alloc;         // capacity afterwards
    };
    // The rows continue on one store. Index 63 fills the 64th slot without growth and index 64
    // forces 96; index 200 needs 201 slots, which 64 + 5 * 32 = 224 is the first capacity to hold.
    const Step steps[] = {{63, 64}, {64, 96}, {95, 96}, {96, 128}, {200, 224}};
    for (const Step &st : steps) {
        while (w.num_mass <= st.create_up_to) {
            int m = create_mass(w);
            // The mass is reached by index after each creation, so no reference is held across a
            // growth of the table. The value depends on the index, which lets the loop at the end
            // spot lost or shifted contents.
            w.masses[m].x = m * 1.5;
        }
        EXPECT_EQ(w.num_mass, st.create_up_to + 1);
        EXPECT_EQ(w.num_mass_alloc, st.alloc) << "after mass " << st.create_up_to;
    }
    // Starts at 1 because slot 0 is the band's mass, which was never given a position here.
    for (int m = 1; m < w.num_mass; m++)
        ASSERT_EQ(w.masses[m].x, m * 1.5);
    EXPECT_EQ(w.masses[0].status, S_FIXED);
}

TEST_F(Store, SixtyFourthMassGetsIndex64AndCapacity96)
{
    for (int i = 1; i <= 63; i++)
        ASSERT_EQ(create_mass(w), i);
    EXPECT_EQ(w.num_mass_alloc, 64);
    EXPECT_EQ(create_mass(w), 64);
    EXPECT_EQ(w.num_mass_alloc, 96);
}

TEST_F(Store, SpringTableGrowsBy32WhenFull)
{
    // The first table has 32 slots including the band's spring, so index 31 still fits and index
    // 32 brings the capacity to 64.
    const int want[][2] = {{31, 32}, {32, 64}, {63, 64}, {64, 96}};
    for (const auto &row : want) {
        while (w.num_spring <= row[0]) {
            int s = create_spring(w);
            w.springs[s].restlen = s;
        }
        EXPECT_EQ(w.num_spring_alloc, row[1]) << "after spring " << row[0];
    }
    for (int s = 1; s < w.num_spring; s++)
        ASSERT_EQ(w.springs[s].restlen, (double)s);
}

// --- parent lists ------------------------------------------------------------

TEST_F(Store, RemovingFromAParentListMovesTheLastEntryIntoItsPlace)
{
    int m = add_mass(w, 0, 0);
    // The numbers 5 to 8 are not slots in this store: add_massparent records the number without
    // needing the spring to exist.
    for (int s : {5, 6, 7, 8})
        add_massparent(w, m, s);

    struct Case {
        int remove;
        std::vector<int> after;
    };
    // Each row works on the list the row before it left, so their order matters. From {5, 6, 7,
    // 8}, removing 6 moves 8 into second place and gives {5, 8, 7}.
    const Case cases[] = {
        {6, {5, 8, 7}},                    // middle: the last entry takes its place
        {7, {5, 8}},                       // last entry: dropped
        {9, {5, 8}},                       // not listed: nothing
        {5, {8}},       {8, {}}, {8, {}},  // empty list: nothing
    };
    for (const Case &c : cases) {
        del_massparent(w, m, c.remove);
        EXPECT_EQ(pars_of(m), c.after) << "removing " << c.remove;
    }
}

TEST_F(Store, RemovingOnlyTheFirstOfRepeatedEntries)
{
    int m = add_mass(w, 0, 0);
    for (int s : {3, 4, 3})
        add_massparent(w, m, s);
    // The first 3 goes and the last entry, the other 3, takes its place. {3, 4, 3} therefore
    // becomes {3, 4}, not {4, 3}.
    del_massparent(w, m, 3);
    EXPECT_EQ(pars_of(m), (std::vector<int>{3, 4}));
}

TEST_F(Store, ParentListsOfDeadOrMissingMassesAreLeftAlone)
{
    int m = add_mass(w, 0, 0);
    add_massparent(w, m, 1);
    add_massparent(w, m, 2);
    // The status is cleared by hand instead of through delete_mass, so that only del_massparent
    // could alter the list.
    w.masses[m].status = 0;
    del_massparent(w, m, 1);
    EXPECT_EQ(pars_of(m), (std::vector<int>{1, 2}));
    // Indices that name no slot are ignored without touching memory.
    del_massparent(w, -1, 1);
    // The first index past the end is tried as well as a far one, as a bound that is off by one
    // would let only this one through.
    del_massparent(w, w.num_mass, 1);
    del_massparent(w, 1 << 20, 1);
}

TEST_F(Store, ParentListsGrowPastManyEntries)
{
    int m = add_mass(w, 0, 0);
    for (int s = 0; s < 1000; s++)
        add_massparent(w, m, s);
    ASSERT_EQ(w.masses[m].num_pars, 1000);
    for (int s = 0; s < 1000; s++)
        ASSERT_EQ(w.masses[m].pars[s], s);
}

// --- deletion ---------------------------------------------------------------

TEST_F(Store, DeletingAMassDeletesItsSpringsAndClearsItFromTheOtherEnds)
{
    int hub = add_mass(w, 0, 0);
    int a = add_mass(w, 10, 0), b = add_mass(w, 0, 10), c = add_mass(w, 10, 10);
    // The hub is the first end of sa and sc but the second end of sb, so its deletion has to find
    // springs from either side. The spring kept does not touch the hub.
    int sa = add_spring(w, hub, a), sb = add_spring(w, b, hub), sc = add_spring(w, hub, c);
    int keep = add_spring(w, a, c);
    w.params.center_id = hub;
    // The counts are compared after the deletion: slots are marked dead, not closed up, so the
    // indices of the other objects stay valid.
    int nm = w.num_mass, ns = w.num_spring;

    delete_mass(w, hub);

    EXPECT_EQ(w.masses[hub].status, 0);
    for (int s : {sa, sb, sc})
        EXPECT_EQ(w.springs[s].status, 0) << "spring " << s;
    EXPECT_EQ(w.springs[keep].status, S_ALIVE);
    EXPECT_EQ(pars_of(a), std::vector<int>{keep});
    EXPECT_TRUE(pars_of(b).empty());
    // This list was {sc, keep}; taking sc out moved keep to the front.
    EXPECT_EQ(pars_of(c), std::vector<int>{keep});
    EXPECT_EQ(w.num_mass, nm);
    EXPECT_EQ(w.num_spring, ns);
    // -1 stands for no centre; leaving the hub's index would point at a dead mass.
    EXPECT_EQ(w.params.center_id, -1);
    // The dead mass's own list stays as it was at its deletion.
    EXPECT_EQ(pars_of(hub), (std::vector<int>{sa, sb, sc}));
    expect_lists_consistent();
}

TEST_F(Store, DeletingTwiceChangesNothingTheSecondTime)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 1, 0), c = add_mass(w, 2, 0);
    int s1 = add_spring(w, a, b);
    int s2 = add_spring(w, b, c);
    w.springs[s1].status |= S_SELECTED;

    delete_spring(w, s1);
    EXPECT_EQ(w.springs[s1].status, 0);  // the selection goes too
    std::vector<int> pb = pars_of(b);
    delete_spring(w, s1);
    EXPECT_EQ(pars_of(b), pb);

    // s1 is already gone from b's list, so deleting c, and s2 with it, empties that list.
    delete_mass(w, c);
    std::vector<int> pb2 = pars_of(b);
    EXPECT_EQ(pb2, std::vector<int>{});
    delete_mass(w, c);
    EXPECT_EQ(pars_of(b), pb2);
    EXPECT_EQ(w.springs[s2].status, 0);
}

TEST_F(Store, DeletingADeadMassStillClearsTheCentre)
{
    int a = add_mass(w, 0, 0);
    delete_mass(w, a);
    w.params.center_id = a;
    // The mass is already dead, so the early way out for a second deletion must not skip the
    // centre.
    delete_mass(w, a);
    EXPECT_EQ(w.params.center_id, -1);

    int b = add_mass(w, 0, 0);
    w.params.center_id = b;
    // The opposite case: deleting a mass that is not the centre leaves the centre at b.
    delete_mass(w, a);
    EXPECT_EQ(w.params.center_id, b);
}

TEST_F(Store, SpringWithEndsOutsideTheTableCanBeDeleted)
{
    int a = add_mass(w, 0, 0);
    int s = create_spring(w);
    w.springs[s].m1 = 100000;
    w.springs[s].m2 = -7;
    // Neither end names a slot, so there is no list to edit and only the status changes.
    delete_spring(w, s);
    EXPECT_EQ(w.springs[s].status, 0);

    int t = create_spring(w);
    w.springs[t].m1 = a;
    w.springs[t].m2 = w.num_mass;  // one past the last slot
    add_massparent(w, a, t);
    // One bad end must not keep the spring from being taken out of the good end's list.
    delete_spring(w, t);
    EXPECT_TRUE(pars_of(a).empty());
}

TEST_F(Store, SpringFromAMassToItselfGoesWithThatMass)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 5, 0);
    int loop = add_spring(w, a, a);
    int s = add_spring(w, a, b);
    EXPECT_EQ(count(a, loop), 2);

    // The list of a has three entries for two springs, the loop standing in it twice, so the
    // deletion has to cope with a repeated spring.
    delete_mass(w, a);
    EXPECT_EQ(w.springs[loop].status, 0);
    EXPECT_EQ(w.springs[s].status, 0);
    EXPECT_TRUE(pars_of(b).empty());

    // Deleting a loop on its own removes both of its entries.
    int c = add_mass(w, 0, 0);
    int loop2 = add_spring(w, c, c);
    delete_spring(w, loop2);
    EXPECT_TRUE(pars_of(c).empty());
    EXPECT_EQ(w.masses[c].status, S_ALIVE);
}

TEST_F(Store, DeleteAllDiscardsTheTablesAndIndicesStartAgainAtOne)
{
    // With the band, 71 slots are in use and the table has grown to 96. The 64 seen after
    // init_objects is thus a new table, not the old one kept.
    for (int i = 0; i < 70; i++)
        add_mass(w, i, i);
    add_spring(w, 1, 2);
    w.params.center_id = 3;
    unsigned gen = w.store_generation;

    delete_all(w);
    EXPECT_TRUE(w.masses.empty());
    EXPECT_EQ(w.springs, nullptr);
    EXPECT_EQ(w.num_mass, 0);
    EXPECT_EQ(w.num_mass_alloc, 0);
    EXPECT_EQ(w.num_spring, 0);
    EXPECT_EQ(w.num_spring_alloc, 0);
    EXPECT_EQ(w.params.center_id, -1);
    EXPECT_EQ(w.store_generation, gen + 1);
    delete_all(w);  // a second discard finds nothing to release

    // delete_all removes even the band's pair, so the store has to be set up again before anything
    // is created in it.
    init_objects(w);
    EXPECT_EQ(w.num_mass_alloc, 64);
    EXPECT_EQ(create_mass(w), 1);
    EXPECT_EQ(create_spring(w), 1);
}

TEST_F(Store, ReconnectRebuildsListsInSpringOrder)
{
    int a = add_mass(w, 0, 0), b = add_mass(w, 1, 0), c = add_mass(w, 2, 0);
    int s1 = add_spring(w, b, a);
    int s2 = add_spring(w, a, c);
    int dead = add_spring(w, b, c);
    int s3 = add_spring(w, c, b);
    // The deleted spring lies between s2 and s3, so a rebuild that ignored status would put it in
    // the lists of b and c.
    delete_spring(w, dead);
    // Scramble the lists; reconnect must not depend on them.  The lists are
    // the store's own here (as when the loader calls it), so the sanitizer
    // build also shows that none of them leaks.
    add_massparent(w, a, 99);
    del_massparent(w, b, s1);

    reconnect_masses(w);
    EXPECT_EQ(pars_of(a), (std::vector<int>{s1, s2}));
    EXPECT_EQ(pars_of(b), (std::vector<int>{s1, s3}));
    EXPECT_EQ(pars_of(c), (std::vector<int>{s2, s3}));
    EXPECT_TRUE(pars_of(w.band_mass).empty());  // the rubber band is dead
    expect_lists_consistent();
}

// --- the rubber band -----------------------------------------------------------

TEST_F(Store, RubberBandAttachesWithCurrentSpringConstants)
{
    int a = add_mass(w, 50, 60);
    add_spring(w, a, add_mass(w, 0, 0));
    // Set after the ordinary spring was made and before the band is attached: the band takes the
    // constants in force at that moment.
    w.params.cur_ks = 3.5;
    w.params.cur_kd = 0.25;
    EXPECT_EQ(live_springs(), 1);

    attach_band_spring(w, a);
    const spring &f = w.springs[w.band_spring];
    EXPECT_EQ(f.status, S_ALIVE);
    EXPECT_EQ(f.m1, w.band_mass);
    EXPECT_EQ(f.m2, a);
    EXPECT_EQ(f.ks, 3.5);
    EXPECT_EQ(f.kd, 0.25);
    EXPECT_EQ(f.restlen, 0.0);
    EXPECT_EQ(live_springs(), 2);

    move_band_mass(w, -3, 700);
    EXPECT_EQ(w.masses[w.band_mass].x, -3.0);
    EXPECT_EQ(w.masses[w.band_mass].y, 700.0);
    // Moving the band's mass, even while its spring is alive, does not make the mass alive.
    EXPECT_EQ(w.masses[w.band_mass].status, S_FIXED);

    kill_band_spring(w);
    EXPECT_EQ(w.springs[w.band_spring].status, 0);
    // Killing the band clears only its status. The end and constants remain, so status alone tells
    // whether it pulls.
    EXPECT_EQ(w.springs[w.band_spring].m2, a);
    EXPECT_EQ(w.springs[w.band_spring].ks, 3.5);
    EXPECT_EQ(live_springs(), 1);
}

// --- snapshot ---------------------------------------------------------------

TEST_F(Store, RestoreBringsBackObjectsIndicesAndSelection)
{
    int a = add_mass(w, 1, 2), b = add_mass(w, 3, 4), c = add_mass(w, 5, 6);
    w.masses[b].status |= S_SELECTED | S_FIXED;
    int s1 = add_spring(w, a, b), s2 = add_spring(w, b, c), s3 = add_spring(w, c, a);
    w.springs[s2].status |= S_SELECTED;
    w.springs[s3].restlen = 7.25;
    int dead = add_mass(w, 9, 9);
    delete_mass(w, dead);
    for (int i = 0; i < 40; i++)  // past the first capacity of the spring table
        add_spring(w, a, c);
    w.params.center_id = c;

    save_state(w);
    EXPECT_EQ(w.snapshot.num_mass, w.num_mass);
    EXPECT_EQ(w.snapshot.num_mass_alloc, 64);
    EXPECT_EQ(w.snapshot.num_spring, w.num_spring);
    EXPECT_EQ(w.snapshot.num_spring_alloc, 64);

    std::vector<int> mstat, sstat;
    for (int m = 0; m < w.num_mass; m++)
        mstat.push_back(w.masses[m].status);
    for (int s = 0; s < w.num_spring; s++)
        sstat.push_back(w.springs[s].status);
    int nm = w.num_mass, ns = w.num_spring;

    // Change everything: delete the selection, move and add objects.
    delete_mass(w, b);
    w.masses[a].x = 100;
    // Five slots plus 80 exceed 64, so the live table has grown when the restore must bring its
    // capacity back to 64.
    for (int i = 0; i < 80; i++)
        add_mass(w, 0, 0);

    // The second round restores after the first restored store was itself changed, which shows
    // that a restore neither uses up the snapshot nor shares its memory with the live store.
    for (int round = 0; round < 2; round++) {
        restore_state(w);
        EXPECT_EQ(w.params.center_id, -1);  // the caller copies it back with saved_params
        ASSERT_EQ(w.num_mass, nm);
        ASSERT_EQ(w.num_spring, ns);
        EXPECT_EQ(w.num_mass_alloc, 64);
        EXPECT_EQ(w.num_spring_alloc, 64);
        for (int m = 0; m < w.num_mass; m++)
            EXPECT_EQ(w.masses[m].status, mstat[m]) << "mass " << m;
        for (int s = 0; s < w.num_spring; s++)
            EXPECT_EQ(w.springs[s].status, sstat[s]) << "spring " << s;
        EXPECT_EQ(w.masses[a].x, 1.0);
        EXPECT_EQ(w.masses[c].y, 6.0);
        EXPECT_EQ(w.springs[s3].restlen, 7.25);
        EXPECT_EQ(w.springs[s1].m1, a);
        EXPECT_EQ(w.springs[s1].m2, b);
        EXPECT_EQ(count(b, s1), 1);
        EXPECT_EQ(count(b, s2), 1);
        // s1 and s3 plus the 40 springs added in the loop make 42.
        EXPECT_EQ(w.masses[a].num_pars, 42);
        EXPECT_EQ(w.masses[w.band_mass].status, S_FIXED);
        EXPECT_EQ(w.band_spring, 0);
        EXPECT_EQ(w.springs[w.band_spring].m1, w.band_mass);
        expect_lists_consistent();
        // The restored store is the program's own: it grows and deletes.
        delete_mass(w, a);
        // The slot of the mass just deleted is not reused; the new mass goes after the last slot,
        // at index nm.
        EXPECT_EQ(create_mass(w), nm);
    }
}

TEST_F(Store, LaterSnapshotReplacesTheEarlier)
{
    add_mass(w, 1, 1);
    save_state(w);
    add_mass(w, 2, 2);
    add_mass(w, 3, 3);
    save_state(w);
    int nm = w.num_mass;
    // Discarding the live store leaves the snapshot in place, so the restore below still has
    // something to bring back.
    delete_all(w);
    init_objects(w);
    restore_state(w);
    EXPECT_EQ(w.num_mass, nm);
    EXPECT_EQ(w.masses[3].x, 3.0);
}

TEST_F(Store, RestoreWithoutSnapshotGivesAnEmptyStore)
{
    ASSERT_FALSE(have_saved_state(w));  // a new world has none
    add_mass(w, 1, 1);
    add_spring(w, 1, 1);
    w.params.center_id = 1;

    // Without a snapshot this is not a no-op: the objects added above are dropped and the band's
    // pair is set up anew.
    restore_state(w);
    EXPECT_EQ(w.num_mass, 1);
    EXPECT_EQ(w.num_spring, 1);
    EXPECT_EQ(w.num_mass_alloc, 64);
    EXPECT_EQ(w.num_spring_alloc, 32);
    EXPECT_EQ(w.masses[w.band_mass].status, S_FIXED);
    EXPECT_EQ(w.springs[w.band_spring].status, 0);
    EXPECT_EQ(w.springs[w.band_spring].m1, w.band_mass);
    EXPECT_EQ(w.params.center_id, -1);
    EXPECT_EQ(create_mass(w), 1);
}

TEST_F(Store, RestoreDetachesARubberBandSavedAlive)
{
    int a = add_mass(w, 10, 10);
    int b = add_mass(w, 20, 10);
    int s = add_spring(w, a, b);
    attach_band_spring(w, a);
    move_band_mass(w, 300, 300);
    save_state(w);
    // Only the live store's band is killed here; the snapshot still holds it alive, so the restore
    // itself has to detach it.
    kill_band_spring(w);

    restore_state(w);
    EXPECT_FALSE(w.springs[w.band_spring].status & S_ALIVE);
    EXPECT_EQ(live_springs(), 1);
    // Only the ordinary spring may be listed; a leftover band entry would name a dead spring.
    EXPECT_EQ(pars_of(a), std::vector<int>{s});
    // The band works again afterwards.
    attach_band_spring(w, b);
    EXPECT_EQ(live_springs(), 2);
    EXPECT_EQ(w.springs[w.band_spring].m2, b);
}

// --- allocation ---------------------------------------------------------------

TEST(Alloc, BlocksAreUsableAndResizeKeepsContents)
{
    char *p = (char *)xmalloc(16);
    ASSERT_NE(p, nullptr);
    // Fifteen letters and the closing zero fill the 16 bytes, so the block can be compared as a
    // string after it has been resized.
    memcpy(p, "abcdefghijklmno", 16);
    p = (char *)xrealloc(p, 1 << 20);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefghijklmno");
    // Writing the last byte shows that the block really reaches its full new size.
    p[(1 << 20) - 1] = 'z';
    free(p);

    char *q = (char *)xrealloc(nullptr, 8);  // null: a fresh block
    ASSERT_NE(q, nullptr);
    q[7] = 1;
    free(q);

    // The C standard lets malloc(0) return null, so a wrapper that took null for failure without
    // allowing for this could end the program on an empty request.
    void *z = xmalloc(0);  // never null, even for nothing
    EXPECT_NE(z, nullptr);
    free(z);
}

TEST(AllocDeathTest, RunningOutOfMemoryEndsWith255)
{
    // Volatile keeps the size from being a constant the compiler can judge or fold, so the
    // impossible request is really made at run time.
    volatile size_t huge = SIZE_MAX - 4096;
    EXPECT_EXIT(xmalloc(huge), ::testing::ExitedWithCode(255), "Out of memory$");
    void *p = xmalloc(8);
    // The death test runs the call in a child process, so p is still allocated in this one and has
    // to be freed below.
    EXPECT_EXIT(xrealloc(p, huge), ::testing::ExitedWithCode(255), "Out of memory$");
    free(p);
}

}  // namespace
