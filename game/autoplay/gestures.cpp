/*
 * Keeps a queue with one entry per logic step, which next() takes from the front. An empty entry
 * is a step of waiting, so a player that waits is not idle. The finger's state is recorded as
 * events leave the queue, not as they are added, and clear() relies on that.
 */
#include "game/autoplay/gestures.h"

#include <algorithm>
#include <cmath>

#include "game/levels/level_frame.h"

namespace autoplay {

// A hold of 3 queues press, two empty steps and release; a hold below 1 acts as 1.
void GesturePlayer::tap(engine::Vec2 at, int hold_steps) {
    push({touch_event(engine::TouchPhase::began, 0, at)});
    for (int i = 1; i < hold_steps; ++i) push({});
    push({touch_event(engine::TouchPhase::ended, 0, at)});
}

// Path A, B with 2 steps per point gives down at A, two moves at B, up at B.
void GesturePlayer::drag(const std::vector<engine::Vec2>& path, int steps_per_point) {
    if (path.empty()) return;
    push({touch_event(engine::TouchPhase::began, 0, path.front())});
    for (std::size_t i = 1; i < path.size(); ++i) {
        for (int k = 0; k < steps_per_point; ++k) {
            push({touch_event(engine::TouchPhase::moved, 0, path[i])});
        }
    }
    push({touch_event(engine::TouchPhase::ended, 0, path.back())});
}

void GesturePlayer::append_line(std::vector<engine::Vec2>& path, engine::Vec2 from,
                                engine::Vec2 to, int pieces) {
    // Keeps the division below from being by zero and makes sure `to` is appended.
    pieces = std::max(1, pieces);
    for (int i = 1; i <= pieces; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(pieces);
        path.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
}

// A length of 50 with stride 12 gives 4.17, rounded up to 5 pieces of 10. A zero length gives one
// piece; the stride must be above zero.
int GesturePlayer::pieces_for(engine::Vec2 from, engine::Vec2 to, float stride) {
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    return std::max(1, static_cast<int>(std::ceil(length / stride)));
}

void GesturePlayer::drag_line(engine::Vec2 from, engine::Vec2 to, int pieces) {
    std::vector<engine::Vec2> path{from};
    append_line(path, from, to, pieces);
    drag(path);
}

void GesturePlayer::tilt(double x, double y, double z) {
    push({tilt_event(x, y, z)});
}

void GesturePlayer::wait(int steps) {
    for (int i = 0; i < steps; ++i) push({});
}

std::vector<engine::InputEvent> GesturePlayer::next() {
    if (steps_.empty()) return {};
    std::vector<engine::InputEvent> events = std::move(steps_.front().events);
    steps_.pop_front();
    for (const auto& e : events) {
        if (e.type != engine::InputEvent::Type::touch) continue;
        finger_down_ = e.phase == engine::TouchPhase::began || e.phase == engine::TouchPhase::moved;
        finger_at_ = e.location;
    }
    return events;
}

// If the press is still queued it is simply dropped; if it has gone out, a release follows at the
// last point played.
void GesturePlayer::clear() {
    steps_.clear();
    if (finger_down_) push({touch_event(engine::TouchPhase::ended, 0, finger_at_)});
}

// Gestures already queued play to their end even once done() holds. New ones start in the same
// step they are decided.
std::vector<engine::InputEvent> GestureSolver::next(engine::Scene& scene, std::uint64_t step) {
    if (player_.idle() && !done(scene)) {
        if (LevelFrame* level = level_layer(scene)) decide(scene, *level, step);
    }
    return player_.next();
}

}  // namespace autoplay
