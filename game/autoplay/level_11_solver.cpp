/*
 * Reads the tile layout from the sprites on screen, plans from it and taps only the first tile of
 * the plan. Nothing is remembered between looks, so each plan starts from what shows.
 */
#include "game/autoplay/level_11_solver.h"

#include "engine/scene/sprite.h"
#include "game/levels/level_11.h"

namespace autoplay {

SlidingTileSolver::SlidingTileSolver(int) {}

void SlidingTileSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    // Where each tile rests; a tile between two cells is still sliding.
    level_11::TileGrid grid{};
    // Cells count from 1 to 9, so index 0 stays unused.
    std::array<engine::Sprite*, 10> at_cell{};
    int seen = 0;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite || !sprite->is_visible()) continue;
        const int t = picture_number(sprite->picture(), "Phase_11_mian_");
        if (t < 1 || t > level_11::kTiles) continue;
        // The match is exact: a tile off every cell ends with c = 10.
        int c = 1;
        while (c <= 9 && !(sprite->position() == level_11::cell(c))) ++c;
        if (c > 9) {
            wait(2);
            return;
        }
        grid[static_cast<std::size_t>(c)] = t;
        at_cell[static_cast<std::size_t>(c)] = sprite;
        ++seen;
    }
    if (seen != level_11::kTiles) return;
    const auto plan = level_11::fewest_slides(grid);
    if (!plan || plan->empty()) {
        wait(10);
        return;
    }
    // The plan names cells, not tile numbers, hence the lookup by cell.
    tap(screen_centre(*at_cell[static_cast<std::size_t>(plan->front())]));
    wait(kAfterTap);
}

MINDLOFT_REGISTER_SOLVER(level_11, SlidingTileSolver)

}  // namespace autoplay
