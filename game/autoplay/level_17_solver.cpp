#include "game/autoplay/level_17_solver.h"

#include <algorithm>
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
// A gear this close to a dot (screen units) sits on it.
constexpr float kOnPeg = 2;

float distance(engine::Vec2 a, engine::Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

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
    std::vector<const engine::Sprite*> marks, dots, gears;
    const auto look = [&](const engine::Node& parent, auto& self) -> void {
        for (const auto& child : parent.children()) {
            const auto* sprite = dynamic_cast<const engine::Sprite*>(child.get());
            if (!sprite) {
                self(*child, self);  // the gears sit in a node of their own
                continue;
            }
            if (int k = picture_number(sprite->picture(), kButtonPrefix); k >= 1 && k <= 3) {
                buttons.at(std::size_t(k)) = sprite;
            } else if (picture_number(sprite->picture(), kGearPrefix) != 0) {
                // The two fixed gears carry no number; they are never moved.
                if (sprite->tag() > 0) gears.push_back(sprite);
            } else if (sprite->picture() == kDot) {
                dots.push_back(sprite);
                // An answer mark of the train: its tag tells the size it wants.
                if (sprite->tag() >= 10) marks.push_back(sprite);
            }
        }
    };
    look(level, look);

    const auto right_on_train = [&](const engine::Sprite& gear) {
        const int kind = picture_number(gear.picture(), kGearPrefix);
        return std::any_of(marks.begin(), marks.end(), [&](const engine::Sprite* mark) {
            return mark->tag() / 10 == kind &&
                   distance(screen_centre(gear), screen_centre(*mark)) <= kOnPeg;
        });
    };
    // First every gear a child left on a spare peg or on a train peg of another size goes
    // back (a tap), so that nothing is in the train's way.
    for (const engine::Sprite* gear : gears) {
        const engine::Vec2 at = screen_centre(*gear);
        const bool seated = std::any_of(dots.begin(), dots.end(), [&](const engine::Sprite* dot) {
            return distance(at, screen_centre(*dot)) <= kOnPeg;
        });
        if (!seated || right_on_train(*gear)) continue;
        tap(at);
        wait(kPauseSteps);
        return;
    }
    // Then the right gear onto each train peg that has none.
    for (const engine::Sprite* mark : marks) {
        const int kind = mark->tag() / 10;
        if (kind < 1 || kind > 3 || !buttons.at(std::size_t(kind))) continue;
        const engine::Vec2 to = screen_centre(*mark);
        const bool taken = std::any_of(gears.begin(), gears.end(), [&](const engine::Sprite* g) {
            return distance(screen_centre(*g), to) <= kOnPeg;
        });
        if (taken) continue;
        const engine::Vec2 from = screen_centre(*buttons.at(std::size_t(kind)));
        drag_line(from, to, kDragPoints);
        wait(kPauseSteps);
        return;
    }
}

MINDLOFT_REGISTER_SOLVER(level_17, GearSolver)

}  // namespace autoplay
