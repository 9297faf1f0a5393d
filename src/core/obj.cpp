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

mass *masses;
spring *springs;
int num_mass, num_mass_alloc;
int num_spring, num_spring_alloc;
int fake_mass, fake_spring;

mass *masses_save;
spring *springs_save;
int num_mass_saved, num_mass_savedalloc;
int num_spring_saved, num_spring_savedalloc;
unsigned store_generation;

// Bytes in the blocks that hold the tables, which start on a cache line and
// grow in larger steps than the capacities the store reports.
static size_t mass_block, spring_block;

// Grows the tables to hold at least nm masses and ns springs (the
// capacities stay MASS_TABLE_START or SPRING_TABLE_START plus whole
// TABLE_GROW steps), the step's arrays with them; false, with the store as
// it was, when the memory cannot be had.
static bool grow_tables(int nm, int ns)
{
    int mass_alloc = num_mass_alloc, spring_alloc = num_spring_alloc;
    while (mass_alloc < nm)
        mass_alloc += TABLE_GROW;
    while (spring_alloc < ns)
        spring_alloc += TABLE_GROW;
    // The step's arrays first: grown larger than the tables, they are only
    // room to spare.
    if (!phys_store_capacity(mass_alloc, spring_alloc))
        return false;
    if (mass_alloc > num_mass_alloc) {
        void *p = try_grow_lines(masses, sizeof(mass) * num_mass_alloc, sizeof(mass) * mass_alloc,
                                 mass_block);
        if (!p)
            return false;
        masses = (mass *)p;
        num_mass_alloc = mass_alloc;
    }
    if (spring_alloc > num_spring_alloc) {
        void *p = try_grow_lines(springs, sizeof(spring) * num_spring_alloc,
                                 sizeof(spring) * spring_alloc, spring_block);
        if (!p)
            return false;
        springs = (spring *)p;
        num_spring_alloc = spring_alloc;
    }
    return true;
}

bool store_reserve(int nm, int ns)
{
    if (nm < 0 || ns < 0 || nm > INT_MAX - TABLE_GROW || ns > INT_MAX - TABLE_GROW)
        return false;
    return grow_tables(nm, ns);
}

static void new_mass_slot(int i)
{
    mass &m = masses[i];
    m.x = m.y = m.vx = m.vy = m.ax = m.ay = 0.0;
    m.mass_val = m.elastic = 0.0;
    m.radius = 0;
    m.pars = nullptr;
    m.num_pars = 0;
    m.pars_alloc = 0;
    m.status = S_ALIVE;
}

static void new_spring_slot(int i)
{
    spring &s = springs[i];
    s.ks = s.kd = s.restlen = 0.0;
    s.m1 = s.m2 = 0;
    s.status = S_ALIVE;
}

bool try_init_objects()
{
    // Room for the first slots before anything is changed.
    size_t mblock = 0, sblock = 0;
    void *m = try_grow_lines(nullptr, 0, sizeof(mass) * MASS_TABLE_START, mblock);
    void *s = m ? try_grow_lines(nullptr, 0, sizeof(spring) * SPRING_TABLE_START, sblock) : nullptr;
    int *band = s ? (int *)malloc(sizeof(int) * PARS_GROW) : nullptr;
    if (!band || !phys_store_capacity(MASS_TABLE_START, SPRING_TABLE_START)) {
        free(m);
        free(s);
        free(band);
        return false;
    }
    num_mass = 0;
    num_mass_alloc = MASS_TABLE_START;
    mass_block = mblock;
    masses = (mass *)m;
    num_spring = 0;
    num_spring_alloc = SPRING_TABLE_START;
    spring_block = sblock;
    springs = (spring *)s;

    fake_mass = create_mass();
    masses[fake_mass].status = S_FIXED;
    fake_spring = create_spring();
    springs[fake_spring].status = 0;
    masses[fake_mass].pars = band;
    masses[fake_mass].pars_alloc = PARS_GROW;
    add_massparent(fake_mass, fake_spring);
    springs[fake_spring].m1 = fake_mass;
    return true;
}

void init_objects()
{
    if (!try_init_objects())
        fatal("Out of memory");
}

int try_create_mass()
{
    if (num_mass == num_mass_alloc &&
        (num_mass > INT_MAX - TABLE_GROW || !grow_tables(num_mass + 1, 0)))
        return -1;
    new_mass_slot(num_mass);
    return num_mass++;
}

int try_create_spring()
{
    if (num_spring == num_spring_alloc &&
        (num_spring > INT_MAX - TABLE_GROW || !grow_tables(0, num_spring + 1)))
        return -1;
    new_spring_slot(num_spring);
    return num_spring++;
}

