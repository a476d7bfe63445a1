/*
 * Checks the engine's two random generators. Rand48 and the process-wide functions are held
 * against the C library's lrand48, while PlatformRandom is checked against itself for repeatable
 * sequences, distinct seeds and balanced bits. The C library keeps one hidden state for the whole
 * process, so each comparison first seeds both sides and then draws from them in step; one extra
 * ::lrand48 call in between would shift the rest.
 */
#include "engine/services/random.h"

#include <gtest/gtest.h>

#include <bitset>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// With a 64-bit long, LONG_MAX must act like -1, LONG_MIN like 0 and 0x100000005 like 5.
const std::vector<long> kSeeds = {
    0, 1, -1, 42, 1700000000, -987654321, INT_MAX, INT_MIN, LONG_MAX, LONG_MIN,
    0x123456789ABCDEFL,  // only the low 32 bits count
    0x100000005L,
};

TEST(Rand48, MatchesTheCLibraryDrawForDraw) {
    for (long s : kSeeds) {
        SCOPED_TRACE(s);
        engine::Rand48 ours(s);
        ::srand48(s);
        for (int i = 0; i < 5000; ++i) {
            const long expected = ::lrand48();
            const long got = ours.next();
            // ASSERT leaves the test at the first mismatch, since states that have parted would go
            // on failing.
            ASSERT_EQ(got, expected) << "draw " << i;
            ASSERT_GE(got, 0);
            // lrand48 yields 31 bits, so the largest draw is 2^31 - 1; the shift needs a long
            // wider than 32 bits.
            ASSERT_LT(got, 1L << 31);
        }
    }
}

TEST(Rand48, UnseededStartsWhereTheCLibraryDoes) {
    // seed48 with a zero state puts the C library where it starts before any srand48.
    unsigned short zero[3] = {0, 0, 0};
    ::seed48(zero);
    engine::Rand48 ours;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ours.next(), ::lrand48()) << "draw " << i;
}

TEST(Rand48, ReseedingRestartsTheSequence) {
    engine::Rand48 r(7);
    std::vector<long> first;
    for (int i = 0; i < 100; ++i) first.push_back(r.next());
    r.seed(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.next(), first[i]);
    r.seed(8);
    EXPECT_NE(r.next(), first[0]);
}

TEST(Rand48, ProcessWideFunctionsFollowTheCLibrary) {
    for (long s : kSeeds) {
        SCOPED_TRACE(s);
        engine::srand48_seed(s);
        ::srand48(s);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(engine::lrand48_next(), ::lrand48());
    }
}

// Takes the generator by reference and advances it by n draws, so a second call continues the
// sequence instead of repeating it.
std::vector<std::uint32_t> draws(engine::PlatformRandom& r, int n) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(r.next_u32());
    return out;
}

TEST(RandPlatform, SeededIsReproducibleAndSeedsDiffer) {
    engine::PlatformRandom a(12345), b(12345), c(12346);
    const auto da = draws(a, 1000);
    EXPECT_EQ(da, draws(b, 1000));
    EXPECT_NE(da, draws(c, 1000));
    a.seed(12345);
    EXPECT_EQ(da, draws(a, 1000));

    engine::seed_platform_random(12345);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(engine::platform_random_u32(), da[i]);
}

TEST(RandPlatform, UnseededInstancesDiffer) {
    engine::PlatformRandom a, b;
    // Sixteen draws are 512 bits, so a chance match is out of the question in practice.
    EXPECT_NE(draws(a, 16), draws(b, 16));
}

TEST(RandPlatform, EveryBitIsFairAndSeedZeroWorks) {
    // A broken mixing step shows as stuck or biased bits long before anything subtler.
    for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, ~std::uint64_t{0}}) {
        SCOPED_TRACE(seed);
        engine::PlatformRandom r(seed);
        constexpr int kDraws = 20000;
        int ones[32] = {};
        for (int i = 0; i < kDraws; ++i) {
            std::bitset<32> bits(r.next_u32());
            for (int b = 0; b < 32; ++b) ones[b] += bits[b];
        }
        for (int b = 0; b < 32; ++b) {
            // The margin is 1000, so each bit must be set between 9000 and 11000 times. A fair bit
            // strays by about 71 (one standard deviation), so chance does not fail this.
            EXPECT_NEAR(ones[b], kDraws / 2, kDraws / 20) << "bit " << b;
        }
    }
}

}  // namespace
