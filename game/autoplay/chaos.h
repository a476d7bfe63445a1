#pragma once
// Chaos, then the solver: a child plays a level at random for a while (or a replay's input
// does), then the level's solver takes over from whatever is on the screen. Every state a child
// can reach must still be winnable, or the level must have said at once that it is lost: the
// outcome tells which happened.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"
#include "game/autoplay/child_input.h"
#include "game/autoplay/driver.h"

namespace autoplay {

/// How the level's attempt ended.
struct HandOverOutcome {
    enum class Result { none, won, failed_early, timed_out };
    Result result = Result::none;
    /// The result came, or the level had decided it, before the solver took over (during the
    /// child's or the replay's input); or it is a failure that came before the solver's first
    /// move: what the child's last input set going (a ball still falling) ended the try.
    bool before_hand_over = false;
    /// Step the popup was first seen in (0 with no result).
    std::uint64_t step = 0;
    /// Step the solver took over in (none while it has not).
    std::optional<std::uint64_t> hand_over_step;

    /// Won, or a result the level had declared before the solver took over.
    bool holds() const {
        return result == Result::won || (result != Result::none && before_hand_over);
    }
};

/// "won", "failed early", "timed out" or "no result".
const char* result_name(HandOverOutcome::Result r);
/// One line: "level 4 won after the hand-over (hand-over at step 1200, result at step 3400)".
std::string describe(int level, const HandOverOutcome& outcome);

/// The gestures of chaos: those a child makes inside a level (no back key, no leaving the game).
std::span<const GestureKind> chaos_gesture_kinds();

/// Plays one level: random child-like input for `chaos_steps` steps from the level's first
/// step (0: none; the input then comes from elsewhere until hand_over()), then the built-in
/// player's solver. Touches never reach the settings button, so the input stays inside the
/// level. Once the result popup is up, the outcome is known and nothing more is sent.
class ChaosThenSolve {
  public:
    ChaosThenSolve(int level, std::uint64_t chaos_steps, std::uint64_t seed);

    /// The input for logic step `step`, given the scene running before it; also watches for
    /// the result popup.
    std::vector<engine::InputEvent> next(engine::Scene* scene, std::uint64_t step,
                                         bool in_transition);
    /// Lets the solver take over at the next step; `fingers_down` (id, screen point) are lifted
    /// first. Chaos hands over by itself.
    void hand_over(std::uint64_t step,
                   const std::vector<std::pair<int, engine::Vec2>>& fingers_down);

    /// True once the level's result is known.
    bool done() const { return outcome_.result != HandOverOutcome::Result::none; }
    const HandOverOutcome& outcome() const { return outcome_; }
    int level() const { return level_; }

  private:
    void watch(engine::Scene& scene, std::uint64_t step);
    std::vector<engine::InputEvent> solver_input(engine::Scene* scene, std::uint64_t step,
                                                 bool in_transition);

    int level_;
    std::uint64_t chaos_steps_;
    std::optional<std::uint64_t> first_step_;  // the level's first step seen
    ChildGestures gestures_;
    std::vector<engine::InputEvent> release_;  // lifts fingers at the hand-over
    std::optional<AutoplayDriver> driver_;
    /// The level had decided its result before the solver took over.
    bool decided_before_hand_over_ = false;
    bool solver_moved_ = false;  // the solver has sent input
    HandOverOutcome outcome_;
};

}  // namespace autoplay
