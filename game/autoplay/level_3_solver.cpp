#include "game/autoplay/level_3_solver.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

// The ball's tag, as the level gives it.
constexpr int kBallTag = 1000;

// The way through the maze (ball centres in the level layer's units, y up): down the left
// column, right along the bottom corridor above the dark hole, up at its right end, left along
// the middle corridor under its wall, up through the gap at its left end, right under the short
// wall at mid-height above the next dark hole, and up to the green hole.
constexpr std::array<engine::Vec2, 8> kPath{{{184, 540},
                                             {184, 135},
                                             {840, 135},
                                             {843, 262},
                                             {300, 265},
                                             {300, 380},
                                             {700, 380},
                                             {867, 541}}};

}  // namespace

TiltMazeSolver::TiltMazeSolver(int) {}

void TiltMazeSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    engine::Node* ball = level.child_by_tag(kBallTag);
    if (!ball || level.popup()) return;
    const engine::Vec2 at = ball->position();
    while (next_point_ + 1 < kPath.size()) {
        const engine::Vec2 d = kPath[next_point_] - at;
        if (std::hypot(d.x, d.y) > kNear) break;
        ++next_point_;
    }
    const engine::Vec2 d = kPath[next_point_] - at;
    const double distance = std::hypot(d.x, d.y);
    if (distance == 0) {
        tilt(0, 0, -1);
        return;
    }
    const double strength = kMaxTilt * std::min(1.0, distance / kSlowDown);
    tilt(d.x / distance * strength, d.y / distance * strength, -1);
}

MINDLOFT_REGISTER_SOLVER(level_3, TiltMazeSolver)

}  // namespace autoplay
