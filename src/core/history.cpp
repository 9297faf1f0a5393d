// Undo and redo as whole-state steps whose record blocks are shared.
//
// A step holds the parameter record and a copy of every mass and spring
// slot, packed to the fields the store owns (a mass's 8 doubles, radius and
// status; a spring's 3 doubles, ends and status: 72 and 40 bytes instead of
// 320 and 40; the integrator's scratch and the parent lists are left out,
// the lists being rebuilt after a restore).  The slots are cut into blocks of
// a few thousand records.  A new step packs each block and compares it with
// the same block of the state the history last saw; an equal block is shared
// by reference instead of copied.  So every step can be restored on its own
// (no chain of deltas to replay, nothing to go wrong between steps), yet a
// small change to a big structure costs one or two blocks of memory, and a
// run, which moves every mass but no spring, costs the mass blocks only.
// A restore writes back only the blocks that differ from the live state.
//
// Measured on the 316x316 grid of the benchmarks (99 856 masses, 397 530
// springs; bench/core/history_bench.cpp): a record takes about 3 ms and an
// undo about 5 ms, mostly the packing pass over the tables and, for an undo,
// rebuilding the parent lists.  The first step of that structure holds 22 MB;
// a step after a small change about 0.15 MB more, after a run about 7 MB.
// Plain full copies would cost about the same time but 22 MB every step,
// so the byte limit would keep only some 11 steps of it.
#include "core/history.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "core/history_state.h"
#include "core/lab.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/qm_assert.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

using packed_mass = history_packed_mass;
using packed_spring = history_packed_spring;

// Records per block: small enough that a local change copies little, large
// enough that a step of a big structure has few blocks to keep track of.
const int MASS_BLOCK = 2048;
const int SPRING_BLOCK = 4096;

// A run of packed records, shared by every step of one history that holds
// the same bytes.  The records follow the header in the same allocation;
// the alignment keeps the header a multiple of 8 bytes where size_t is 4
// (WebAssembly).
struct alignas(8) block {
    int refs;
    int count;
    size_t bytes;
    unsigned char *data() { return reinterpret_cast<unsigned char *>(this + 1); }
};

static_assert(sizeof(block) % 8 == 0, "records after the header must stay aligned");

// Null when the memory cannot be had.  total counts the history's bytes.
block *new_block(size_t &total, const void *records, int count, size_t bytes)
{
    block *b = (block *)malloc(sizeof(block) + bytes);
    if (!b)
        return nullptr;
    b->refs = 1;
    b->count = count;
    b->bytes = bytes;
    memcpy(b->data(), records, bytes);
    total += sizeof(block) + bytes;
    return b;
}

void release(size_t &total, block *b)
{
    if (--b->refs == 0) {
        total -= sizeof(block) + b->bytes;
        free(b);
    }
}

bool same_block(block *a, block *b)
{
    return a == b || (a->count == b->count && a->bytes == b->bytes &&
                      memcmp(a->data(), b->data(), a->bytes) == 0);
}

}  // namespace

// One state of the world as the history keeps it.  Its blocks are given
// back by step_deleter, which knows the history's count of bytes.
struct history_step {
    sim_state params;  // copied byte for byte, so equal states compare equal
    int force;
    double sim_t;              // the simulated time, so that undoing a run rewinds it
    unsigned long long steps;  // the steps taken in that time
    unsigned long epoch;       // the run that time belongs to
    int band_m, band_s;
    int nm, ns;
    std::vector<block *> mblocks, sblocks;
    size_t overhead = 0;

    history_step() = default;
    history_step(const history_step &) = delete;
    history_step &operator=(const history_step &) = delete;
};

