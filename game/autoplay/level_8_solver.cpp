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
    if (next_press_ >= kWinningPresses.size() || level.popup()) {
        wait(kSettleSteps);
        return;
    }
    const Press press = kWinningPresses[next_press_];
    const auto row = buttons(level, press.right ? "Phase_8_next.png" : "Phase_8_pre.png");
    if (row.size() < static_cast<std::size_t>(press.row)) {
        wait(kSettleSteps);
        return;
    }
    tap(screen_centre(*row[static_cast<std::size_t>(press.row - 1)]));
    ++next_press_;
    wait(kSettleSteps);
}

MINDLOFT_REGISTER_SOLVER(level_8, SorterSolver)

}  // namespace autoplay
