#include "core/obj.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/frontend.h"
#include "core/misc.h"
#include "core/phys.h"
#include "core/qm_assert.h"

// Tables start at these sizes and grow by TABLE_GROW slots when full.
static const int MASS_TABLE_START = 64;
static const int SPRING_TABLE_START = 32;
static const int TABLE_GROW = 32;
static const int PARS_GROW = 8;

// Grows the tables to hold at least nm masses and ns springs (the
// capacities stay MASS_TABLE_START or SPRING_TABLE_START plus whole
// TABLE_GROW steps), the step's arrays with them; false, with the store as
// it was, when the memory cannot be had.
static bool grow_tables(World &w, int nm, int ns)
{
    int mass_alloc = w.num_mass_alloc, spring_alloc = w.num_spring_alloc;
    while (mass_alloc < nm)
        mass_alloc += TABLE_GROW;
    while (spring_alloc < ns)
        spring_alloc += TABLE_GROW;
    // The step's arrays first: grown larger than the tables, they are only
    // room to spare.
    if (!phys_store_capacity(w, mass_alloc, spring_alloc))
        return false;
    if (mass_alloc > w.num_mass_alloc) {
        if (!mass_table_grow(w.masses, w.mass_block, w.num_mass_alloc, mass_alloc))
            return false;
        w.num_mass_alloc = mass_alloc;
    }
    if (spring_alloc > w.num_spring_alloc) {
        void *p = try_grow_lines(w.springs, sizeof(spring) * w.num_spring_alloc,
                                 sizeof(spring) * spring_alloc, w.spring_block);
        if (!p)
            return false;
        w.springs = (spring *)p;
        w.num_spring_alloc = spring_alloc;
    }
    return true;
}

bool store_reserve(World &w, int nm, int ns)
{
    if (nm < 0 || ns < 0 || nm > INT_MAX - TABLE_GROW || ns > INT_MAX - TABLE_GROW)
        return false;
    return grow_tables(w, nm, ns);
}

static void new_mass_slot(World &w, int i)
{
    mass m{};
    m.status = S_ALIVE;
    w.masses[i] = m;
}

static void new_spring_slot(World &w, int i)
{
    spring &s = w.springs[i];
    s.ks = s.kd = s.restlen = 0.0;
    s.m1 = s.m2 = 0;
    s.status = S_ALIVE;
}

bool try_init_objects(World &w)
{
    // Room for the first slots before anything is changed.
    mass_table m;
    mass_blocks mblock;
    size_t sblock = 0;
    const bool masses = mass_table_grow(m, mblock, 0, MASS_TABLE_START);
    void *s =
        masses ? try_grow_lines(nullptr, 0, sizeof(spring) * SPRING_TABLE_START, sblock) : nullptr;
    int *band = s ? (int *)malloc(sizeof(int) * PARS_GROW) : nullptr;
    if (!band || !phys_store_capacity(w, MASS_TABLE_START, SPRING_TABLE_START)) {
        mass_table_free(m, mblock);
        free(s);
        free(band);
        return false;
    }
    w.num_mass = 0;
    w.num_mass_alloc = MASS_TABLE_START;
    w.mass_block = mblock;
    w.masses = m;
    w.num_spring = 0;
    w.num_spring_alloc = SPRING_TABLE_START;
    w.spring_block = sblock;
    w.springs = (spring *)s;

    w.band_mass = create_mass(w);
    w.masses[w.band_mass].status = S_FIXED;
    w.band_spring = create_spring(w);
    w.springs[w.band_spring].status = 0;
    w.masses[w.band_mass].pars = band;
    w.masses[w.band_mass].pars_alloc = PARS_GROW;
    add_massparent(w, w.band_mass, w.band_spring);
    w.springs[w.band_spring].m1 = w.band_mass;
    return true;
}

void init_objects(World &w)
{
    if (!try_init_objects(w))
        fatal("Out of memory");
}

