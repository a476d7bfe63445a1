/*
 * Computes the path once at construction; each decision then reads the dots' current screen
 * positions and turns that path into a single drag.
 */
#include "game/autoplay/level_15_20_solver.h"

#include <map>

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

constexpr const char* kDotPicture = "Level_15_dot.png";
// Steps to look at the result of a stroke before drawing again.
constexpr int kAfterStroke = 30;

}  // namespace

OneStrokeSolver::OneStrokeSolver(int level)
    : figure_(one_stroke_figure(level)), path_(euler_path(figure_)) {}

void OneStrokeSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    // An empty path has no front() to start the stroke from.
    if (!level.touch_enabled() || path_.empty()) return;
    std::map<int, engine::Vec2> dots;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (sprite && sprite->picture() == kDotPicture)
            dots[sprite->tag()] = screen_centre(*sprite);
    }
    // Tags are the map's keys, so dots sharing one count once; a missing tag would make the
    // lookups below insert a default position.
    if (static_cast<int>(dots.size()) != figure_.dots) return;

    std::vector<engine::Vec2> stroke{dots[path_.front()]};
    // A path 1, 3, 2 gives two legs, 1 to 3 and 3 to 2, in one stroke.
    for (std::size_t i = 1; i < path_.size(); ++i) {
        const engine::Vec2 from = dots[path_[i - 1]];
        const engine::Vec2 to = dots[path_[i]];
        GesturePlayer::append_line(stroke, from, to, GesturePlayer::pieces_for(from, to, kStride));
    }
    drag(stroke);
    wait(kAfterStroke);
}

MINDLOFT_REGISTER_SOLVER(level_15, OneStrokeSolver)
MINDLOFT_REGISTER_SOLVER(level_20, OneStrokeSolver)

}  // namespace autoplay
