#include "core/obj.h"

#include <cstdlib>
#include <cstring>

#include "core/misc.h"
#include "core/phys.h"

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

void init_objects()
{
    num_mass = 0;
    num_mass_alloc = MASS_TABLE_START;
    mass_block = 0;
    masses = (mass *)xgrow_lines(nullptr, 0, sizeof(mass) * num_mass_alloc, mass_block);
    num_spring = 0;
    num_spring_alloc = SPRING_TABLE_START;
    spring_block = 0;
    springs = (spring *)xgrow_lines(nullptr, 0, sizeof(spring) * num_spring_alloc, spring_block);
    phys_store_capacity(num_mass_alloc, num_spring_alloc);

    fake_mass = create_mass();
    masses[fake_mass].status = S_FIXED;
    fake_spring = create_spring();
    springs[fake_spring].status = 0;
    add_massparent(fake_mass, fake_spring);
    springs[fake_spring].m1 = fake_mass;
}

int create_mass()
{
    if (num_mass == num_mass_alloc) {
        masses = (mass *)xgrow_lines(masses, sizeof(mass) * num_mass_alloc,
                                     sizeof(mass) * (num_mass_alloc + TABLE_GROW), mass_block);
        num_mass_alloc += TABLE_GROW;
        phys_store_capacity(num_mass_alloc, num_spring_alloc);
    }
    mass &m = masses[num_mass];
    m.x = m.y = m.vx = m.vy = m.ax = m.ay = 0.0;
    m.mass_val = m.elastic = 0.0;
    m.radius = 0;
    m.pars = nullptr;
    m.num_pars = 0;
    m.pars_alloc = 0;
    m.status = S_ALIVE;
    return num_mass++;
}

int create_spring()
{
    if (num_spring == num_spring_alloc) {
        springs =
            (spring *)xgrow_lines(springs, sizeof(spring) * num_spring_alloc,
                                  sizeof(spring) * (num_spring_alloc + TABLE_GROW), spring_block);
        num_spring_alloc += TABLE_GROW;
        phys_store_capacity(num_mass_alloc, num_spring_alloc);
    }
    spring &s = springs[num_spring];
    s.ks = s.kd = s.restlen = 0.0;
    s.m1 = s.m2 = 0;
    s.status = S_ALIVE;
    return num_spring++;
}

void add_massparent(int m, int s)
{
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
    if (!(springs[s].status & S_ALIVE))
        return;
    springs[s].status = 0;
    del_massparent(springs[s].m1, s);
    del_massparent(springs[s].m2, s);
}

void delete_mass(int m)
{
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

void reconnect_masses()
{
    // Each list keeps its block and is refilled: the loader calls this on a
    // store whose lists it owns, and dropping them would leak them.
    for (int i = 0; i < num_mass; i++)
        masses[i].num_pars = 0;
    for (int i = 0; i < num_spring; i++) {
        if (!(springs[i].status & S_ALIVE))
            continue;
        // An end that names no slot is left out rather than written past
        // the table.
        if (springs[i].m1 >= 0 && springs[i].m1 < num_mass)
            add_massparent(springs[i].m1, i);
        if (springs[i].m2 >= 0 && springs[i].m2 < num_mass)
            add_massparent(springs[i].m2, i);
    }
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
    phys_store_capacity(num_mass_alloc, num_spring_alloc);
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
