#include "game/autoplay/level_8_solver.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

struct Press {
    int row;  // 1 (top) … 4
    bool right;
};
constexpr std::array<Press, 2> kWinningPresses{{{3, true}, {2, false}}};

// The buttons of one side, top row first, as they show on the screen.
std::vector<engine::Sprite*> buttons(LevelFrame& level, const std::string& picture) {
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

}  // namespace

SorterSolver::SorterSolver(int) {}

void SorterSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    if (!started_) {
        started_ = true;
        wait(kFirstWait);
        return;
    }
    if (level.popup()) {
        wait(kSettleSteps);
        return;
    }
    // A bar pushed right shows its right button lighter. The child may have pushed any bar
    // either way, so each row is read off the screen and set the way the winning run wants it,
    // in the winning run's order; the rows it does not push are set back to the left first.
    const auto lefts = buttons(level, "Phase_8_pre.png");
    const auto rights = buttons(level, "Phase_8_next.png");
    if (lefts.size() < 4 || rights.size() < 4) {
        wait(kSettleSteps);
        return;
    }
    auto pushed_right = [&](int row) {
        return rights[static_cast<std::size_t>(row - 1)]->opacity() != 255;
    };
    for (int row : {4, 1}) {
        if (pushed_right(row)) {
            tap(screen_centre(*lefts[static_cast<std::size_t>(row - 1)]));
            wait(kSettleSteps);
            return;
        }
    }
    for (const Press& press : kWinningPresses) {
        if (pushed_right(press.row) == press.right) continue;
        const auto& side = press.right ? rights : lefts;
        tap(screen_centre(*side[static_cast<std::size_t>(press.row - 1)]));
        wait(kSettleSteps);
        return;
    }
    wait(kSettleSteps);
}

MINDLOFT_REGISTER_SOLVER(level_8, SorterSolver)

}  // namespace autoplay
