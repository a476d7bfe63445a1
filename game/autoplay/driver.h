#pragma once
// The built-in player. It moves through the menus the way a child would (waits for the title
// screen to take taps, taps Play, pages the level select to the wanted thumbnail and taps it),
// hands each level to that level's solver and works the result popup: Next when Next opens the
// level it wants, else Home and the way round through the level select. After the last level
// it takes that popup's one button back to the level select and is done.
// Everything it does is input at screen points; it only reads the scenes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"
#include "game/autoplay/gestures.h"
#include "game/autoplay/solver.h"

namespace autoplay {

class AutoplayDriver {
  public:
    /// A scene is left alone this long after it started before the driver taps in it, so that
    /// it has settled (and shows itself in screenshots) first. Levels start at once.
    static constexpr std::uint64_t kMenuSettleSteps = 195;
    /// A tap that changed nothing is tried again after this many steps.
    static constexpr std::uint64_t kRetrySteps = 60;

    /// `single_level`: the session starts in that level; the driver plays it once and is done
    /// after its result. None: the whole game from the splash, level 1 onwards, every built
    /// level in order, until a level is failed, cannot be opened or played, or the last level's
    /// popup has led back to the level select. A level that is not built yet is passed over; the one
    /// after it is then still locked, which ends the run.
    explicit AutoplayDriver(std::optional<int> single_level = std::nullopt);

    /// The input for logic step `step`, given the scene running before it. `in_transition`:
    /// a scene change is fading (input would be dropped).
    std::vector<engine::InputEvent> next(engine::Scene* scene, std::uint64_t step,
                                         bool in_transition);

    /// True once the driver has nothing more to do.
    bool done() const { return done_; }
    /// Why it is done ("level 1 solved", "every level solved", "level 9 is locked (level 8 is
    /// not built yet)", …); empty before.
    const std::string& outcome() const { return outcome_; }
    /// The level the driver is heading for or playing (whole-game mode).
    int target_level() const { return target_; }

  private:
    std::vector<engine::InputEvent> in_level(engine::Scene& scene, std::uint64_t step);
    std::vector<engine::InputEvent> in_main_screen(engine::Node& layer, std::uint64_t step);
    std::vector<engine::InputEvent> in_level_select(engine::Node& layer, std::uint64_t step);
    /// A press at `at` now and its release at the next step.
    std::vector<engine::InputEvent> tap(engine::Vec2 at, std::uint64_t step);
    bool may_tap(std::uint64_t step) const;
    /// A reason the driver cannot play level n, or none.
    std::optional<std::string> cannot_play(int n) const;
    void finish(std::string outcome);

    std::optional<int> single_level_;
    int target_ = 1;
    bool done_ = false;
    std::string outcome_;

    engine::Ptr<engine::Scene> scene_;  // the scene seen last (held so its address stays its own)
    std::uint64_t scene_start_ = 0;
    std::optional<std::uint64_t> last_tap_;
    GesturePlayer gestures_;
    std::unique_ptr<LevelSolver> solver_;
    bool result_seen_ = false;
    /// The last level is solved: the driver is on its way back to the level select.
    bool last_level_solved_ = false;
    /// Levels passed over because they are not built, for the outcome.
    std::vector<int> passed_over_;
};

}  // namespace autoplay
