// A load, an insert, an undo or a redo that cannot get its memory fails and
// leaves the structure, the parameters, the selection and the undo history
// as they were.  This executable replaces the C allocator (operator new goes
// through it too) so that, once armed, it refuses every allocation after a
// chosen count or past a chosen number of bytes, as a process that has run
// out of memory sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builder.h"
#include "core/file.h"
#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/select.h"
#include "core/world.h"
#include "stderr_capture.h"
#include "text_file.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_OWN_ALLOCATOR 1
#endif
#endif

#ifndef QM_OWN_ALLOCATOR

namespace {

// While armed: the allocations still granted, and the bytes; -1 for no
// limit.  Once either runs out every allocation fails until disarmed.
bool armed = false;
long calls_left = -1;
long long bytes_left = -1;
long refused = 0;

bool grant(size_t n)
{
    if (!armed)
        return true;
    bool ok = calls_left != 0 && (bytes_left < 0 || (long long)n <= bytes_left);
    if (!ok) {
        calls_left = 0;
        bytes_left = 0;
        refused++;
        return false;
    }
    if (calls_left > 0)
        calls_left--;
    if (bytes_left >= 0)
        bytes_left -= (long long)n;
    return true;
}

}  // namespace

// glibc's own entry points, so that these replacements can refuse or pass on.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);
extern "C" void __libc_free(void *);

