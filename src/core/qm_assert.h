// Checks that are compiled in only in the checked builds (the sanitizer,
// thread-sanitizer and fuzz builds define QM_CHECKS): a broken rule there
// stops the program with the rule and where it was broken.  Elsewhere the
// condition is not evaluated.
#ifndef QUIVERMESH_QM_ASSERT_H
#define QUIVERMESH_QM_ASSERT_H

#include <string>

#include "core/store_check.h"

[[noreturn]] void qm_assert_failed(const char *what, const char *file, int line);

#ifdef QM_CHECKS
#define QM_ASSERT(cond) ((cond) ? (void)0 : qm_assert_failed(#cond, __FILE__, __LINE__))
// World w's store invariants (store_check), with the fault found as the text.
#define QM_ASSERT_STORE(w)                                           \
    do {                                                             \
        std::string qm_fault_ = store_check(w);                      \
        if (!qm_fault_.empty())                                      \
            qm_assert_failed(qm_fault_.c_str(), __FILE__, __LINE__); \
    } while (0)
#else
#define QM_ASSERT(cond) ((void)0)
#define QM_ASSERT_STORE(w) ((void)0)
#endif

#endif
