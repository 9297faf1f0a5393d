/*
 * Reduces a world's moving state to one number and prints it. Each hashing call takes the hash so
 * far and returns it extended, so the order of the calls in state_hash is part of the result. The
 * text functions write into the caller's buffer and return it.
 */
#include "core/state_hash.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/phys.h"
#include "core/world.h"

uint64_t fnv1a64(uint64_t h, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= FNV1A64_PRIME;
    }
    return h;
}

uint64_t fnv1a64_double(uint64_t h, double v)
{
    uint64_t bits;
    // The bits count, not the value: 0.0 and -0.0 compare equal but hash differently.
    std::memcpy(&bits, &v, sizeof bits);
    // Little-endian whatever the machine's order is.
    unsigned char bytes[8];
    for (int i = 0; i < 8; i++)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return fnv1a64(h, bytes, sizeof bytes);
}

uint64_t state_hash(const World &w)
{
    uint64_t h = FNV1A64_OFFSET;
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        // Skipped slots leave no trace, so gaps in the table do not change the hash.
        if (i == w.band_mass || !(m.status & S_ALIVE))
            continue;
        for (double v : {m.x, m.y, m.vx, m.vy})
            h = fnv1a64_double(h, v);
    }
    h = fnv1a64_double(h, w.simulated_time);
    return fnv1a64_double(h, w.params.cur_dt);
}

const char *state_hash_line(const World &w, char *buf)
{
    char digits[STATE_HASH_TEXT_SIZE];
    std::snprintf(buf, STATE_HASH_LINE_SIZE, "State hash %s",
                  format_state_hash(state_hash(w), digits));
    return buf;
}

const char *format_state_hash(uint64_t h, char *buf)
{
    static const char digits[] = "0123456789abcdef";
    // The first digit comes from bits 60 to 63, and leading zeros are kept.
    for (int i = 0; i < 16; i++)
        buf[i] = digits[(h >> (4 * (15 - i))) & 0xf];
    buf[16] = '\0';
    return buf;
}