extern "C" void *malloc(size_t n) { return grant(n) ? __libc_malloc(n) : nullptr; }
extern "C" void *calloc(size_t n, size_t k) { return grant(n * k) ? __libc_calloc(n, k) : nullptr; }
extern "C" void *realloc(void *p, size_t n) { return grant(n) ? __libc_realloc(p, n) : nullptr; }
extern "C" void *aligned_alloc(size_t a, size_t n)
{
    return grant(n) ? __libc_memalign(a, n) : nullptr;
}
extern "C" void *memalign(size_t a, size_t n) { return grant(n) ? __libc_memalign(a, n) : nullptr; }
extern "C" int posix_memalign(void **out, size_t a, size_t n)
{
    if (!grant(n))
        return ENOMEM;
    void *p = __libc_memalign(a, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
extern "C" void free(void *p) { __libc_free(p); }

namespace {

using qmtest::add_mass;
using qmtest::add_spring;

const char kHeader[] = "#1.0 *** Quivermesh data file\n";

// Refuses allocations while it lives: after `calls` granted ones, or past
// `bytes` in all (-1: no such limit).
class memory_limit {
public:
    memory_limit(long calls, long long bytes)
    {
        refused = 0;
        calls_left = calls;
        bytes_left = bytes;
        armed = true;
    }
    ~memory_limit() { armed = false; }
    memory_limit(const memory_limit &) = delete;
    memory_limit &operator=(const memory_limit &) = delete;
    // Whether any allocation was refused.
    bool bit() const { return refused > 0; }
};

uint64_t bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Everything a user could tell of the world: every slot of the store bit
// for bit, each mass's list of springs, the parameters, the simulated time,
// the rubber band's slots, which objects the indices name, and the history.
struct world_copy {
    std::vector<uint64_t> numbers;
    std::vector<int> ints;
    std::vector<unsigned char> params;

    static world_copy take(const World &w)
    {
        world_copy c;
        c.ints = {w.num_mass,
                  w.num_spring,
                  w.band_mass,
                  w.band_spring,
                  (int)w.store_generation,
                  history_undo_count(w),
                  history_redo_count(w),
                  (int)history_changes(w)};
        for (int i = 0; i < w.num_mass; i++) {
            const_mass_ref m = w.masses[i];
            for (double d : {m.x, m.y, m.vx, m.vy, m.ax, m.ay, m.mass_val, m.elastic})
                c.numbers.push_back(bits(d));
            c.ints.insert(c.ints.end(), {m.radius, m.status, m.num_pars});
            c.ints.insert(c.ints.end(), m.pars, m.pars + m.num_pars);
        }
        for (int i = 0; i < w.num_spring; i++) {
            const spring &s = w.springs[i];
            for (double d : {s.ks, s.kd, s.restlen})
                c.numbers.push_back(bits(d));
            c.ints.insert(c.ints.end(), {s.m1, s.m2, s.status});
        }
        c.numbers.push_back(bits(w.simulated_time));
        const unsigned char *p = reinterpret_cast<const unsigned char *>(&w.params);
        c.params.assign(p, p + sizeof w.params);
        return c;
    }
    bool operator==(const world_copy &o) const
    {
        return numbers == o.numbers && ints == o.ints && params == o.params;
    }
};

// A small world with a selection, a centre, changed parameters and an
// undo step and a redo step, for a failed read or undo to leave alone.
void build_world(World &w)
{
    int a = add_mass(w, 100, 100).vel(1, 2).weight(2);
    int b = add_mass(w, 150, 120).fixed();
    int c = add_mass(w, 130, 180);
    add_spring(w, a, b).k(3, 0.5).rest(40);
    add_spring(w, b, c);
    history_record(w);
    add_mass(w, 300, 300);
    history_record(w);
    add_mass(w, 310, 310);
    ASSERT_TRUE(history_undo(w));
    select_object(w, b, 1, 0);
    w.params.cur_mass = 7;
    w.params.center_id = c;
    w.params.force_on[FR_GRAV] = 0;
    w.simulated_time = 2.5;
}

class LoadMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        phys_set_threads(1);
        char tmpl[] = "/tmp/qm-load-memory-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        armed = false;
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    std::string dir_;
    World w;
};

// A file with every kind of line, and identifiers both near and far out,
// so that every allocation of a read is reached.
std::string mixed_file()
{
    std::string t = std::string(kHeader) + "cmas 3\nfrce 0 1 5 0\ncent 2\nwall 1 1 1 1\nxyzw\n";
    for (int i = 1; i <= 40; i++) {
        char line[128];
        std::snprintf(line, sizeof line, "mass %d %d %d 0 0 1 1\n", i == 40 ? 90000 : i, 10 * i,
                      20 + i);
        t += line;
    }
    for (int i = 1; i < 40; i++) {
        char line[128];
        std::snprintf(line, sizeof line, "spng %d %d %d 1 1 10\n", i, i, i + 1);
        t += line;
    }
    t += "spng 50 1 90000 1 1 10\nmass\n";
    return t;
}

TEST_F(LoadMemory, EveryRefusedAllocationOfAReadLeavesTheWorldAsItWas)
{
    std::string file = path("mixed.qmf");
    qmtest::write_text(file, mixed_file());
    for (bool insert : {false, true}) {
        bool finished = false;
        for (long allowed = 0; !finished && allowed < 100000; allowed++) {
            SCOPED_TRACE((insert ? "insert, " : "load, ") + std::to_string(allowed) +
                         " allocations granted");
            World cw;
            build_world(cw);
            world_copy before = world_copy::take(cw);
            file_status st;
            bool refused_any;
            {
                qmtest::stderr_capture quiet;
                memory_limit limit(allowed, -1);
                st = load_file(cw, file.c_str(), insert);
                refused_any = limit.bit();
            }
            if (!refused_any) {
                // Enough for the whole read: it succeeded, and the sweep ends
                // having refused each of its allocations in turn.
                EXPECT_EQ(st, FS_OK);
                EXPECT_GT(allowed, 10);
                finished = true;
                break;
            }
            ASSERT_EQ(st, FS_NO_MEMORY);
            ASSERT_TRUE(world_copy::take(cw) == before);
            // The 41 mass lines of the file, counted whatever was read.
            EXPECT_EQ(file_needed_masses(cw), allowed == 0 ? -1 : 41);
        }
        EXPECT_TRUE(finished);
    }
}

// 8 MB of the bare word, as in a file that is nothing else: far more masses
// than a process allowed 64 MB more can hold.
TEST_F(LoadMemory, FileOfBareMassWordsThatDoesNotFitSaysHowManyMasses)
{
    const int kMasses = 1600000;
    std::string text = kHeader;
    for (int i = 0; i < kMasses; i++)
        text += "mass\n";
    std::string file = path("words.qmf");
    qmtest::write_text(file, text);
    build_world(w);
    world_copy before = world_copy::take(w);
    file_status st;
    {
        qmtest::stderr_capture quiet;
        memory_limit limit(-1, 64LL << 20);
        st = load_file(w, file.c_str(), false);
    }
    ASSERT_EQ(st, FS_NO_MEMORY);
    EXPECT_TRUE(world_copy::take(w) == before);
    char line[2 * FILE_NAME_SIZE + 128];
    file_outcome_line(w, line, sizeof line, "words.qmf", F_LOAD, st, 0, "");
    EXPECT_STREQ(line, "Cannot load words.qmf: not enough memory for 1600000 masses");
    file_outcome_line(w, line, sizeof line, "words.qmf", F_INSERT, st, 0, "");
    EXPECT_STREQ(line, "Cannot insert words.qmf: not enough memory for 1600000 masses");

    // With the memory, the same file loads, and says what it holds.
    qmtest::stderr_capture cap;
    ASSERT_EQ(load_file(w, file.c_str(), false), FS_OK);
    EXPECT_EQ(cap.text(), "1600000 records had missing numbers\n");
    EXPECT_EQ(qmtest::live_masses(w), kMasses);
    EXPECT_EQ(file_warnings(w), 1);
}

// 3000 masses in a chain: a state whose slots a small store lacks.
void add_chain(World &w)
{
    int prev = -1;
    for (int i = 0; i < 3000; i++) {
        int m = add_mass(w, i % 600, i / 600 * 10);
        if (prev >= 0)
            add_spring(w, prev, m);
        prev = m;
    }
}

// The live store made small again (fresh tables) with one mass, outside
// the history, so that bringing back the chain must grow the tables.
void small_store(World &w)
{
    delete_all(w);
    init_objects(w);
    add_mass(w, 1, 1);
}

// An undo or a redo to a state with more slots than the live store has
// grows the store; refused, it changes nothing and can be tried again.
TEST_F(LoadMemory, UndoAndRedoThatCannotGetTheirMemoryChangeNothing)
{
    for (bool redo : {false, true}) {
        bool finished = false;
        for (long allowed = 0; !finished && allowed < 100000; allowed++) {
            SCOPED_TRACE(std::string(redo ? "redo, " : "undo, ") + std::to_string(allowed) +
                         " allocations granted");
            World cw;
            if (redo) {
                add_mass(cw, 1, 1);
                history_record(cw);
                add_chain(cw);
                ASSERT_TRUE(history_undo(cw));  // the chain is the redo step
            } else {
                add_chain(cw);
                history_record(cw);  // the chain is the undo step
            }
            small_store(cw);
            world_copy before = world_copy::take(cw);
            bool ok, refused_any;
            {
                memory_limit limit(allowed, -1);
                ok = redo ? history_redo(cw) : history_undo(cw);
                refused_any = limit.bit();
            }
            if (!refused_any) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(qmtest::live_masses(cw), redo ? 3001 : 3000);
                // Each list of springs of the chain is a refusal point.
                EXPECT_GT(allowed, 3000);
                finished = true;
                break;
            }
            ASSERT_FALSE(ok);
            ASSERT_TRUE(world_copy::take(cw) == before);
        }
        EXPECT_TRUE(finished);
    }
}

}  // namespace

#else

TEST(LoadMemory, Skipped)
{
    GTEST_SKIP() << "the sanitizer owns the allocator here; the refusals run in the normal build";
}

#endif
