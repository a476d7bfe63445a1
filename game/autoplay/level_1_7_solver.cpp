#include "game/autoplay/level_1_7_solver.h"

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

SearchSolver::SearchSolver(int level)
    : shadow_prefix_("Phase_" + std::to_string(level) + "_shadow_"),
      object_prefix_("Phase_" + std::to_string(level) + "_main_") {}

void SearchSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t step) {
    // What the frame on the left asks for: the silhouette still shown in full.
    engine::Sprite* silhouette = nullptr;
    int wanted = 0;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite) continue;
        if (int k = picture_number(sprite->picture(), shadow_prefix_)) {
            silhouette = sprite;
            wanted = k;
            break;
        }
    }
    if (!silhouette || silhouette->opacity() < 255) return;

    // The object of that number among those still to be found (a found one is retagged).
    engine::Sprite* target = nullptr;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (sprite && sprite->tag() == wanted &&
            picture_number(sprite->picture(), object_prefix_) == wanted) {
            target = sprite;
            break;
        }
    }
    if (!target) return;  // found already: the silhouette moves on shortly

    // Tapped for this silhouette and not answered yet: touch may still be off, or the scene is
    // still fading in. Give it a while before tapping again.
    if (tapped_ == wanted && tapped_silhouette_ == silhouette->picture() &&
        step < tapped_step_ + kRetrySteps) {
        return;
    }
    tapped_ = wanted;
    tapped_silhouette_ = silhouette->picture();
    tapped_step_ = step;
    tap(screen_centre(*target));
}

MINDLOFT_REGISTER_SOLVER(level_1, SearchSolver)
MINDLOFT_REGISTER_SOLVER(level_7, SearchSolver)

}  // namespace autoplay