int try_create_mass(World &w)
{
    if (w.num_mass == w.num_mass_alloc &&
        (w.num_mass > INT_MAX - TABLE_GROW || !grow_tables(w, w.num_mass + 1, 0)))
        return -1;
    new_mass_slot(w, w.num_mass);
    return w.num_mass++;
}

int try_create_spring(World &w)
{
    if (w.num_spring == w.num_spring_alloc &&
        (w.num_spring > INT_MAX - TABLE_GROW || !grow_tables(w, 0, w.num_spring + 1)))
        return -1;
    new_spring_slot(w, w.num_spring);
    return w.num_spring++;
}

int create_mass(World &w)
{
    int m = try_create_mass(w);
    if (m < 0)
        fatal("Out of memory");
    return m;
}

int create_spring(World &w)
{
    int s = try_create_spring(w);
    if (s < 0)
        fatal("Out of memory");
    return s;
}

void add_massparent(World &w, int m, int s)
{
    QM_ASSERT(m >= 0 && m < w.num_mass && s >= 0);
    mass_ref ms = w.masses[m];
    if (ms.num_pars == ms.pars_alloc) {
        ms.pars_alloc += PARS_GROW;
        ms.pars = (int *)xrealloc(ms.pars, sizeof(int) * ms.pars_alloc);
    }
    ms.pars[ms.num_pars++] = s;
}

void del_massparent(World &w, int m, int s)
{
    if (m < 0 || m >= w.num_mass || !(w.masses[m].status & S_ALIVE))
        return;
    mass_ref ms = w.masses[m];
    for (int i = 0; i < ms.num_pars; i++) {
        if (ms.pars[i] == s) {
            ms.pars[i] = ms.pars[ms.num_pars - 1];
            ms.num_pars--;
            return;
        }
    }
}

void delete_spring(World &w, int s)
{
    QM_ASSERT(s >= 0 && s < w.num_spring);
    if (!(w.springs[s].status & S_ALIVE))
        return;
    w.springs[s].status = 0;
    del_massparent(w, w.springs[s].m1, s);
    del_massparent(w, w.springs[s].m2, s);
}

void delete_mass(World &w, int m)
{
    QM_ASSERT(m >= 0 && m < w.num_mass);
    if (w.masses[m].status & S_ALIVE) {
        // The mass dies first, so del_massparent leaves its own list alone
        // while this loop walks it.
        w.masses[m].status = 0;
        for (int i = 0; i < w.masses[m].num_pars; i++)
            delete_spring(w, w.masses[m].pars[i]);
    }
    if (w.params.center_id == m)
        w.params.center_id = -1;
}

static void free_tables(mass_table &m, mass_blocks &b, int nm, spring *s)
{
    for (int i = 0; i < nm; i++)
        free(m.cold[i].pars);
    mass_table_free(m, b);
    free(s);
}

void delete_all(World &w)
{
    w.store_generation++;
    store_links_changed(w);
    free_tables(w.masses, w.mass_block, w.num_mass, w.springs);
    w.springs = nullptr;
    w.num_mass = w.num_mass_alloc = 0;
    w.num_spring = w.num_spring_alloc = 0;
    w.params.center_id = -1;
}

void store_free(World &w)
{
    free_tables(w.masses, w.mass_block, w.num_mass, w.springs);
    w.springs = nullptr;
    w.num_mass = w.num_mass_alloc = 0;
    w.num_spring = w.num_spring_alloc = 0;
    w.spring_block = 0;
    // The snapshot's records name the lists of the live masses they were
    // copied from, which are not its own.
    mass_table_free(w.snapshot.masses, w.snapshot.mass_block);
    free(w.snapshot.springs);
    w.snapshot = store_tables{};
    w.have_snapshot = false;
    if (w.replacing) {
        free_tables(w.aside.masses, w.aside.mass_block, w.aside.num_mass, w.aside.springs);
        w.aside = store_tables{};
        w.replacing = false;
    }
}

