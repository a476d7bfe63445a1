/*
 * Each call of decide rebuilds the set of loose parts from the layer's children and issues at most
 * one gesture for the highest-numbered one, a tap to turn it or a drag to its place. No progress
 * is kept between calls, so a part that did not move or turn simply comes up again.
 */
#include "game/autoplay/level_9_18_solver.h"

#include <algorithm>
#include <map>

#include "engine/scene/sprite.h"
#include "game/effects/design_scale.h"
#include "game/levels/level_9_18.h"

namespace autoplay {

AssemblySolver::AssemblySolver(int level)
    : level_(level), part_prefix_("Phase_" + std::to_string(level) + "_part_") {}

void AssemblySolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    const AssemblyLevelData& picture = assembly_level_data(level_);
    // The loose parts on the screen, by number.
    std::map<int, engine::Sprite*> loose;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite || sprite->opacity() != 255) continue;
        const int n = picture_number(sprite->picture(), part_prefix_);
        // Other pictures give 0 and fail this range test, which also keeps the lookup of n - 1
        // below inside the parts table.
        if (n >= 1 && n <= static_cast<int>(picture.parts.size())) loose[n] = sprite;
    }
    if (loose.empty()) return;
    const auto [n, part] = *loose.rbegin();
    if (part->number_of_running_actions() > 0) {
        wait(kAfterTap);  // still sliding back onto the board or shaking
        return;
    }
    const AssemblyPart& row = picture.parts.at(static_cast<std::size_t>(n - 1));
    const engine::Vec2 place = design_point(row.place.x, row.place.y);
    // The angle is read only once no action runs, since a part caught mid-turn would match no
    // accepted whole number of degrees.
    const bool fits = std::find(row.accepted.begin(), row.accepted.end(),
                                static_cast<int>(part->rotation())) != row.accepted.end();
    const engine::Vec2 screen_at = screen_centre(*part);
    if (fits) {
        drag_line(screen_at, level.convert_to_world_space(place), kDragPoints);
        wait(kAfterDrop);
        return;
    }
    tap(screen_at);
    wait(kAfterTap);
}

MINDLOFT_REGISTER_SOLVER(level_9, AssemblySolver)
MINDLOFT_REGISTER_SOLVER(level_18, AssemblySolver)

}  // namespace autoplay
