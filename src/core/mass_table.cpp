/*
 * Manages the storage of four parallel arrays that together hold each mass record. Every public
 * function but the freeing one applies a template helper to each array in turn, and the helpers
 * keep each recorded block size matched to its pointer. Callers supply the record counts, with
 * used no larger than cap.
 */
#include "core/mass_table.h"

#include <cstdlib>
#include <cstring>

#include "core/misc.h"

namespace {

// One array of the table and the size of its block.
template <typename T>
bool grow_one(T *&p, size_t &block, int used, int cap)
{
    // A successful move frees the old block, so p must take the result; on failure p still owns
    // its records.
    void *q = try_grow_lines(p, sizeof(T) * (size_t)used, sizeof(T) * (size_t)cap, block);
    if (!q)
        return false;
    p = static_cast<T *>(q);
    return true;
}

template <typename T>
void shrink_one(T *&p, size_t &block, int used, int cap)
{
    const size_t n = sizeof(T) * (size_t)cap;
    if (n >= block)
        return;
    void *q = try_malloc_lines(n);
    if (!q)
        return;
    std::memcpy(q, p, sizeof(T) * (size_t)used);
    std::free(p);
    p = static_cast<T *>(q);
    // Records the rounded size that try_malloc_lines allocates: n = 240 gives 256.
    block = (n + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
}

template <typename T>
bool copy_one(T *&to, size_t &block, const T *from, int cap)
{
    block = 0;
    to = static_cast<T *>(try_grow_lines(nullptr, 0, sizeof(T) * (size_t)cap, block));
    if (!to)
        return false;
    // Copies all cap records, not just those in use, so from must hold that many.
    std::memcpy(static_cast<void *>(to), from, sizeof(T) * (size_t)cap);
    return true;
}

}  // namespace

bool mass_table_grow(mass_table &t, mass_blocks &b, int used, int cap)
{
    return grow_one(t.st, b.st, used, cap) && grow_one(t.acc, b.acc, used, cap) &&
           grow_one(t.body, b.body, used, cap) && grow_one(t.cold, b.cold, used, cap);
}

void mass_table_shrink(mass_table &t, mass_blocks &b, int used, int cap)
{
    shrink_one(t.st, b.st, used, cap);
    shrink_one(t.acc, b.acc, used, cap);
    shrink_one(t.body, b.body, used, cap);
    shrink_one(t.cold, b.cold, used, cap);
}

bool mass_table_copy(mass_table &to, mass_blocks &b, const mass_table &src, int cap)
{
    // Old pointers are dropped without being freed. Starting from null lets the cleanup below free
    // arrays that were never reached.
    to = mass_table{};
    b = mass_blocks{};
    if (copy_one(to.st, b.st, src.st, cap) && copy_one(to.acc, b.acc, src.acc, cap) &&
        copy_one(to.body, b.body, src.body, cap) && copy_one(to.cold, b.cold, src.cold, cap))
        return true;
    mass_table_free(to, b);
    return false;
}

void mass_table_free(mass_table &t, mass_blocks &b)
{
    std::free(t.st);
    std::free(t.acc);
    std::free(t.body);
    std::free(t.cold);
    t = mass_table{};
    b = mass_blocks{};
}
