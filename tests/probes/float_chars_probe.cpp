// Prints how engine::from_chars and engine::to_chars read and write a fixed set of texts and
// values; the native and the browser build must print the same (FloatChars.BrowserBuildAgrees).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/float_chars.h"

namespace {

template <typename T>
std::string text_of(T value) {
    char buf[64];
    const auto r = engine::to_chars(buf, buf + sizeof buf, value);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("(too large)");
}

// errc values differ between the platforms; their meaning does not.
const char* name_of(std::errc ec) {
    if (ec == std::errc()) return "ok";
    if (ec == std::errc::invalid_argument) return "invalid";
    if (ec == std::errc::result_out_of_range) return "out-of-range";
    return "other";
}

template <typename T>
void read(const char* text) {
    T value = T(42);
    const auto r = engine::from_chars(text, text + std::strlen(text), value);
    std::printf("read%zu \"%s\" -> used %d %s value %s\n", sizeof(T) * 8, text,
                static_cast<int>(r.ptr - text), name_of(r.ec),
                std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : text_of(value).c_str());
}

}  // namespace

int main() {
    const char* texts[] = {
        "0", "-0", "1", "1.", ".5", "-.5", "00012.5000", "3.14159", "1e10", "1E-10", "2.5e+3", "",
        "-", ".", "+1", " 1", "e5", "1e", "1e+", "-.5e", "0x10", "1.2.3", "inf", "-Infinity",
        "nan", "-nan", "NaN(12)", "nan(", "1e400", "1e-400", "4e-320", "5e-324", "2e-324",
        "1.7976931348623159e308", "3.4028236e38", "1e-46", "9007199254740993", "0.30000000000000004",
        "123456789012345678901234567890e-20", "1.00000005960464477539062", "0.1", "0.35", "255",
    };
    for (const char* t : texts) {
        read<double>(t);
        read<float>(t);
    }
    // Values of every exponent (a fixed sequence of bit patterns) and of the kind the game
    // writes: a few digits around one.
    std::uint64_t state = 20270102;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        double d;
        float f;
        std::memcpy(&d, &state, sizeof d);
        const auto high = static_cast<std::uint32_t>(state >> 32);
        std::memcpy(&f, &high, sizeof f);
        const float near_one = static_cast<float>(static_cast<double>(state % 2000000) / 1000.0 - 1000.0);
        std::printf("write %s %s %s\n", text_of(d).c_str(), text_of(f).c_str(),
                    text_of(near_one).c_str());
    }
    return 0;
}
