#include "game/autoplay/level_1_7_solver.h"

#include <cstdlib>

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

// The number in a picture name "<prefix><n>.png", or 0 when the name is not of that form.
int number_in(const std::string& picture, const std::string& prefix) {
    if (picture.size() <= prefix.size() + 4 || picture.compare(0, prefix.size(), prefix) != 0)
        return 0;
    if (picture.compare(picture.size() - 4, 4, ".png") != 0) return 0;
    const std::string digits = picture.substr(prefix.size(), picture.size() - prefix.size() - 4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atoi(digits.c_str());
}

}  // namespace

SearchSolver::SearchSolver(int level)
    : shadow_prefix_("Phase_" + std::to_string(level) + "_shadow_"),
      object_prefix_("Phase_" + std::to_string(level) + "_main_") {}

std::vector<engine::InputEvent> SearchSolver::next(engine::Scene& scene, std::uint64_t step) {
    // A tap is a press and, one step later, a release at the same point.
    if (finger_down_) {
        finger_down_ = false;
        return {touch_event(engine::TouchPhase::ended, 0, finger_at_)};
    }
    if (done(scene)) return {};
    LevelFrame* level = level_layer(scene);
    if (!level) return {};

    // What the frame on the left asks for: the silhouette still shown in full.
    engine::Sprite* silhouette = nullptr;
    int wanted = 0;
    for (const auto& child : level->children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite) continue;
        if (int k = number_in(sprite->picture(), shadow_prefix_)) {
            silhouette = sprite;
            wanted = k;
            break;
        }
    }
    if (!silhouette || silhouette->opacity() < 255) return {};

    // The object of that number among those still to be found (a found one is retagged).
    engine::Sprite* target = nullptr;
    for (const auto& child : level->children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (sprite && sprite->tag() == wanted &&
            number_in(sprite->picture(), object_prefix_) == wanted) {
            target = sprite;
            break;
        }
    }
    if (!target) return {};  // found already: the silhouette moves on shortly

    // Tapped for this silhouette and not answered yet: touch may still be off, or the scene is
    // still fading in. Give it a while before tapping again.
    if (tapped_ == wanted && tapped_silhouette_ == silhouette->picture() &&
        step < tapped_step_ + kRetrySteps) {
        return {};
    }
    tapped_ = wanted;
    tapped_silhouette_ = silhouette->picture();
    tapped_step_ = step;
    finger_at_ = screen_centre(*target);
    finger_down_ = true;
    return {touch_event(engine::TouchPhase::began, 0, finger_at_)};
}

}  // namespace autoplay
