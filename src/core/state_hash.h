// A 64-bit hash of the state a run has reached, printed as 16 hexadecimal
// digits, so that two people on different machines can tell in one line
// whether they ran the same physics to the last bit.
//
// The hash is FNV-1a, 64 bits (offset basis 0xcbf29ce484222325, prime
// 0x100000001b3: for each byte, xor it into the hash, then multiply by the
// prime modulo 2^64), over these bytes in this order:
//   - for every live mass in table order (the rubber band's end, which no
//     file holds, left out): the IEEE 754 bit patterns of x, y, vx and vy,
//     each as an 8-byte little-endian word;
//   - then simulated_time and params.cur_dt, each the same way.
// A mass's other fields (its mass value, elasticity, springs) are not in it:
// they do not change while a structure runs.
#ifndef QUIVERMESH_STATE_HASH_H
#define QUIVERMESH_STATE_HASH_H

struct World;

#include <cstddef>
#include <cstdint>

const uint64_t FNV1A64_OFFSET = 0xcbf29ce484222325u;
const uint64_t FNV1A64_PRIME = 0x100000001b3u;

// Continues an FNV-1a hash h over n bytes; fnv1a64(FNV1A64_OFFSET, p, n) is
// the hash of those bytes alone.
uint64_t fnv1a64(uint64_t h, const unsigned char *p, size_t n);

// Continues h over the eight little-endian bytes of v's bit pattern.
uint64_t fnv1a64_double(uint64_t h, double v);

// The hash of the world's store, simulated_time and params.cur_dt.
uint64_t state_hash(const World &w);

// The hash as 16 lowercase hexadecimal digits, for example
// "5f0c2c3a1e9d4b77"; buf holds at least STATE_HASH_TEXT_SIZE bytes.
const size_t STATE_HASH_TEXT_SIZE = 17;
const char *format_state_hash(uint64_t h, char *buf);

// The line the front ends show for the present state's hash,
// "State hash 5f0c2c3a1e9d4b77"; buf holds at least STATE_HASH_LINE_SIZE
// bytes.
const size_t STATE_HASH_LINE_SIZE = 32;
const char *state_hash_line(const World &w, char *buf);

#endif
