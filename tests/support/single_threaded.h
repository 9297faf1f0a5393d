// For a test that forks (a death test): the step's threads, which the
// first store starts, are stopped for as long as the guard lives.  A child
// forked while one of them held the allocator's lock (as one starting up
// may) would wait for it for ever.
//
//   qmtest::single_threaded guard;
//   EXPECT_EXIT(...);
#ifndef QM_TEST_SINGLE_THREADED_H
#define QM_TEST_SINGLE_THREADED_H

#include "core/phys.h"

namespace qmtest {

struct single_threaded {
    single_threaded() { phys_set_threads(1); }
    ~single_threaded() { phys_set_threads(0); }
    single_threaded(const single_threaded &) = delete;
    single_threaded &operator=(const single_threaded &) = delete;
};

}  // namespace qmtest

#endif