// Whether a spring's end is listed: it names a slot of the table.
static bool listed_end(const World &w, int m) { return m >= 0 && m < w.num_mass; }

bool store_reserve_lists(World &w, const int *need, int n)
{
    // A list only ever grows its block, so stopping half-way leaves every
    // list as it was.
    for (int i = 0; i < n && i < w.num_mass; i++) {
        mass_ref ms = w.masses[i];
        if (need[i] <= ms.pars_alloc)
            continue;
        // In whole PARS_GROW steps, as add_massparent grows a list.
        int alloc = ms.pars_alloc;
        while (alloc < need[i])
            alloc += PARS_GROW;
        int *p = (int *)realloc(ms.pars, sizeof(int) * (size_t)alloc);
        if (!p)
            return false;
        ms.pars = p;
        ms.pars_alloc = alloc;
    }
    return true;
}

void refill_mass_lists(World &w)
{
    // Each list keeps its block: the loader calls this on a store whose
    // lists it owns, and dropping them would leak them.
    for (int i = 0; i < w.num_mass; i++)
        w.masses[i].num_pars = 0;
    for (int i = 0; i < w.num_spring; i++) {
        if (!(w.springs[i].status & S_ALIVE))
            continue;
        // An end that names no slot is left out rather than written past
        // the table.
        if (listed_end(w, w.springs[i].m1))
            add_massparent(w, w.springs[i].m1, i);
        if (listed_end(w, w.springs[i].m2))
            add_massparent(w, w.springs[i].m2, i);
    }
}

bool try_reconnect_masses(World &w)
{
    // Every list is first given the room it will need, and only then
    // refilled, so that running out of memory leaves the lists as they were.
    int *need = (int *)calloc(w.num_mass > 0 ? (size_t)w.num_mass : 1, sizeof(int));
    if (!need)
        return false;
    for (int i = 0; i < w.num_spring; i++) {
        if (!(w.springs[i].status & S_ALIVE))
            continue;
        if (listed_end(w, w.springs[i].m1))
            need[w.springs[i].m1]++;
        if (listed_end(w, w.springs[i].m2))
            need[w.springs[i].m2]++;
    }
    bool room = store_reserve_lists(w, need, w.num_mass);
    free(need);
    if (room)
        refill_mass_lists(w);
    return room;
}

void reconnect_masses(World &w)
{
    if (!try_reconnect_masses(w))
        fatal("Out of memory");
}

void store_truncate(World &w, int nm, int ns)
{
    for (int i = nm; i < w.num_mass; i++) {
        free(w.masses[i].pars);
        w.masses[i].pars = nullptr;
        w.masses[i].num_pars = w.masses[i].pars_alloc = 0;
    }
    if (nm < w.num_mass)
        w.num_mass = nm;
    if (ns < w.num_spring)
        w.num_spring = ns;
}

bool store_begin_replace(World &w)
{
    store_tables old = w;  // the live store's tables and counts
    if (!try_init_objects(w))
        return false;
    w.aside = old;
    w.replacing = true;
    return true;
}

void store_end_replace(World &w, bool keep_new)
{
    if (!w.replacing)
        return;
    w.replacing = false;
    store_links_changed(w);
    if (keep_new) {
        free_tables(w.aside.masses, w.aside.mass_block, w.aside.num_mass, w.aside.springs);
        w.aside = store_tables{};
        w.store_generation++;
        return;
    }
    free_tables(w.masses, w.mass_block, w.num_mass, w.springs);
    static_cast<store_tables &>(w) = w.aside;
    w.aside = store_tables{};
    phys_store_release(w, w.num_mass_alloc, w.num_spring_alloc);
}

