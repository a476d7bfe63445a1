#include "engine/services/random.h"

#include <mutex>
#include <random>

namespace engine {

namespace {

constexpr std::uint64_t kRand48Mask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kRand48A = 0x5DEECE66DULL;
constexpr std::uint64_t kRand48C = 0xB;

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// The process-wide sources. Host callbacks may run on other threads, so draws are locked.
struct Globals {
    std::mutex mutex;
    Rand48 rand48;
    PlatformRandom platform;
};

Globals& globals() {
    static Globals g;
    return g;
}

}  // namespace

void Rand48::seed(long s) {
    // Only the low 32 bits of the seed count, as in the C library on 64-bit longs.
    const std::uint64_t low32 = static_cast<std::uint64_t>(s) & 0xFFFFFFFFULL;
    state_ = (low32 << 16) | 0x330E;
}

long Rand48::next() {
    state_ = (kRand48A * state_ + kRand48C) & kRand48Mask;
    return static_cast<long>(state_ >> 17);
}

void srand48_seed(long s) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.rand48.seed(s);
}

long lrand48_next() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    return g.rand48.next();
}

PlatformRandom::PlatformRandom() { seed_from_os(); }

void PlatformRandom::seed(std::uint64_t s) {
    // splitmix64 never yields four zero words from one seed, which xoshiro must avoid.
    for (auto& word : s_) word = splitmix64(s);
}

void PlatformRandom::seed_from_os() {
    std::random_device device;
    std::uint64_t s = (std::uint64_t{device()} << 32) ^ device();
    seed(s);
}

std::uint32_t PlatformRandom::next_u32() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    // The high bits are the generator's strongest.
    return static_cast<std::uint32_t>(result >> 32);
}

std::uint32_t platform_random_u32() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    return g.platform.next_u32();
}

void seed_platform_random(std::uint64_t s) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.platform.seed(s);
}

}  // namespace engine
