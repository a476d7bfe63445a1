#include "game/autoplay/level_14_solver.h"

#include <vector>

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

constexpr const char* kDiscPrefix = "Level_14_round_";
// How far a disc turns counter-clockwise; the engine's angles are clockwise, so they run from 0
// down to -360 over a turn. The window is the last 20° of it.
constexpr float kWindowStart = -340.0f;
constexpr float kFullTurn = -360.0f;

}  // namespace

SpinningDiscSolver::SpinningDiscSolver(int) {}

void SpinningDiscSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    // The discs as they show: a disc standing upright (angle 0) has stopped, or has not started.
    std::vector<engine::Sprite*> turning, in_window;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite || picture_number(sprite->picture(), kDiscPrefix) == 0) continue;
        const float angle = sprite->rotation();
        if (angle == 0.0f) continue;
        turning.push_back(sprite);
        if (angle <= kWindowStart && angle >= kFullTurn) in_window.push_back(sprite);
    }
    if (in_window.empty()) {
        // Past the window (or not there yet): a fresh turn may take the next tap.
        if (!turning.empty() && turning.front()->rotation() > kWindowStart) {
            tapped_this_turn_ = false;
        }
        wait(1);
        return;
    }
    if (tapped_this_turn_) {
        wait(1);
        return;
    }
    tapped_this_turn_ = true;
    tap(screen_centre(*in_window.front()));
}

MINDLOFT_REGISTER_SOLVER(level_14, SpinningDiscSolver)

}  // namespace autoplay
