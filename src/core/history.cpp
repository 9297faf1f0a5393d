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

#include "core/obj.h"
#include "core/phys.h"
#include "core/qm_assert.h"
#include "core/quivermesh.h"

namespace {

struct packed_mass {
    double x, y, vx, vy, ax, ay, mass_val, elastic;
    int radius, status;
};

// The filler keeps the record free of padding, so that blocks compare
// with memcmp.
struct packed_spring {
    double ks, kd, restlen;
    int m1, m2, status, filler;
};

static_assert(sizeof(packed_mass) == 8 * 8 + 2 * 4, "packed_mass has padding");
static_assert(sizeof(packed_spring) == 3 * 8 + 4 * 4, "packed_spring has padding");

// Records per block: small enough that a local change copies little, large
// enough that a step of a big structure has few blocks to keep track of.
const int MASS_BLOCK = 2048;
const int SPRING_BLOCK = 4096;

// A run of packed records, shared by every step that holds the same bytes.
// The records follow the header in the same allocation; the alignment
// keeps the header a multiple of 8 bytes where size_t is 4 (WebAssembly).
struct alignas(8) block {
    int refs;
    int count;
    size_t bytes;
    unsigned char *data() { return reinterpret_cast<unsigned char *>(this + 1); }
};

static_assert(sizeof(block) % 8 == 0, "records after the header must stay aligned");

size_t total_bytes;

// Null when the memory cannot be had.
block *new_block(const void *records, int count, size_t bytes)
{
    block *b = (block *)malloc(sizeof(block) + bytes);
    if (!b)
        return nullptr;
    b->refs = 1;
    b->count = count;
    b->bytes = bytes;
    memcpy(b->data(), records, bytes);
    total_bytes += sizeof(block) + bytes;
    return b;
}

void release(block *b)
{
    if (--b->refs == 0) {
        total_bytes -= sizeof(block) + b->bytes;
        free(b);
    }
}

bool same_block(block *a, block *b)
{
    return a == b || (a->count == b->count && a->bytes == b->bytes &&
                      memcmp(a->data(), b->data(), a->bytes) == 0);
}

struct step {
    sim_state params;  // copied byte for byte, so equal states compare equal
    int force;
    double sim_t;  // the simulated time, so that undoing a run rewinds it
    int fake_m, fake_s;
    int nm, ns;
    std::vector<block *> mblocks, sblocks;
    size_t overhead = 0;