int create_mass()
{
    int m = try_create_mass();
    if (m < 0)
        fatal("Out of memory");
    return m;
}

int create_spring()
{
    int s = try_create_spring();
    if (s < 0)
        fatal("Out of memory");
    return s;
}

void add_massparent(int m, int s)
{
    QM_ASSERT(m >= 0 && m < num_mass && s >= 0);
    mass &ms = masses[m];
    if (ms.num_pars == ms.pars_alloc) {
        ms.pars_alloc += PARS_GROW;
        ms.pars = (int *)xrealloc(ms.pars, sizeof(int) * ms.pars_alloc);
    }
    ms.pars[ms.num_pars++] = s;
}

void del_massparent(int m, int s)
{
    if (m < 0 || m >= num_mass || !(masses[m].status & S_ALIVE))
        return;
    mass &ms = masses[m];
    for (int i = 0; i < ms.num_pars; i++) {
        if (ms.pars[i] == s) {
            ms.pars[i] = ms.pars[ms.num_pars - 1];
            ms.num_pars--;
            return;
        }
    }
}

void delete_spring(int s)
{
    QM_ASSERT(s >= 0 && s < num_spring);
    if (!(springs[s].status & S_ALIVE))
        return;
    springs[s].status = 0;
    del_massparent(springs[s].m1, s);
    del_massparent(springs[s].m2, s);
}

void delete_mass(int m)
{
    QM_ASSERT(m >= 0 && m < num_mass);
    if (masses[m].status & S_ALIVE) {
        // The mass dies first, so del_massparent leaves its own list alone
        // while this loop walks it.
        masses[m].status = 0;
        for (int i = 0; i < masses[m].num_pars; i++)
            delete_spring(masses[m].pars[i]);
    }
    if (mst.center_id == m)
        mst.center_id = -1;
}

void delete_all()
{
    store_generation++;
    for (int i = 0; i < num_mass; i++)
        free(masses[i].pars);
    free(masses);
    free(springs);
    masses = nullptr;
    springs = nullptr;
    num_mass = num_mass_alloc = 0;
    num_spring = num_spring_alloc = 0;
    mst.center_id = -1;
}

// Whether a spring's end is listed: it names a slot of the table.
static bool listed_end(int m) { return m >= 0 && m < num_mass; }

