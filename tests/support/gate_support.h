#pragma once
// Answers the parents' gate in tests: as a grown-up does (reads the written sum and taps the
// right number, or holds both dots long enough) or as a child does (a guess).

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "engine/services/device.h"
#include "game/state/language.h"
#include "game/bridge/parental_gate.h"
#include "support/harness.h"

namespace test {

/// The numbers written in words in `text`, in order ("What is seven plus five?" -> 7, 5).
inline std::vector<int> numbers_in_words(const std::string& text) {
    std::vector<int> found;
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.back()))) w.pop_back();
        for (int n = ParentalGate::kSmallest; n <= ParentalGate::kLargest; ++n) {
            if (w == language::text("number." + std::to_string(n))) found.push_back(n);
        }
    }
    return found;
}

/// Solves the gate over the running scene from what it shows.
inline void solve_gate(Harness& h) {
    ParentalGate* gate = ParentalGate::current();
    ASSERT_NE(gate, nullptr) << "no gate is up";
    if (gate->task() == ParentalGate::Task::sum) {
        const std::vector<int> n = numbers_in_words(gate->question());
        ASSERT_EQ(n.size(), 2u) << gate->question();
        for (char digit : std::to_string(n[0] + n[1])) {
            const engine::Vec2 at = Harness::screen_centre(*gate->key(digit - '0'));
            h.tap(at.x, at.y);
        }
    } else {
        const engine::Vec2 a = Harness::screen_centre(*gate->dot(0));
        const engine::Vec2 b = Harness::screen_centre(*gate->dot(1));
        h.down(1, a.x, a.y);
        h.down(2, b.x, b.y);
        h.advance(ParentalGate::kHoldSeconds + 0.1);
        h.up(1, a.x, a.y);
        h.up(2, b.x, b.y);
        h.steps(1);
    }
}

/// A child's try: a wrong key, or both dots pressed only for a moment.
inline void guess_gate_wrong(Harness& h) {
    ParentalGate* gate = ParentalGate::current();
    ASSERT_NE(gate, nullptr) << "no gate is up";
    if (gate->task() == ParentalGate::Task::sum) {
        // The answer starts with 1: any other key is wrong at once.
        const engine::Vec2 at = Harness::screen_centre(*gate->key(7));
        h.tap(at.x, at.y);
    } else {
        const engine::Vec2 a = Harness::screen_centre(*gate->dot(0));
        const engine::Vec2 b = Harness::screen_centre(*gate->dot(1));
        h.down(1, a.x, a.y);
        h.down(2, b.x, b.y);
        h.advance(1.0);
        h.up(1, a.x, a.y);
        h.up(2, b.x, b.y);
        h.steps(1);
        // Then the close button, as a child gives up.
        if (ParentalGate* still = ParentalGate::current()) {
            const engine::Vec2 c = Harness::screen_centre(*still->close_button());
            h.tap(c.x, c.y);
        }
    }
}

/// Runs `fn` with a pass, by opening a gate over the running scene and solving it.
inline void with_gate_pass(Harness& h, const std::function<void(const engine::GatePass&)>& fn) {
    bool ran = false;
    ASSERT_NE(ParentalGate::open("a test", [&](const engine::GatePass& pass) {
        ran = true;
        fn(pass);
    }),
              nullptr);
    solve_gate(h);
    ASSERT_TRUE(ran) << "the gate did not pass";
}

}  // namespace test
