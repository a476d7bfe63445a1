#pragma once
// The game's two random sources: the C library's 48-bit generator (layout shuffles, seeded from
// the clock or --seed) and a platform source standing in for arc4random (voices, positions).
// Both are our own so that a session replays the same on every platform.

#include <cstdint>

namespace engine {

/// 48-bit linear congruential generator with exactly the srand48/lrand48 semantics:
/// x' = (0x5DEECE66D * x + 0xB) mod 2^48, and each draw returns the top 31 bits of x'.
class Rand48 {
public:
    /// Starts from state 0, as the C library's generator does before any srand48 call.
    Rand48() = default;
    explicit Rand48(long s) { seed(s); }

    /// As srand48: the high 32 bits of the state become the low 32 bits of s, the low 16 bits
    /// become 0x330E.
    void seed(long s);
    /// As lrand48: advances the state and returns a value in [0, 2^31).
    long next();
    /// The raw 48-bit state (for diagnostics and replays).
    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_ = 0;
};

/// Seeds the process-wide Rand48 (the game's srand48).
void srand48_seed(long s);
/// Next draw of the process-wide Rand48 (the game's lrand48).
long lrand48_next();

/// Uniform 32-bit source in place of arc4random: xoshiro256** with its state filled by
/// splitmix64 from a 64-bit seed. Seeded from the OS unless seed() is called.
class PlatformRandom {
public:
    /// Seeded from std::random_device: two instances made this way differ.
    PlatformRandom();
    /// Deterministic: the same seed always gives the same sequence.
    explicit PlatformRandom(std::uint64_t s) { seed(s); }

    /// Restarts the sequence from a seed (tests, replays).
    void seed(std::uint64_t s);
    /// Reseeds from the OS.
    void seed_from_os();
    /// Next uniformly distributed 32-bit value.
    std::uint32_t next_u32();

private:
    std::uint64_t s_[4] = {};
};

/// Next value of the process-wide PlatformRandom (the game's arc4random). Thread-safe.
std::uint32_t platform_random_u32();
/// Makes the process-wide PlatformRandom deterministic from this seed (--voice-seed, tests).
void seed_platform_random(std::uint64_t s);

}  // namespace engine
