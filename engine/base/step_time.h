#pragma once
// Game time is counted in whole logic steps of 1/60 s. Spans given in seconds are turned into
// steps once, when they are set; from then on only integers are compared.

#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr int kStepsPerSecond = 60;
inline constexpr double kStepSeconds = 1.0 / kStepsPerSecond;

/// The whole steps a span of `seconds` lasts: the first step count that covers it, so a span has
/// passed once that many steps have run. A float's last-bit error is not a step of its own (0.1f
/// is a hair over six steps and lasts six). Zero, negative and NaN spans last 0 steps.
inline std::int64_t steps_for(double seconds) {
    if (!(seconds > 0)) return 0;
    // Float seconds are off by at most a few parts in 10^8; one part in 10^6 absorbs that.
    return static_cast<std::int64_t>(std::ceil(seconds * kStepsPerSecond * (1 - 1e-6)));
}

}  // namespace engine
