#pragma once
// Shared steps of the shell screen tests: booting to a given screen, a clock that counts from the
// moment a screen was built, and queries of the recorded sounds.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/backend/headless/recording_audio.h"
#include "engine/scene/node.h"
#include "support/game_harness.h"

namespace test {

/// First node of type T in the running scene, or null.
template <class T>
T* find_node(Harness& h) {
    return dynamic_cast<T*>(h.find([](engine::Node& n) { return dynamic_cast<T*>(&n) != nullptr; }));
}

/// Steps until a node of type T is in the running scene (at most `limit` s); the step count then.
template <class T>
std::uint64_t run_until_shown(Harness& h, double limit = 5.0) {
    const auto last = h.step_count() + static_cast<std::uint64_t>(limit * 60);
    while (find_node<T>(h) == nullptr && h.step_count() < last) h.steps(1);
    EXPECT_NE(find_node<T>(h), nullptr) << "screen not shown within " << limit << " s";
    return h.step_count();
}

/// A clock whose zero is a given step: at(t) advances to `t` seconds after it.
class StepClock {
public:
    StepClock(Harness& h, std::uint64_t zero) : h_(h), zero_(zero) {}
    void at(double seconds) {
        const auto target = zero_ + static_cast<std::uint64_t>(std::llround(seconds * 60.0));
        ASSERT_GE(target, h_.step_count()) << "the clock cannot go back to " << seconds << " s";
        h_.steps(static_cast<int>(target - h_.step_count()));
    }
    double now() const { return static_cast<double>(h_.step_count() - zero_) / 60.0; }

private:
    Harness& h_;
    std::uint64_t zero_;
};

/// Files of the effects started since the audio record was last cleared, in order.
inline std::vector<std::string> effect_files(const engine::RecordingAudioEngine& audio) {
    std::vector<std::string> files;
    for (const auto& p : audio.plays()) {
        if (p.kind == "effect") files.push_back(p.file);
    }
    return files;
}

/// Number of recorded calls of one kind.
inline int count_calls(const engine::RecordingAudioEngine& audio, engine::AudioCall kind) {
    int n = 0;
    for (const auto& c : audio.calls()) n += c.kind == kind;
    return n;
}

/// Where a node's centre is on screen.
inline engine::Vec2 on_screen(const engine::Node& n) { return Harness::screen_centre(n); }

/// Taps the centre of a node as it is seen now.
inline void tap_node(Harness& h, const engine::Node& n) {
    const engine::Vec2 p = on_screen(n);
    h.tap(p.x, p.y);
}

}  // namespace test