// Puts the first used bytes of p in a block of n bytes in its place; false,
// with p kept, when none can be had.
static bool smaller_block(void **p, size_t used, size_t n, size_t &cap)
{
    void *q = try_malloc_lines(n);
    if (!q)
        return false;
    memcpy(q, *p, used);
    free(*p);
    *p = q;
    cap = (n + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
    return true;
}

void store_give_back(World &w, int mass_alloc, int spring_alloc)
{
    if (mass_alloc >= w.num_mass && mass_alloc < w.num_mass_alloc) {
        // An array that keeps its larger block only holds room to spare.
        mass_table_shrink(w.masses, w.mass_block, w.num_mass, mass_alloc);
        w.num_mass_alloc = mass_alloc;
    }
    if (spring_alloc >= w.num_spring && spring_alloc < w.num_spring_alloc) {
        void *p = w.springs;
        if (smaller_block(&p, sizeof(spring) * w.num_spring, sizeof(spring) * spring_alloc,
                          w.spring_block))
            w.num_spring_alloc = spring_alloc;
        w.springs = (spring *)p;
    }
    phys_store_release(w, w.num_mass_alloc, w.num_spring_alloc);
}

void save_state(World &w)
{
    store_tables &snap = w.snapshot;
    mass_table_free(snap.masses, snap.mass_block);
    free(snap.springs);
    if (!mass_table_copy(snap.masses, snap.mass_block, w.masses, w.num_mass_alloc))
        fatal("Out of memory");
    snap.num_mass = w.num_mass;
    snap.num_mass_alloc = w.num_mass_alloc;
    snap.springs = (spring *)xmalloc(sizeof(spring) * w.num_spring_alloc);
    memcpy(snap.springs, w.springs, sizeof(spring) * w.num_spring_alloc);
    snap.num_spring = w.num_spring;
    snap.num_spring_alloc = w.num_spring_alloc;
    snap.band_mass = w.band_mass;
    snap.band_spring = w.band_spring;
    w.have_snapshot = true;
}

bool have_saved_state(const World &w) { return !w.snapshot.masses.empty(); }

void restore_state(World &w)
{
    delete_all(w);
    if (!have_saved_state(w)) {
        // No snapshot yet: come back empty, as after "Reset".
        init_objects(w);
        return;
    }
    const store_tables &snap = w.snapshot;
    w.num_mass = snap.num_mass;
    w.num_mass_alloc = snap.num_mass_alloc;
    w.num_spring = snap.num_spring;
    w.num_spring_alloc = snap.num_spring_alloc;
    if (!mass_table_copy(w.masses, w.mass_block, snap.masses, w.num_mass_alloc))
        fatal("Out of memory");
    w.spring_block = 0;
    w.springs =
        (spring *)xgrow_lines(nullptr, 0, sizeof(spring) * w.num_spring_alloc, w.spring_block);
    memcpy(w.springs, snap.springs, sizeof(spring) * w.num_spring_alloc);
    if (!phys_store_capacity(w, w.num_mass_alloc, w.num_spring_alloc))
        fatal("Out of memory");
    // The copied records still point at the lists released by delete_all;
    // they are rebuilt from the spring table below.
    for (int i = 0; i < w.num_mass; i++) {
        w.masses[i].pars = nullptr;
        w.masses[i].num_pars = 0;
        w.masses[i].pars_alloc = 0;
    }
    // A snapshot taken during a rubber-band gesture holds the band alive;
    // no gesture survives the restore to release it.
    w.springs[w.band_spring].status &= ~S_ALIVE;
    reconnect_masses(w);
}

void attach_band_spring(World &w, int m)
{
    QM_ASSERT(m >= 0 && m < w.num_mass && m != w.band_mass);
    spring &s = w.springs[w.band_spring];
    store_links_changed(w);
    s.m2 = m;
    s.status |= S_ALIVE;
    s.ks = w.params.cur_ks;
    s.kd = w.params.cur_kd;
}

void kill_band_spring(World &w) { w.springs[w.band_spring].status &= ~S_ALIVE; }

void move_band_mass(World &w, int x, int y)
{
    w.masses[w.band_mass].x = (double)x;
    w.masses[w.band_mass].y = (double)y;
}