namespace {

using step = history_step;
using step_ptr = history_state::step_ptr;

// Frees a step of the history whose bytes total counts, with its share of
// the blocks.
struct step_deleter {
    size_t *total;
    void operator()(step *s) const
    {
        for (block *b : s->mblocks)
            release(*total, b);
        for (block *b : s->sblocks)
            release(*total, b);
        *total -= s->overhead;
        delete s;
    }
};

int blocks_for(int n, int per) { return (n + per - 1) / per; }

void pack_masses(const World &w, history_state &h, int first, int count)
{
    for (int i = 0; i < count; i++) {
        const_mass_ref m = w.masses[first + i];
        packed_mass &p = h.mass_scratch[i];
        p.x = m.x;
        p.y = m.y;
        p.vx = m.vx;
        p.vy = m.vy;
        p.ax = m.ax;
        p.ay = m.ay;
        p.mass_val = m.mass_val;
        p.elastic = m.elastic;
        p.radius = m.radius;
        p.status = m.status;
    }
}

void unpack_masses(World &w, int first, block *b)
{
    const unsigned char *src = b->data();
    for (int i = 0; i < b->count; i++) {
        packed_mass p;
        memcpy(&p, src + sizeof(packed_mass) * i, sizeof p);
        mass_ref m = w.masses[first + i];
        m.x = p.x;
        m.y = p.y;
        m.vx = p.vx;
        m.vy = p.vy;
        m.ax = p.ax;
        m.ay = p.ay;
        m.mass_val = p.mass_val;
        m.elastic = p.elastic;
        m.radius = p.radius;
        m.status = p.status;
    }
}

void pack_springs(const World &w, history_state &h, int first, int count)
{
    for (int i = 0; i < count; i++) {
        const spring &s = w.springs[first + i];
        packed_spring &p = h.spring_scratch[i];
        p.ks = s.ks;
        p.kd = s.kd;
        p.restlen = s.restlen;
        p.m1 = s.m1;
        p.m2 = s.m2;
        p.status = s.status;
        p.filler = 0;
    }
}

void unpack_springs(World &w, int first, block *b)
{
    store_links_changed(w);
    const unsigned char *src = b->data();
    for (int i = 0; i < b->count; i++) {
        packed_spring p;
        memcpy(&p, src + sizeof(packed_spring) * i, sizeof p);
        spring &s = w.springs[first + i];
        s.ks = p.ks;
        s.kd = p.kd;
        s.restlen = p.restlen;
        s.m1 = p.m1;
        s.m2 = p.m2;
        s.status = p.status;
    }
}

// The block for records [first, first + count) just packed into scratch:
// the reference's own block when the bytes are the same, else a copy (null
// when the memory cannot be had).
block *keep(size_t &total, const void *scratch, int count, size_t record,
            const std::vector<block *> *ref, int index)
{
    size_t bytes = record * (size_t)count;
    if (ref && index < (int)ref->size()) {
        block *r = (*ref)[index];
        if (r->count == count && memcmp(r->data(), scratch, bytes) == 0) {
            r->refs++;
            return r;
        }
    }
    return new_block(total, scratch, count, bytes);
}

// A capture of the live state; null when the memory cannot be had.
step_ptr capture(const World &w, const step *ref)
{
    history_state &h = *w.history;
    // The step and its two lists of blocks are small; they are made first,
    // and a failure there is an answer too.
    step_ptr s;
    int nmb = blocks_for(!w.masses.empty() ? w.num_mass : 0, MASS_BLOCK);
    int nsb = blocks_for(w.springs ? w.num_spring : 0, SPRING_BLOCK);
    try {
        s = step_ptr(new step(), step_deleter{&h.total_bytes});
        s->mblocks.reserve(nmb);
        s->sblocks.reserve(nsb);
        if (h.mass_scratch.empty()) {
            h.mass_scratch.resize(MASS_BLOCK);
            h.spring_scratch.resize(SPRING_BLOCK);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    memcpy(&s->params, &w.params, sizeof w.params);
    s->force = w.chosen_force;
    s->sim_t = w.simulated_time;
    s->steps = w.step_count;
    s->epoch = w.run_epoch;
    s->band_m = w.band_mass;
    s->band_s = w.band_spring;
    s->nm = !w.masses.empty() ? w.num_mass : 0;
    s->ns = w.springs ? w.num_spring : 0;

    for (int b = 0; b < nmb; b++) {
        int first = b * MASS_BLOCK;
        int count = s->nm - first < MASS_BLOCK ? s->nm - first : MASS_BLOCK;
        pack_masses(w, h, first, count);
        block *k = keep(h.total_bytes, h.mass_scratch.data(), count, sizeof(packed_mass),
                        ref ? &ref->mblocks : nullptr, b);
        if (!k)
            return nullptr;
        s->mblocks.push_back(k);
    }
    for (int b = 0; b < nsb; b++) {
        int first = b * SPRING_BLOCK;
        int count = s->ns - first < SPRING_BLOCK ? s->ns - first : SPRING_BLOCK;
        pack_springs(w, h, first, count);
        block *k = keep(h.total_bytes, h.spring_scratch.data(), count, sizeof(packed_spring),
                        ref ? &ref->sblocks : nullptr, b);
        if (!k)
            return nullptr;
        s->sblocks.push_back(k);
    }
    // The step itself, its two block lists and the pointer's control block.
    s->overhead = sizeof(step) + 2 * sizeof(void *) * 2 +
                  sizeof(block *) * (s->mblocks.capacity() + s->sblocks.capacity());
    h.total_bytes += s->overhead;
    return s;
}

bool same_state(const step &a, const step &b)
{
    if (a.nm != b.nm || a.ns != b.ns || a.force != b.force || a.band_m != b.band_m ||
        a.band_s != b.band_s || memcmp(&a.params, &b.params, sizeof a.params) != 0 ||
        memcmp(&a.sim_t, &b.sim_t, sizeof a.sim_t) != 0 || a.steps != b.steps || a.epoch != b.epoch)
        return false;
    for (size_t i = 0; i < a.mblocks.size(); i++)
        if (!same_block(a.mblocks[i], b.mblocks[i]))
            return false;
    for (size_t i = 0; i < a.sblocks.size(); i++)
        if (!same_block(a.sblocks[i], b.sblocks[i]))
            return false;
    return true;
}

// Makes room for the slots of t and for every mass's list of springs in
// it, so that making t the live state allocates nothing; false, with the
// store as it was, when the memory cannot be had.
bool make_room(World &w, const step &t)
{
    if (w.masses.empty() && !try_init_objects(w))
        return false;
    if (!store_reserve(w, t.nm, t.ns))
        return false;
    int *need = (int *)calloc(t.nm > 0 ? (size_t)t.nm : 1, sizeof(int));
    if (!need)
        return false;
    // The lists as reconnect_masses will build them from t's springs, the
    // rubber band detached.
    for (size_t b = 0; b < t.sblocks.size(); b++) {
        const unsigned char *src = t.sblocks[b]->data();
        for (int i = 0; i < t.sblocks[b]->count; i++) {
            packed_spring p;
            memcpy(&p, src + sizeof(packed_spring) * i, sizeof p);
            if ((int)b * SPRING_BLOCK + i == t.band_s || !(p.status & S_ALIVE))
                continue;
            if (p.m1 >= 0 && p.m1 < t.nm)
                need[p.m1]++;
            if (p.m2 >= 0 && p.m2 < t.nm)
                need[p.m2]++;
        }
    }
    // The slots that t has beyond the live ones exist for the lists to be
    // given their room; they go again if that fails.
    int live_nm = w.num_mass;
    while (w.num_mass < t.nm)
        create_mass(w);  // the room is there: this cannot fail
    bool room = store_reserve_lists(w, need, t.nm);
    free(need);
    if (!room)
        store_truncate(w, live_nm, w.num_spring);
    return room;
}

// Sets the slot counts, through the store's own create functions when they
// grow, so that capacities and fresh slots stay as the store keeps them.
// make_room has made the room: nothing is allocated.
void set_counts(World &w, int nm, int ns)
{
    store_truncate(w, nm < w.num_mass ? nm : w.num_mass, ns < w.num_spring ? ns : w.num_spring);
    while (w.num_mass < nm)
        create_mass(w);
    while (w.num_spring < ns)
        create_spring(w);
}

// Makes the live state that of t.  live is a capture of the live state:
// where it holds the same block as t, the slots are already right.  False,
// with nothing changed, when the memory for t cannot be had.
bool restore(World &w, const step &t, const step &live)
{
    if (!make_room(w, t))
        return false;
    w.store_generation++;
    set_counts(w, t.nm, t.ns);
    for (size_t b = 0; b < t.mblocks.size(); b++)
        if (b >= live.mblocks.size() || live.mblocks[b] != t.mblocks[b])
            unpack_masses(w, (int)b * MASS_BLOCK, t.mblocks[b]);
    for (size_t b = 0; b < t.sblocks.size(); b++)
        if (b >= live.sblocks.size() || live.sblocks[b] != t.sblocks[b])
            unpack_springs(w, (int)b * SPRING_BLOCK, t.sblocks[b]);
    memcpy(&w.params, &t.params, sizeof w.params);
    w.chosen_force = t.force;
    w.simulated_time = t.sim_t;
    w.step_count = t.steps;
    w.run_epoch = t.epoch;
    w.band_mass = t.band_m;
    w.band_spring = t.band_s;
    // A step taken during a rubber-band gesture holds the band alive; no
    // gesture survives the restore to release it.
    w.springs[w.band_spring].status &= ~S_ALIVE;
    refill_mass_lists(w);
    lab_restored(w);
    return true;
}

// Oldest undo steps go first; with none left, the redo step farthest from
// the present.  The step just pushed is never dropped.
void trim(history_state &h)
{
    while (h.undo_steps.size() + h.redo_steps.size() > 1 &&
           ((int)(h.undo_steps.size() + h.redo_steps.size()) > h.max_steps ||
            h.total_bytes > h.max_bytes)) {
        if (!h.undo_steps.empty())
            h.undo_steps.pop_front();
        else
            h.redo_steps.erase(h.redo_steps.begin());
    }
}

// Puts s at the end of list; false when the memory for it cannot be had.
bool append(std::deque<step_ptr> &list, const step_ptr &s)
{
    try {
        list.push_back(s);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Makes target the live state; now is a capture of the live state, which
// goes to the opposite list.  False, with nothing changed, when the memory
// for target cannot be had.
bool switch_to(World &w, const step_ptr &target, const step_ptr &now,
               std::deque<step_ptr> &opposite)
{
    history_state &h = *w.history;
    if (!append(opposite, now))
        return false;
    if (!restore(w, *target, *now)) {
        opposite.pop_back();
        return false;
    }
    h.base = target;
    h.change_count++;
    return true;
}

// Drops the newest steps of from that equal the live state now: a record
// made just before an action that then changed nothing.  Undoing to them
// would change nothing either, and the user would press the key in vain.
void drop_unchanged(history_state &h, std::deque<step_ptr> &from, const step_ptr &now)
{
    while (!from.empty() && same_state(*from.back(), *now)) {
        h.base = from.back();
        from.pop_back();
    }
}

bool step_back(World &w, std::deque<step_ptr> &from, std::deque<step_ptr> &to)
{
    history_state &h = *w.history;
    if (from.empty())
        return false;
    step_ptr now = capture(w, h.base.get());
    if (!now)
        return false;
    drop_unchanged(h, from, now);
    if (from.empty()) {
        trim(h);
        return false;
    }
    step_ptr target = from.back();
    if (!switch_to(w, target, now, to))
        return false;
    from.pop_back();
    trim(h);
    return true;
}

bool push_record(history_state &h, const step_ptr &s)
{
    if (!h.undo_steps.empty() && same_state(*s, *h.undo_steps.back())) {
        h.base = h.undo_steps.back();
    } else {
        if (!append(h.undo_steps, s))
            return false;
        h.base = s;
    }
    h.redo_steps.clear();
    h.change_count++;
    trim(h);
    return true;
}

}  // namespace

bool history_record(World &w)
{
    // Before each action: what the last one left.
    QM_ASSERT_STORE(w);
    step_ptr s = capture(w, w.history->base.get());
    return s && push_record(*w.history, s);
}

bool history_prepare(World &w)
{
    history_state &h = *w.history;
    h.prepared = capture(w, h.base.get());
    return h.prepared != nullptr;
}

void history_commit_if_changed(World &w)
{
    history_state &h = *w.history;
    if (!h.prepared)
        return;
    // The live state shares the prepared one's blocks where they are equal,
    // so the comparison costs little memory; without the memory for it the
    // step is kept.
    step_ptr now = capture(w, h.prepared.get());
    if (now && same_state(*now, *h.prepared)) {
        h.prepared.reset();
        return;
    }
    history_commit(w);
}

void history_commit(World &w)
{
    history_state &h = *w.history;
    if (h.prepared)
        push_record(h, h.prepared);
    h.prepared.reset();
}

void history_cancel(World &w) { w.history->prepared.reset(); }

bool history_undo(World &w)
{
    history_state &h = *w.history;
    bool done = step_back(w, h.undo_steps, h.redo_steps);
    QM_ASSERT_STORE(w);
    return done;
}

bool history_redo(World &w)
{
    history_state &h = *w.history;
    bool done = step_back(w, h.redo_steps, h.undo_steps);
    QM_ASSERT_STORE(w);
    return done;
}

bool history_can_undo(const World &w) { return !w.history->undo_steps.empty(); }
bool history_can_redo(const World &w) { return !w.history->redo_steps.empty(); }

void history_clear(World &w)
{
    history_state &h = *w.history;
    h.prepared.reset();
    h.undo_steps.clear();
    h.redo_steps.clear();
    h.base.reset();
}

void history_set_limits(World &w, int steps, size_t bytes)
{
    history_state &h = *w.history;
    h.max_steps = steps < 1 ? 1 : steps;
    h.max_bytes = bytes;
}

int history_undo_count(const World &w) { return (int)w.history->undo_steps.size(); }
int history_redo_count(const World &w) { return (int)w.history->redo_steps.size(); }
size_t history_bytes(const World &w) { return w.history->total_bytes; }
unsigned long history_changes(const World &w) { return w.history->change_count; }