    step() = default;
    step(const step &) = delete;
    step &operator=(const step &) = delete;
    ~step()
    {
        for (block *b : mblocks)
            release(b);
        for (block *b : sblocks)
            release(b);
        total_bytes -= overhead;
    }
};

using step_ptr = std::shared_ptr<step>;

std::deque<step_ptr> undo_steps;
std::deque<step_ptr> redo_steps;
// The state the history last saw (recorded or restored): new steps share
// its blocks.
step_ptr base;

int max_steps = HISTORY_MAX_STEPS;
size_t max_bytes = HISTORY_MAX_BYTES;
unsigned long change_count;

std::vector<packed_mass> mass_scratch;
std::vector<packed_spring> spring_scratch;

int blocks_for(int n, int per) { return (n + per - 1) / per; }

void pack_masses(int first, int count)
{
    for (int i = 0; i < count; i++) {
        const mass &m = masses[first + i];
        packed_mass &p = mass_scratch[i];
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

void unpack_masses(int first, block *b)
{
    const unsigned char *src = b->data();
    for (int i = 0; i < b->count; i++) {
        packed_mass p;
        memcpy(&p, src + sizeof(packed_mass) * i, sizeof p);
        mass &m = masses[first + i];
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

void pack_springs(int first, int count)
{
    for (int i = 0; i < count; i++) {
        const spring &s = springs[first + i];
        packed_spring &p = spring_scratch[i];
        p.ks = s.ks;
        p.kd = s.kd;
        p.restlen = s.restlen;
        p.m1 = s.m1;
        p.m2 = s.m2;
        p.status = s.status;
        p.filler = 0;
    }
}

void unpack_springs(int first, block *b)
{
    const unsigned char *src = b->data();
    for (int i = 0; i < b->count; i++) {
        packed_spring p;
        memcpy(&p, src + sizeof(packed_spring) * i, sizeof p);
        spring &s = springs[first + i];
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
block *keep(const void *scratch, int count, size_t record, const std::vector<block *> *ref,
            int index)
{
    size_t bytes = record * (size_t)count;
    if (ref && index < (int)ref->size()) {
        block *r = (*ref)[index];
        if (r->count == count && memcmp(r->data(), scratch, bytes) == 0) {
            r->refs++;
            return r;
        }
    }
    return new_block(scratch, count, bytes);
}

// A capture of the live state; null when the memory cannot be had.
step_ptr capture(const step *ref)
{
    // The step and its two lists of blocks are small; they are made first,
    // and a failure there is an answer too.
    step_ptr s;
    int nmb = blocks_for(masses ? num_mass : 0, MASS_BLOCK);
    int nsb = blocks_for(springs ? num_spring : 0, SPRING_BLOCK);
    try {
        s = std::make_shared<step>();
        s->mblocks.reserve(nmb);
        s->sblocks.reserve(nsb);
        if (mass_scratch.empty()) {
            mass_scratch.resize(MASS_BLOCK);
            spring_scratch.resize(SPRING_BLOCK);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    memcpy(&s->params, &mst, sizeof mst);
    s->force = cur_force;
    s->sim_t = simulated_time;
    s->fake_m = fake_mass;
    s->fake_s = fake_spring;
    s->nm = masses ? num_mass : 0;
    s->ns = springs ? num_spring : 0;

    for (int b = 0; b < nmb; b++) {
        int first = b * MASS_BLOCK;
        int count = s->nm - first < MASS_BLOCK ? s->nm - first : MASS_BLOCK;
        pack_masses(first, count);
        block *k =
            keep(mass_scratch.data(), count, sizeof(packed_mass), ref ? &ref->mblocks : nullptr, b);
        if (!k)
            return nullptr;
        s->mblocks.push_back(k);
    }
    for (int b = 0; b < nsb; b++) {
        int first = b * SPRING_BLOCK;
        int count = s->ns - first < SPRING_BLOCK ? s->ns - first : SPRING_BLOCK;
        pack_springs(first, count);
        block *k = keep(spring_scratch.data(), count, sizeof(packed_spring),
                        ref ? &ref->sblocks : nullptr, b);
        if (!k)
            return nullptr;
        s->sblocks.push_back(k);
    }
    // The step itself, its two block lists and make_shared's control block.
    s->overhead = sizeof(step) + 2 * sizeof(void *) * 2 +
                  sizeof(block *) * (s->mblocks.capacity() + s->sblocks.capacity());
    total_bytes += s->overhead;
    return s;
}

bool same_state(const step &a, const step &b)
{
    if (a.nm != b.nm || a.ns != b.ns || a.force != b.force || a.fake_m != b.fake_m ||
        a.fake_s != b.fake_s || memcmp(&a.params, &b.params, sizeof a.params) != 0 ||
        memcmp(&a.sim_t, &b.sim_t, sizeof a.sim_t) != 0)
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
bool make_room(const step &t)
{
    if (!masses && !try_init_objects())
        return false;
    if (!store_reserve(t.nm, t.ns))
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
            if ((int)b * SPRING_BLOCK + i == t.fake_s || !(p.status & S_ALIVE))
                continue;
            if (p.m1 >= 0 && p.m1 < t.nm)
                need[p.m1]++;
            if (p.m2 >= 0 && p.m2 < t.nm)
                need[p.m2]++;
        }
    }
    // The slots that t has beyond the live ones exist for the lists to be
    // given their room; they go again if that fails.
    int live_nm = num_mass;
    while (num_mass < t.nm)
        create_mass();  // the room is there: this cannot fail
    bool room = store_reserve_lists(need, t.nm);
    free(need);
    if (!room)
        store_truncate(live_nm, num_spring);
    return room;
}

// Sets the slot counts, through the store's own create functions when they
// grow, so that capacities and fresh slots stay as the store keeps them.
// make_room has made the room: nothing is allocated.
void set_counts(int nm, int ns)
{
    store_truncate(nm < num_mass ? nm : num_mass, ns < num_spring ? ns : num_spring);
    while (num_mass < nm)
        create_mass();
    while (num_spring < ns)
        create_spring();
}

// Makes the live state that of t.  live is a capture of the live state:
// where it holds the same block as t, the slots are already right.  False,
// with nothing changed, when the memory for t cannot be had.
bool restore(const step &t, const step &live)
{
    if (!make_room(t))
        return false;
    store_generation++;
    set_counts(t.nm, t.ns);
    for (size_t b = 0; b < t.mblocks.size(); b++)
        if (b >= live.mblocks.size() || live.mblocks[b] != t.mblocks[b])
            unpack_masses((int)b * MASS_BLOCK, t.mblocks[b]);
    for (size_t b = 0; b < t.sblocks.size(); b++)
        if (b >= live.sblocks.size() || live.sblocks[b] != t.sblocks[b])
            unpack_springs((int)b * SPRING_BLOCK, t.sblocks[b]);
    memcpy(&mst, &t.params, sizeof mst);
    cur_force = t.force;
    simulated_time = t.sim_t;
    fake_mass = t.fake_m;
    fake_spring = t.fake_s;
    // A step taken during a rubber-band gesture holds the band alive; no
    // gesture survives the restore to release it.
    springs[fake_spring].status &= ~S_ALIVE;
    refill_mass_lists();
    return true;
}

// Oldest undo steps go first; with none left, the redo step farthest from
// the present.  The step just pushed is never dropped.
void trim()
{
    while (undo_steps.size() + redo_steps.size() > 1 &&
           ((int)(undo_steps.size() + redo_steps.size()) > max_steps || total_bytes > max_bytes)) {
        if (!undo_steps.empty())
            undo_steps.pop_front();
        else
            redo_steps.erase(redo_steps.begin());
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
bool switch_to(const step_ptr &target, const step_ptr &now, std::deque<step_ptr> &opposite)
{
    if (!append(opposite, now))
        return false;
    if (!restore(*target, *now)) {
        opposite.pop_back();
        return false;
    }
    base = target;
    change_count++;
    return true;
}

// Drops the newest steps of from that equal the live state now: a record
// made just before an action that then changed nothing.  Undoing to them
// would change nothing either, and the user would press the key in vain.
void drop_unchanged(std::deque<step_ptr> &from, const step_ptr &now)
{
    while (!from.empty() && same_state(*from.back(), *now)) {
        base = from.back();
        from.pop_back();
    }
}

bool step_back(std::deque<step_ptr> &from, std::deque<step_ptr> &to)
{
    if (from.empty())
        return false;
    step_ptr now = capture(base.get());
    if (!now)
        return false;
    drop_unchanged(from, now);
    if (from.empty()) {
        trim();
        return false;
    }
    step_ptr target = from.back();
    if (!switch_to(target, now, to))
        return false;
    from.pop_back();
    trim();
    return true;
}

// The capture history_prepare made, for history_commit.
step_ptr prepared;

bool push_record(const step_ptr &s)
{
    if (!undo_steps.empty() && same_state(*s, *undo_steps.back())) {
        base = undo_steps.back();
    } else {
        if (!append(undo_steps, s))
            return false;
        base = s;
    }
    redo_steps.clear();
    change_count++;
    trim();
    return true;
}

}  // namespace

bool history_record()
{
    // Before each action: what the last one left.
    QM_ASSERT_STORE();
    step_ptr s = capture(base.get());
    return s && push_record(s);
}

bool history_prepare()
{
    prepared = capture(base.get());
    return prepared != nullptr;
}

void history_commit()
{
    if (prepared)
        push_record(prepared);
    prepared.reset();
}

void history_cancel() { prepared.reset(); }

bool history_undo()
{
    bool done = step_back(undo_steps, redo_steps);
    QM_ASSERT_STORE();
    return done;
}

bool history_redo()
{
    bool done = step_back(redo_steps, undo_steps);
    QM_ASSERT_STORE();
    return done;
}

bool history_can_undo() { return !undo_steps.empty(); }
bool history_can_redo() { return !redo_steps.empty(); }

void history_clear()
{
    prepared.reset();
    undo_steps.clear();
    redo_steps.clear();
    base.reset();
}

void history_set_limits(int steps, size_t bytes)
{
    max_steps = steps < 1 ? 1 : steps;
    max_bytes = bytes;
}

int history_undo_count() { return (int)undo_steps.size(); }
int history_redo_count() { return (int)redo_steps.size(); }
size_t history_bytes() { return total_bytes; }
unsigned long history_changes() { return change_count; }
