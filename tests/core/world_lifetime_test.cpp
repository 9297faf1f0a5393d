// A world gives back all it took: one made, loaded from a file, saved with
// Save State, edited with undo steps, run and destroyed, a thousand times
// over, leaves the heap as it found it.  The bytes in use are read from the
// allocator itself: the sanitizers' own under AddressSanitizer and
// ThreadSanitizer, glibc's otherwise; where LeakSanitizer runs, it is asked
// for a leak check as well.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>

#include "core/actions.h"
#include "core/file.h"
#include "core/history.h"
#include "core/phys.h"
#include "core/world.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_TEST_SANITIZER_HEAP 1
#endif
#endif

#ifdef QM_TEST_SANITIZER_HEAP
// The sanitizers' runtime has it; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QM_TEST_LSAN 1
#endif

namespace {

// The bytes the program holds on the heap now.
size_t heap_in_use()
{
#ifdef QM_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::string example(const char *name) { return std::string(QM_SOURCE_DIR) + "/examples/" + name; }

// One world's life: a load, Save State, an undo step, steps, a second load
// over the first (the replaced tables are kept aside while it reads), more
// steps; then its end.  The heap it held at its fullest is returned.
size_t one_life()
{
    World w;
    EXPECT_EQ(load_file(w, example("cloth.qmf").c_str(), false), FS_OK);
    act_save_state(w);
    history_record(w);
    act_single_step(w);
    for (int s = 0; s < 20; s++)
        animate_obj(w);
    EXPECT_EQ(load_file(w, example("jelly.qmf").c_str(), false), FS_OK);
    for (int s = 0; s < 20; s++)
        animate_obj(w);
    return heap_in_use();
}

// Lives run on a thread of their own, joined before the heap is read: glibc
// keeps blocks a thread freed in a cache of the thread's, which it counts
// as in use, and gives them back when the thread ends.
size_t lives_on_a_thread(int lives)
{
    size_t fullest = 0;
    std::thread t([&] {
        for (int i = 0; i < lives; i++)
            fullest = one_life();
    });
    t.join();
    return fullest;
}

TEST(WorldLifetime, AThousandWorldsMadeLoadedRunAndDestroyedLeaveNothing)
{
    // The first lives make what is made once a process (the pool's threads,
    // the locale object, the allocator's arena for a second thread); the
    // count starts after them.
    const size_t start = heap_in_use();
    const size_t fullest = lives_on_a_thread(1);
    ASSERT_GT(fullest, start) << "the heap's count does not see the world";
    lives_on_a_thread(10);
    const size_t before = heap_in_use();
    const int LIVES = 1000;
    lives_on_a_thread(LIVES);
    const size_t after = heap_in_use();
    // A world that kept a block of its own, however small, would have kept
    // a thousand by now.
    EXPECT_LT(after > before ? after - before : 0, (size_t)8 * LIVES)
        << before << " bytes in use before, " << after << " after; one world holds "
        << fullest - start;
#ifdef QM_TEST_LSAN
    // Zero when LeakSanitizer is off (ASAN_OPTIONS=detect_leaks=0) or finds
    // nothing unreachable.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
