#include "game/autoplay/level_4_16_solver.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/sprite.h"
#include "game/levels/block_board.h"
#include "game/levels/level_frame.h"

namespace autoplay {

BlockSolver::BlockSolver(int) {}

void BlockSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    using namespace blocks;
    const auto board = read_block_board(level);
    // A block left across two cells (a child let go of it where it could not settle) is
    // tapped first: let go again, it settles into its cells if they have come free.
    if (board) {
        for (const SeenBlock& b : board->blocks) {
            const engine::Vec2 at = b.sprite->position();
            const float off =
                (b.upright ? at.y : at.x) - board->slot_centre(b.upright, b.length, b.slot);
            if (std::abs(off) <= kOffCell || (b.sprite == tapped_ && at == tapped_at_)) continue;
            tapped_ = b.sprite;
            tapped_at_ = at;
            tap(level.convert_to_world_space(at));
            wait(kPauseSteps);
            return;
        }
    }
    const auto plan = board ? plan_block_moves(*board) : std::nullopt;
    if (!plan || plan->empty()) {
        wait(kPauseSteps);
        return;
    }
    // The block is taken at its centre and the finger moves it to the cells of its next place.
    const BlockMove move = plan->front();
    const SeenBlock& b = board->blocks.at(static_cast<std::size_t>(move.block));
    const engine::Vec2 from = b.sprite->position();
    engine::Vec2 to = from;
    (b.upright ? to.y : to.x) = board->slot_centre(b.upright, b.length, move.slot);
    const engine::Vec2 a = level.convert_to_world_space(from);
    const engine::Vec2 z = level.convert_to_world_space(to);
    drag_line(a, z, GesturePlayer::pieces_for(a, z, kFingerSpeed));
    wait(kPauseSteps);
}

}  // namespace autoplay

MINDLOFT_REGISTER_SOLVER(level_4, autoplay::BlockSolver)
MINDLOFT_REGISTER_SOLVER(level_16, autoplay::BlockSolver)
