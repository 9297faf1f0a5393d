// An animation step allocates nothing: this executable counts every call of
// the C allocator (operator new goes through it too) around the steps.
#include <cstddef>

#include "phys_helpers.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_ASAN 1
#endif
#endif

using namespace phys_test;

#ifndef QM_ASAN
static int alloc_calls = 0;
static bool counting = false;

// glibc's own entry points, so that these replacements can count and pass on.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

extern "C" void *malloc(size_t n)
{
    if (counting)
        alloc_calls++;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t k)
{
    if (counting)
        alloc_calls++;
    return __libc_calloc(n, k);
}
extern "C" void *realloc(void *p, size_t n)
{
    if (counting)
        alloc_calls++;
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

static void build_scene(World &w)
{
    for (int f = 0; f < BF_NUM; f++)
        w.params.force_on[f] = 1;
    w.params.cur_visc = 0.1;
    w.params.cur_stick = 0.5;
    const int n = 12;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            add_mass(w, 100 + 20 * j, 100 + 20 * i).weight(1.0 + (i + j) % 3);
    for (int i = 0; i < n; i++)
        for (int j = 0; j + 1 < n; j++) {
            add_spring(w, 1 + i * n + j, 1 + i * n + j + 1).k(10.0, 1.0).rest(20.0);
            add_spring(w, 1 + j * n + i, 1 + (j + 1) * n + i).k(10.0, 1.0).rest(20.0);
        }
    w.params.center_id = 1;
    attach_band_spring(w, 5);
    move_band_mass(w, 300, 400);
    // One mass that goes non-finite, so the deletion path runs too.
    add_mass(w, 50, 50).vel(1e308, 0);
    w.masses[w.num_mass - 1].vx = w.masses[w.num_mass - 1].vx * 10;
}
#endif

TEST(StepMemory, AnimationStepsAllocateNothing)
{
#ifdef QM_ASAN
    GTEST_SKIP() << "the sanitizer owns the allocator here; the count runs in the normal build";
#else
    for (int adaptive = 0; adaptive < 2; adaptive++) {
        World w;
        build_scene(w);
        w.params.adaptive_step = (char)adaptive;
        // Sanity: the counter sees allocations at all.
        counting = true;
        void *volatile probe = malloc(16);
        counting = false;
        free(probe);
        ASSERT_EQ(alloc_calls, 1);
        alloc_calls = 0;

        counting = true;
        for (int i = 0; i < 20; i++)
            animate_obj(w);
        counting = false;
        EXPECT_EQ(alloc_calls, 0) << (adaptive ? "adaptive" : "fixed");
        EXPECT_EQ(w.masses[w.num_mass - 1].status & S_ALIVE, 0);
        alloc_calls = 0;
    }
#endif
}
