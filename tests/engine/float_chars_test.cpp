// The portable number text (used where the standard library lacks float from_chars/to_chars)
// must give exactly what the standard functions give.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "engine/base/float_chars.h"

namespace {

// Holds the portable from_chars and to_chars for float and double against the standard ones. Two
// helpers run both versions on the same input and compare error code, stopping place and value, or
// the text written. The tests feed them chosen edge cases and random bit patterns, then check
// without the standard functions that written text reads back to the same bits and that a short
// buffer is refused.
template <typename T>
void expect_same_reading(const std::string& text) {
    // Both start from the same unlikely number, so a reading that fails must also agree on leaving
    // the value untouched.
    T mine = T(42), theirs = T(42);
    const char* first = text.data();
    const char* last = first + text.size();
    const auto a = engine::portable::from_chars(first, last, mine);
    const auto b = std::from_chars(first, last, theirs);
    EXPECT_EQ(a.ec, b.ec) << '"' << text << '"';
    EXPECT_EQ(a.ptr - first, b.ptr - first) << '"' << text << '"';
    // NaN is unequal even to itself, so only its kind and sign are compared. Other values are
    // compared by bits, which tells -0 from 0.
    if (std::isnan(theirs)) {
        EXPECT_TRUE(std::isnan(mine)) << text;
        EXPECT_EQ(std::signbit(mine), std::signbit(theirs)) << text;
    } else {
        using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
        EXPECT_EQ(std::bit_cast<Bits>(mine), std::bit_cast<Bits>(theirs))
            << '"' << text << "\" read " << mine << " not " << theirs;
    }
}

template <typename T>
void expect_same_text(T value) {
    char mine[64], theirs[64];
    const auto a = engine::portable::to_chars(mine, mine + sizeof mine, value);
    const auto b = std::to_chars(theirs, theirs + sizeof theirs, value);
    // After an error the buffer's contents are not specified, so the test stops before making
    // strings of them.
    ASSERT_EQ(a.ec, std::errc());
    ASSERT_EQ(b.ec, std::errc());
    EXPECT_EQ(std::string(mine, a.ptr), std::string(theirs, b.ptr));
}

TEST(FloatChars, ReadsLikeTheStandardLibrary) {
    const char* cases[] = {
        "0", "-0", "1", "1.", ".5", "-.5", "00012.5000", "3.14159", "1e10", "1E-10", "2.5e+3",
        // Parts that are not a number, and where reading stops.
        "", "-", ".", "-.", "+1", " 1", "e5", "1e", "1e+", "1e-x", "-.5e", "0x10", "1.2.3", "12abc",
        // Special values in any case, with or without a payload.
        "inf", "-inf", "INF", "Infinity", "-infinity", "infin", "nan", "-nan", "NaN(123)",
        "nan(abc_9)", "nan(", "nan(1", "nan()",
        // Too large, too small, subnormal, and rounding at the last bit.
        "1e400", "-1e400", "1e-400", "-1e-400", "0e999999", "4e-320", "1e-310", "5e-324", "2e-324",
        "1.7976931348623157e308", "1.7976931348623159e308", "3.4028235e38", "3.4028236e38",
        "1e-45", "1e-46", "9007199254740993", "0.1000000000000000055511151231257827",
        "123456789012345678901234567890e-20", "1.00000005960464477539062",
    };
    // Each text is read at both widths because the limits differ: 3.4028236e38 overflows a float
    // but is an ordinary double, while 9007199254740993 (2^53 + 1) falls between two doubles and
    // rounds to the even one, ...992.
    for (const char* text : cases) {
        expect_same_reading<double>(text);
        expect_same_reading<float>(text);
    }
}

TEST(FloatChars, WritesLikeTheStandardLibrary) {
    // The shorter of plain and exponent form is written, plain on a tie: 0.001 stays as it is,
    // since 1e-03 is just as long, but 1e-4 becomes 1e-04.
    const double doubles[] = {0.0,    -0.0,   1.0,     -1.0,   0.1,     1.0 / 3,  100.0,  123456.0,
                              1e-4,   1e-5,   0.001,   1e15,   1e16,    1.5e16,   1e21,   1e22,
                              1e23,   5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                              9007199254740993.0, 1.2345678901234567e21, 123456789012345680000.0,
                              INFINITY, -INFINITY, NAN, -NAN};
    for (double d : doubles) expect_same_text(d);
    const float floats[] = {0.0f,   -0.0f,  0.1f,     1e20f,  16777216.f, 3.4e38f,
                            1e-45f, 1e-4f,  123456.7f, 0.3f,  1.17549435e-38f, INFINITY, NAN};
    for (float f : floats) expect_same_text(f);

    // Random bit patterns cover every exponent and the digit counts in between.
    std::mt19937_64 random(20270102);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        expect_same_text(std::bit_cast<double>(bits));
        expect_same_text(std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32)));
        // Values of the kind the game writes: a few digits around 1.
        expect_same_text(static_cast<float>(static_cast<double>(bits % 2000000) / 1000.0 - 1000.0));
    }
}

TEST(FloatChars, ReadsBackWhatItWrites) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const double d = std::bit_cast<double>(random());
        // Infinities and NaNs are skipped, as the text of a NaN need not carry all its bits.
        if (!std::isfinite(d)) continue;
        char buf[64];
        const auto w = engine::portable::to_chars(buf, buf + sizeof buf, d);
        double back = 0;
        // No terminating zero is written, so w.ptr is the only mark of where the text ends.
        const auto r = engine::portable::from_chars(buf, w.ptr, back);
        ASSERT_EQ(r.ptr, w.ptr);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d));
    }
}

TEST(FloatChars, RefusesABufferTooSmall) {
    // "123.5" takes five characters, so 0, 1 and 4 are all too few and the five below fit exactly.
    for (std::size_t size : {0, 1, 4}) {
        char buf[8];
        std::memset(buf, '#', sizeof buf);
        const auto r = engine::portable::to_chars(buf, buf + size, 123.5);
        EXPECT_EQ(r.ec, std::errc::value_too_large);
        EXPECT_EQ(r.ptr, buf + size);
        // This is the first byte past the range given, and it must still hold the fill character.
        EXPECT_EQ(buf[size], '#');
    }
    char exact[5];
    const auto r = engine::portable::to_chars(exact, exact + 5, 123.5);
    EXPECT_EQ(r.ec, std::errc());
    EXPECT_EQ(std::string(exact, r.ptr), "123.5");
}

}  // namespace
