#include "game/autoplay/level_17_solver.h"

#include <array>
#include <cmath>
#include <vector>

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

constexpr const char* kDot = "Phase_17_dot.png";
constexpr const char* kButtonPrefix = "Phase_17_panel_";
constexpr const char* kGearPrefix = "Phase_17_move_";
// The dot that decides where a gear lands rides this far above the finger.
constexpr float kProbeLift = 75;
// A gear this close to a peg sits on it.
constexpr float kOnPeg = 2;

}  // namespace

GearSolver::GearSolver(int) {}

void GearSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    if (!started_) {
        // Let the scene's fade-in pass: a finger put down during it is not seen.
        started_ = true;
        wait(40);
        return;
    }
    std::array<const engine::Sprite*, 4> buttons{};
    std::vector<const engine::Sprite*> marks, gears;
    for (const auto& child : level.children()) {
        const auto* sprite = dynamic_cast<const engine::Sprite*>(child.get());
        if (!sprite) continue;
        if (int k = picture_number(sprite->picture(), kButtonPrefix); k >= 1 && k <= 3) {
            buttons.at(std::size_t(k)) = sprite;
        } else if (picture_number(sprite->picture(), kGearPrefix) != 0) {
            gears.push_back(sprite);
        } else if (sprite->picture() == kDot && sprite->tag() >= 10) {
            // An answer mark of the train: its tag tells the size it wants.
            marks.push_back(sprite);
        }
    }
    for (const engine::Sprite* mark : marks) {
        const int kind = mark->tag() / 10;
        if (kind < 1 || kind > 3 || !buttons.at(std::size_t(kind))) continue;
        bool taken = false;
        for (const engine::Sprite* gear : gears) {
            const float dx = gear->position().x - mark->position().x;
            const float dy = gear->position().y - mark->position().y;
            taken = taken || std::sqrt(dx * dx + dy * dy) <= kOnPeg;
        }
        if (taken) continue;

        const engine::Vec2 from = screen_centre(*buttons.at(std::size_t(kind)));
        const engine::Vec2 to =
            level.convert_to_world_space({mark->position().x, mark->position().y - kProbeLift});
        drag_line(from, to, kDragPoints);
        wait(kPauseSteps);
        return;
    }
}

MINDLOFT_REGISTER_SOLVER(level_17, GearSolver)

}  // namespace autoplay
