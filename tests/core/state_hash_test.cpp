// The state hash: FNV-1a over the documented bytes, checked against values
// computed outside the program, and against what must and must not change it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "builder.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/state_hash.h"
#include "core/world.h"

using namespace qmtest;

namespace {

class StateHash : public ::testing::Test {
protected:
    World w;
};

uint64_t of_text(const char *s)
{
    return fnv1a64(FNV1A64_OFFSET, reinterpret_cast<const unsigned char *>(s), std::strlen(s));
}

std::string text(uint64_t h)
{
    char buf[STATE_HASH_TEXT_SIZE];
    return format_state_hash(h, buf);
}

// The published FNV-1a 64-bit values of these strings.
TEST_F(StateHash, ByteHashIsFnv1a64)
{
    EXPECT_EQ(of_text(""), 0xcbf29ce484222325u);
    EXPECT_EQ(of_text("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(of_text("foobar"), 0x85944171f73967e8u);
}

// A double goes in as its bit pattern, least significant byte first,
// whatever the machine's byte order: 1.0 is 0x3ff0000000000000, so its bytes
// are 00 00 00 00 00 00 f0 3f.
TEST_F(StateHash, DoubleIsItsLittleEndianBitPattern)
{
    const unsigned char one[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
    EXPECT_EQ(fnv1a64_double(FNV1A64_OFFSET, 1.0), fnv1a64(FNV1A64_OFFSET, one, 8));
    EXPECT_NE(fnv1a64_double(FNV1A64_OFFSET, 0.0), fnv1a64_double(FNV1A64_OFFSET, -0.0))
        << "equal numbers with other bits hash apart";
}

// Two live masses with a deleted one between them, at a known time and
// step.  The expected values were computed outside the program, with
// Python's struct (little-endian doubles) and FNV-1a written out:
//   def fnv(b):
//       h = 0xcbf29ce484222325
//       for c in b: h = ((h ^ c) * 0x100000001b3) % 2**64
//       return h
//   fnv(b''.join(struct.pack('<d', v) for v in
//       [1.0, 2.0, -0.5, 0.0,  0.1, -0.0, 3.0, 1e300,  0.75, 0.025]))
//   == 0xfb3f6054ae251fe2
// and without the second mass, [1.0, 2.0, -0.5, 0.0, 0.75, 0.025], 0x03ef12d27f7238ad;
// an empty store at time 0, [0.0, 0.025], 0xe758a7bb10643644.
TEST_F(StateHash, KnownStateHasTheHashComputedOutside)
{
    EXPECT_EQ(state_hash(w), 0xe758a7bb10643644u) << "empty: the time and the step only";

    add_mass(w, 1.0, 2.0).vel(-0.5, 0.0);
    int gone = add_mass(w, 50.0, 60.0).vel(7.0, 8.0);
    int second = add_mass(w, 0.1, -0.0).vel(3.0, 1e300).weight(4.0);
    delete_mass(w, gone);
    w.simulated_time = 0.75;
    w.params.cur_dt = 0.025;
    EXPECT_EQ(state_hash(w), 0xfb3f6054ae251fe2u);
    EXPECT_EQ(text(state_hash(w)), "fb3f6054ae251fe2");
    char line[STATE_HASH_LINE_SIZE];
    EXPECT_STREQ(state_hash_line(w, line), "State hash fb3f6054ae251fe2")
        << "what the front ends show";

    delete_mass(w, second);
    EXPECT_EQ(state_hash(w), 0x03ef12d27f7238adu);
    EXPECT_EQ(text(state_hash(w)), "03ef12d27f7238ad") << "leading zeros are kept";
}

// The hash is of the state a run reaches: a step changes it, and so does
// each of its parts; what does not move (a mass's weight) does not.
TEST_F(StateHash, EachPartOfTheStateCounts)
{
    int a = add_mass(w, 100.0, 200.0).vel(1.0, 2.0);
    add_mass(w, 300.0, 100.0);
    w.simulated_time = 1.0;
    const uint64_t base = state_hash(w);
    struct Case {
        const char *what;
        double *field;
    } cases[] = {{"x", &w.masses[a].x},       {"y", &w.masses[a].y},
                 {"vx", &w.masses[a].vx},     {"vy", &w.masses[a].vy},
                 {"time", &w.simulated_time}, {"time step", &w.params.cur_dt}};
    for (const Case &c : cases) {
        double kept = *c.field;
        *c.field = std::nextafter(kept, 1e9);
        EXPECT_NE(state_hash(w), base) << c.what << " one ulp away";
        *c.field = kept;
        EXPECT_EQ(state_hash(w), base) << c.what << " put back";
    }
    w.masses[a].mass_val = 9.0;
    EXPECT_EQ(state_hash(w), base) << "the weight is not hashed";
    animate_obj(w);
    EXPECT_NE(state_hash(w), base) << "a step moves the state";
}

// The rubber band's end is not part of the structure: pulling does not
// change the hash of what is pulled until a step moves it.
TEST_F(StateHash, RubberBandEndIsLeftOut)
{
    add_mass(w, 100.0, 200.0);
    const uint64_t base = state_hash(w);
    ASSERT_GE(w.band_mass, 0);
    w.masses[w.band_mass].status |= S_ALIVE;
    w.masses[w.band_mass].x = 17.0;
    EXPECT_EQ(state_hash(w), base);
    w.masses[w.band_mass].status &= ~S_ALIVE;
}

}  // namespace
