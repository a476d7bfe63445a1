#include "game/autoplay/level_8_solver.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/director/director.h"
#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

// Less movement than this (layer units) between two looks is rest.
constexpr float kStill = 0.5f;

// The level's sprites of one picture, top (or left) first.
std::vector<engine::Sprite*> sprites(LevelFrame& level, const std::string& picture) {
    std::vector<engine::Sprite*> found;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (sprite && sprite->picture() == picture) found.push_back(sprite);
    }
    std::sort(found.begin(), found.end(), [](engine::Sprite* a, engine::Sprite* b) {
        return a->position().y > b->position().y;
    });
    return found;
}

// Where the balls and bars show, with the speeds they moved at since the look before.
std::optional<SorterMachine::Pose> read_pose(LevelFrame& level,
                                             const std::optional<SorterMachine::Pose>& before) {
    const auto green = sprites(level, "Phase_8_ball_green.png");
    auto blacks = sprites(level, "Phase_8_ball_black.png");
    if (green.size() != 1 || blacks.size() != 2) return std::nullopt;
    SorterMachine::Pose p;
    p.balls[0] = green[0]->position();
    // The two black balls in a fixed order, so that speeds compare like with like.
    std::sort(blacks.begin(), blacks.end(),
              [](engine::Sprite* a, engine::Sprite* b) { return a->tag() < b->tag(); });
    p.balls[1] = blacks[0]->position();
    p.balls[2] = blacks[1]->position();
    for (int k = 1; k <= level_8::kRows; ++k) {
        const auto bar = sprites(level, "Phse_8_line_" + std::to_string(k) + ".png");
        if (bar.size() != 1) return std::nullopt;
        p.bars[static_cast<std::size_t>(k - 1)] = bar[0]->position();
        p.bar_angles[static_cast<std::size_t>(k - 1)] =
            -bar[0]->rotation() / PhysicsLevel::kDegreesPerRadian;
    }
    if (before) {
        const float seconds = static_cast<float>(SorterSolver::kLookSteps * engine::Director::kStep);
        auto speed = [&](engine::Vec2 now, engine::Vec2 then) {
            return PhysicsLevel::to_metres({(now.x - then.x) / seconds, (now.y - then.y) / seconds});
        };
        for (std::size_t i = 0; i < 3; ++i) p.velocities[i] = speed(p.balls[i], before->balls[i]);
        for (std::size_t k = 0; k < p.bars.size(); ++k) {
            p.velocities[3 + k] = speed(p.bars[k], before->bars[k]);
        }
    }
    return p;
}

bool still(const SorterMachine::Pose& a, const SorterMachine::Pose& b) {
    auto near = [](engine::Vec2 p, engine::Vec2 q) {
        return std::abs(p.x - q.x) < kStill && std::abs(p.y - q.y) < kStill;
    };
    for (std::size_t i = 0; i < a.balls.size(); ++i) {
        if (!near(a.balls[i], b.balls[i])) return false;
    }
    for (std::size_t k = 0; k < a.bars.size(); ++k) {
        if (!near(a.bars[k], b.bars[k])) return false;
    }
    return true;
}

}  // namespace

SorterSolver::SorterSolver(int) {}

void SorterSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    if (!started_) {
        started_ = true;
        wait(kFirstWait);
        return;
    }
    if (level.popup()) {
        wait(SorterMachine::kPushSteps);
        return;
    }
    // A bar pushed right shows its right button lighter.
    const auto lefts = sprites(level, "Phase_8_pre.png");
    const auto rights = sprites(level, "Phase_8_next.png");
    if (lefts.size() != level_8::kRows || rights.size() != level_8::kRows) {
        wait(kLookSteps);
        return;
    }
    auto push = [&](int row) {
        const auto r = static_cast<std::size_t>(row - 1);
        tap(screen_centre(rights[r]->opacity() != 255 ? *lefts[r] : *rights[r]));
        // The look-ahead pushes every kPushSteps steps; the tap takes two of them.
        wait(SorterMachine::kPushSteps - 2);
    };
    if (!pushes_.empty()) {
        // The rest of the run, on the look-ahead's own beat: mid-run the machine is still moving
        // the way the look-ahead saw it.
        push(pushes_.front());
        pushes_.erase(pushes_.begin());
        return;
    }
    std::optional<SorterMachine::Pose> now = read_pose(level, last_);
    if (!now) {
        wait(kLookSteps);
        return;
    }
    // Whatever the child set going (or the last run) plays out first.
    const bool resting = last_ && still(*last_, *now);
    last_ = now;
    if (!resting && ++looks_ < kMostLooks) {
        wait(kLookSteps);
        return;
    }
    looks_ = 0;
    last_.reset();
    std::array<bool, level_8::kRows> right{};
    for (std::size_t k = 0; k < right.size(); ++k) right[k] = rights[k]->opacity() != 255;
    std::optional<std::vector<int>> rows = SorterMachine::fewest_pushes(*now, right);
    if (!rows || rows->empty()) {
        // Under way to the win, or nothing a run of pushes can mend: look again later.
        wait(SorterMachine::kPushSteps);
        return;
    }
    pushes_.assign(rows->begin() + 1, rows->end());
    push(rows->front());
}

MINDLOFT_REGISTER_SOLVER(level_8, SorterSolver)

}  // namespace autoplay
