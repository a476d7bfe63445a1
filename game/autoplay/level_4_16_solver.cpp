#include "game/autoplay/level_4_16_solver.h"

#include <algorithm>
#include <cmath>

#include "game/autoplay/block_board.h"
#include "game/levels/level_frame.h"

namespace autoplay {

std::vector<engine::InputEvent> BlockSolver::next(engine::Scene& scene, std::uint64_t) {
    if (!queued_.empty()) {
        engine::InputEvent e = queued_.front();
        queued_.pop_front();
        return {e};
    }
    if (pause_ > 0) {
        --pause_;
        return {};
    }
    if (done(scene)) return {};
    LevelFrame* level = level_layer(scene);
    const auto board = read_block_board(scene);
    if (!level || !board) return {};
    const auto plan = plan_block_moves(*board);
    if (!plan || plan->empty()) return {};
    const BlockMove move = plan->front();
    const SeenBlock& b = board->blocks.at(static_cast<std::size_t>(move.block));
    const engine::Vec2 from = b.sprite->position();
    engine::Vec2 to = from;
    (b.upright ? to.y : to.x) = board->slot_centre(b.upright, b.length, move.slot);
    const engine::Vec2 a = level->convert_to_world_space(from);
    const engine::Vec2 z = level->convert_to_world_space(to);
    const float length = std::hypot(z.x - a.x, z.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / kFingerSpeed)));
    queued_.push_back(touch_event(engine::TouchPhase::began, 0, a));
    for (int k = 1; k <= steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        queued_.push_back(touch_event(engine::TouchPhase::moved, 0, a + (z - a) * t));
    }
    queued_.push_back(touch_event(engine::TouchPhase::ended, 0, z));
    pause_ = kPauseSteps;
    engine::InputEvent e = queued_.front();
    queued_.pop_front();
    return {e};
}

}  // namespace autoplay