bool store_reserve_lists(const int *need, int n)
{
    // A list only ever grows its block, so stopping half-way leaves every
    // list as it was.
    for (int i = 0; i < n && i < num_mass; i++) {
        mass &ms = masses[i];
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

void refill_mass_lists()
{
    // Each list keeps its block: the loader calls this on a store whose
    // lists it owns, and dropping them would leak them.
    for (int i = 0; i < num_mass; i++)
        masses[i].num_pars = 0;
    for (int i = 0; i < num_spring; i++) {
        if (!(springs[i].status & S_ALIVE))
            continue;
        // An end that names no slot is left out rather than written past
        // the table.
        if (listed_end(springs[i].m1))
            add_massparent(springs[i].m1, i);
        if (listed_end(springs[i].m2))
            add_massparent(springs[i].m2, i);
    }
}

bool try_reconnect_masses()
{
    // Every list is first given the room it will need, and only then
    // refilled, so that running out of memory leaves the lists as they were.
    int *need = (int *)calloc(num_mass > 0 ? (size_t)num_mass : 1, sizeof(int));
    if (!need)
        return false;
    for (int i = 0; i < num_spring; i++) {
        if (!(springs[i].status & S_ALIVE))
            continue;
        if (listed_end(springs[i].m1))
            need[springs[i].m1]++;
        if (listed_end(springs[i].m2))
            need[springs[i].m2]++;
    }
    bool room = store_reserve_lists(need, num_mass);
    free(need);
    if (room)
        refill_mass_lists();
    return room;
}

void reconnect_masses()
{
    if (!try_reconnect_masses())
        fatal("Out of memory");
}

void store_truncate(int nm, int ns)
{
    for (int i = nm; i < num_mass; i++) {
        free(masses[i].pars);
        masses[i].pars = nullptr;
        masses[i].num_pars = masses[i].pars_alloc = 0;
    }
    if (nm < num_mass)
        num_mass = nm;
    if (ns < num_spring)
        num_spring = ns;
}

// The tables a replacement moved aside.
struct store_tables {
    mass *masses;
    spring *springs;
    int num_mass, num_mass_alloc;
    int num_spring, num_spring_alloc;
    int fake_mass, fake_spring;
};
static store_tables aside;
static size_t aside_mass_block, aside_spring_block;
static bool replacing;

bool store_begin_replace()
{
    store_tables old = {masses,     springs,          num_mass,  num_mass_alloc,
                        num_spring, num_spring_alloc, fake_mass, fake_spring};
    size_t mblock = mass_block, sblock = spring_block;
    if (!try_init_objects())
        return false;
    aside = old;
    aside_mass_block = mblock;
    aside_spring_block = sblock;
    replacing = true;
    return true;
}

static void free_tables(mass *m, int nm, spring *s)
{
    for (int i = 0; i < nm; i++)
        free(m[i].pars);
    free(m);
    free(s);
}

void store_end_replace(bool keep_new)
{
    if (!replacing)
        return;
    replacing = false;
    if (keep_new) {
        free_tables(aside.masses, aside.num_mass, aside.springs);
        store_generation++;
        return;
    }
    free_tables(masses, num_mass, springs);
    masses = aside.masses;
    springs = aside.springs;
    num_mass = aside.num_mass;
    num_mass_alloc = aside.num_mass_alloc;
    num_spring = aside.num_spring;
    num_spring_alloc = aside.num_spring_alloc;
    fake_mass = aside.fake_mass;
    fake_spring = aside.fake_spring;
    mass_block = aside_mass_block;
    spring_block = aside_spring_block;
    phys_store_release(num_mass_alloc, num_spring_alloc);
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

void store_give_back(int mass_alloc, int spring_alloc)
{
    if (mass_alloc >= num_mass && mass_alloc < num_mass_alloc) {
        void *p = masses;
        if (smaller_block(&p, sizeof(mass) * num_mass, sizeof(mass) * mass_alloc, mass_block))
            num_mass_alloc = mass_alloc;
        masses = (mass *)p;
    }
    if (spring_alloc >= num_spring && spring_alloc < num_spring_alloc) {
        void *p = springs;
        if (smaller_block(&p, sizeof(spring) * num_spring, sizeof(spring) * spring_alloc,
                          spring_block))
            num_spring_alloc = spring_alloc;
        springs = (spring *)p;
    }
    phys_store_release(num_mass_alloc, num_spring_alloc);
}

void save_state()
{
    free(masses_save);
    free(springs_save);
    masses_save = (mass *)xmalloc(sizeof(mass) * num_mass_alloc);
    memcpy(masses_save, masses, sizeof(mass) * num_mass_alloc);
    num_mass_saved = num_mass;
    num_mass_savedalloc = num_mass_alloc;
    springs_save = (spring *)xmalloc(sizeof(spring) * num_spring_alloc);
    memcpy(springs_save, springs, sizeof(spring) * num_spring_alloc);
    num_spring_saved = num_spring;
    num_spring_savedalloc = num_spring_alloc;
}

bool have_saved_state() { return masses_save != nullptr; }

void restore_state()
{
    delete_all();
    if (!masses_save) {
        // No snapshot yet: come back empty, as after "Reset".
        init_objects();
        return;
    }
    num_mass = num_mass_saved;
    num_mass_alloc = num_mass_savedalloc;
    num_spring = num_spring_saved;
    num_spring_alloc = num_spring_savedalloc;
    mass_block = 0;
    masses = (mass *)xgrow_lines(nullptr, 0, sizeof(mass) * num_mass_alloc, mass_block);
    memcpy(masses, masses_save, sizeof(mass) * num_mass_alloc);
    spring_block = 0;
    springs = (spring *)xgrow_lines(nullptr, 0, sizeof(spring) * num_spring_alloc, spring_block);
    memcpy(springs, springs_save, sizeof(spring) * num_spring_alloc);
    if (!phys_store_capacity(num_mass_alloc, num_spring_alloc))
        fatal("Out of memory");
    // The copied records still point at the lists released by delete_all;
    // they are rebuilt from the spring table below.
    for (int i = 0; i < num_mass; i++) {
        masses[i].pars = nullptr;
        masses[i].num_pars = 0;
        masses[i].pars_alloc = 0;
    }
    // A snapshot taken during a rubber-band gesture holds the band alive;
    // no gesture survives the restore to release it.
    springs[fake_spring].status &= ~S_ALIVE;
    reconnect_masses();
}

void attach_fake_spring(int m)
{
    QM_ASSERT(m >= 0 && m < num_mass && m != fake_mass);
    spring &s = springs[fake_spring];
    s.m2 = m;
    s.status |= S_ALIVE;
    s.ks = mst.cur_ks;
    s.kd = mst.cur_kd;
}

void kill_fake_spring() { springs[fake_spring].status &= ~S_ALIVE; }

void move_fake_mass(int x, int y)
{
    masses[fake_mass].x = (double)x;
    masses[fake_mass].y = (double)y;
}
