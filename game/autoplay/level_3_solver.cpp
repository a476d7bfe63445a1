#include "game/autoplay/level_3_solver.h"

#include <algorithm>
#include <cmath>

#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

// The ball's tag, as the level gives it.
constexpr int kBallTag = 1000;

// One free stretch of the maze: the box the ball's centre can be in (level layer units, y up:
// the corridor between its walls less the ball's radius), the line along it that keeps clear
// of its dark hole (x = value for an upright stretch, y = value for a level one; none for the
// last), and where the next stretch begins.
struct Stretch {
    engine::Rect centres;
    enum class Line { none, x, y } line;
    float line_at;
    engine::Vec2 exit;
};

// In the order the way runs. Each exit lies inside the next stretch's box too.
const Stretch kStretches[] = {
    {{152, 100, 64, 456}, Stretch::Line::x, 184, {184, 135}},  // left column
    {{152, 100, 720, 52}, Stretch::Line::y, 135, {843, 135}},  // bottom, above a dark hole
    {{814, 100, 58, 174}, Stretch::Line::x, 843, {843, 265}},  // right gap
    {{280, 216, 592, 58}, Stretch::Line::y, 265, {300, 265}},  // middle, under its wall
    {{280, 216, 68, 340}, Stretch::Line::x, 300, {300, 380}},  // left gap
    {{280, 336, 296, 220}, Stretch::Line::y, 380, {700, 380}},  // top left, left of the short wall
    {{280, 336, 592, 70}, Stretch::Line::y, 380, {700, 380}},   // top, under the short wall
    {{640, 336, 232, 220}, Stretch::Line::none, 0, {867, 541}},  // top right: the green hole
};

}  // namespace

TiltMazeSolver::TiltMazeSolver(int) {}

void TiltMazeSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    engine::Node* ball = level.child_by_tag(kBallTag);
    if (!ball || level.popup()) return;
    const engine::Vec2 at = ball->position();
    // The furthest stretch that holds the ball; a ball in none (pressed into a corner past a
    // box's edge) heads for the nearest stretch's exit.
    const Stretch* here = nullptr;
    for (const Stretch& s : kStretches) {
        if (s.centres.contains(at)) here = &s;
    }
    if (!here) {
        double best = 0;
        for (const Stretch& s : kStretches) {
            const double d = std::hypot(s.exit.x - at.x, s.exit.y - at.y);
            if (!here || d < best) {
                here = &s;
                best = d;
            }
        }
    }
    engine::Vec2 target = here->exit;
    if (here->line == Stretch::Line::x && std::fabs(at.x - here->line_at) > kNear) {
        target = {here->line_at, at.y};
    } else if (here->line == Stretch::Line::y && std::fabs(at.y - here->line_at) > kNear) {
        target = {at.x, here->line_at};
    }
    const engine::Vec2 d = target - at;
    const double distance = std::hypot(d.x, d.y);
    if (distance == 0) {
        tilt(0, 0, -1);
        return;
    }
    const double strength = kMaxTilt * std::min(1.0, distance / kSlowDown);
    tilt(d.x / distance * strength, d.y / distance * strength, -1);
}

MINDLOFT_REGISTER_SOLVER(level_3, TiltMazeSolver)

}  // namespace autoplay
