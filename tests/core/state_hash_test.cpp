// The state hash: FNV-1a over the documented bytes, checked against values
// computed outside the program, and against what must and must not change it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/state_hash.h"
#include "world.h"

using namespace qmtest;

namespace {

class StateHash : public ::testing::Test {
protected:
    void SetUp() override { fresh_world(); }
    void TearDown() override { delete_all(); }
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
    EXPECT_EQ(state_hash(), 0xe758a7bb10643644u) << "empty: the time and the step only";

    add_mass(1.0, 2.0).vel(-0.5, 0.0);
    int gone = add_mass(50.0, 60.0).vel(7.0, 8.0);
    int second = add_mass(0.1, -0.0).vel(3.0, 1e300).weight(4.0);
    delete_mass(gone);
    simulated_time = 0.75;
    mst.cur_dt = 0.025;
    EXPECT_EQ(state_hash(), 0xfb3f6054ae251fe2u);
    EXPECT_EQ(text(state_hash()), "fb3f6054ae251fe2");
    char line[STATE_HASH_LINE_SIZE];
    EXPECT_STREQ(state_hash_line(line), "State hash fb3f6054ae251fe2")
        << "what the front ends show";

    delete_mass(second);
    EXPECT_EQ(state_hash(), 0x03ef12d27f7238adu);
    EXPECT_EQ(text(state_hash()), "03ef12d27f7238ad") << "leading zeros are kept";
}

// The hash is of the state a run reaches: a step changes it, and so does
// each of its parts; what does not move (a mass's weight) does not.
TEST_F(StateHash, EachPartOfTheStateCounts)
{
    int a = add_mass(100.0, 200.0).vel(1.0, 2.0);
    add_mass(300.0, 100.0);
    simulated_time = 1.0;
    const uint64_t base = state_hash();
    struct Case {
        const char *what;
        double *field;
    } cases[] = {{"x", &masses[a].x},   {"y", &masses[a].y},       {"vx", &masses[a].vx},
                 {"vy", &masses[a].vy}, {"time", &simulated_time}, {"time step", &mst.cur_dt}};
    for (const Case &c : cases) {
        double kept = *c.field;
        *c.field = std::nextafter(kept, 1e9);
        EXPECT_NE(state_hash(), base) << c.what << " one ulp away";
        *c.field = kept;
        EXPECT_EQ(state_hash(), base) << c.what << " put back";
    }
    masses[a].mass_val = 9.0;
    EXPECT_EQ(state_hash(), base) << "the weight is not hashed";
    animate_obj();
    EXPECT_NE(state_hash(), base) << "a step moves the state";
}

// The rubber band's end is not part of the structure: pulling does not
// change the hash of what is pulled until a step moves it.
TEST_F(StateHash, RubberBandEndIsLeftOut)
{
    add_mass(100.0, 200.0);
    const uint64_t base = state_hash();
    ASSERT_GE(fake_mass, 0);
    masses[fake_mass].status |= S_ALIVE;
    masses[fake_mass].x = 17.0;
    EXPECT_EQ(state_hash(), base);
    masses[fake_mass].status &= ~S_ALIVE;
}

}  // namespace
