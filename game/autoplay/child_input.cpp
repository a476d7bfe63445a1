/*
 * Makes up a child's input: picks a gesture at random by weight and spreads its touches, key
 * presses or tilts over the coming logic steps. The queue holds one slot per step; queue() fills
 * slots counted from the front, and next() hands out and removes one slot per call. A new gesture
 * therefore belongs on an empty queue, or its events mix with those still waiting. Random points
 * pass through the kept-out test before use, and the draws share one generator, so adding or
 * reordering a draw changes the input that follows.
 */
#include "game/autoplay/child_input.h"

#include <algorithm>

#include "game/autoplay/solver.h"

namespace autoplay {

namespace {

constexpr float kWidth = 1024, kHeight = 768;
// Tries at drawing a point outside the kept-out area before one is taken anywhere.
constexpr int kRedraws = 8;

// A hidden or fully transparent node drops its whole subtree. A node without size adds no point
// itself, but its children are still searched.
void collect(const engine::Node& node, std::vector<engine::Vec2>& out) {
    if (!node.is_visible() || node.displayed_opacity() == 0) return;
    const engine::Size size = node.content_size();
    if (size.width > 0 && size.height > 0) {
        const engine::Vec2 c = screen_centre(node);
        if (c.x >= 0 && c.x <= kWidth && c.y >= 0 && c.y <= kHeight) out.push_back(c);
    }
    for (const auto& child : node.children()) collect(*child, out);
}

}  // namespace

std::vector<engine::Vec2> visible_points(const engine::Node& root) {
    std::vector<engine::Vec2> points;
    collect(root, points);
    return points;
}

// Slots up to the offset are created empty: offset 3 on an empty queue makes four. Events put in
// the same slot keep the order of the calls.
void ChildGestures::at(std::size_t offset, engine::InputEvent e) {
    while (queued_.size() <= offset) queued_.emplace_back();
    queued_[offset].push_back(e);
}

// An empty slot and an empty queue both give no events, so the result alone does not tell a pause
// from the end of a gesture.
std::vector<engine::InputEvent> ChildGestures::next() {
    std::vector<engine::InputEvent> events;
    if (!queued_.empty()) {
        events = std::move(queued_.front());
        queued_.pop_front();
    }
    return events;
}

// Both ends are included: steps(0, 2) == 0 holds one time in three.
int ChildGestures::steps(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng_);
}

// The spread is a standard deviation per axis, not a limit, so a point can land well beyond it.
// Redraws start from the original aim, not from the refused point.
engine::Vec2 ChildGestures::near(engine::Vec2 at, float spread) {
    std::normal_distribution<float> d(0.0f, spread);
    const engine::Vec2 p{std::clamp(at.x + d(rng_), 0.0f, kWidth - 1),
                         std::clamp(at.y + d(rng_), 0.0f, kHeight - 1)};
    return allowed(p, [this, at, spread] {
        std::normal_distribution<float> again(0.0f, spread);
        return engine::Vec2{std::clamp(at.x + again(rng_), 0.0f, kWidth - 1),
                            std::clamp(at.y + again(rng_), 0.0f, kHeight - 1)};
    });
}

engine::Vec2 ChildGestures::anywhere() {
    std::uniform_real_distribution<float> x(0, kWidth - 1), y(0, kHeight - 1);
    const engine::Vec2 p{x(rng_), y(rng_)};
    return allowed(p, [this] {
        std::uniform_real_distribution<float> x2(0, kWidth - 1), y2(0, kHeight - 1);
        return engine::Vec2{x2(rng_), y2(rng_)};
    });
}

// The area kept out must leave part of the screen free, since the last loop runs until it finds a
// free point.
engine::Vec2 ChildGestures::allowed(engine::Vec2 p, const std::function<engine::Vec2()>& again) {
    if (!kept_out) return p;
    for (int i = 0; i < kRedraws && kept_out(p); ++i) p = again();
    // Anywhere on the screen, when the area around the aim is all kept out.
    std::uniform_real_distribution<float> x(0, kWidth - 1), y(0, kHeight - 1);
    while (kept_out(p)) p = {x(rng_), y(rng_)};
    return p;
}

// Takes n + 2 slots, with n at least 1: for start 0 and n = 3 the finger goes down in slot 0,
// moves in 1 to 3 and lifts in 4. It lifts where the last move left it, which is near the target
// rather than on it.
void ChildGestures::drag(int finger, std::size_t start, engine::Vec2 from, engine::Vec2 to, int n) {
    using engine::TouchPhase;
    at(start, touch_event(TouchPhase::began, finger, from));
    engine::Vec2 p = from;
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        p = near({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, 4);
        at(start + static_cast<std::size_t>(i), touch_event(TouchPhase::moved, finger, p));
    }
    at(start + static_cast<std::size_t>(n + 1), touch_event(TouchPhase::ended, finger, p));
}

std::string ChildGestures::queue(engine::Scene& scene, std::span<const GestureKind> kinds) {
    int total = 0;
    for (const GestureKind& k : kinds) total += k.weight;
    // Walks down the weights: with 26 and 8 first, a pick of 30 passes the first kind, becomes 4
    // and lands on the second. The weights must add up to at least 1.
    int pick = std::uniform_int_distribution<int>(0, total - 1)(rng_);
    const GestureKind* kind = &kinds.front();
    for (const GestureKind& k : kinds) {
        if (pick < k.weight) {
            kind = &k;
            break;
        }
        pick -= k.weight;
    }
    const std::string name = kind->name;
    // Draws again when nobody handles focus changes, so the kinds must then include one other than
    // focus.
    if (name == "focus" && !focus_change) return queue(scene, kinds);

    // Taken once, when the gesture is queued: later slots aim at where the nodes were then, even
    // if they have moved since.
    const std::vector<engine::Vec2> points = visible_points(scene);
    auto some_node = [&] {
        if (points.empty()) return anywhere();
        return points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng_)];
    };
    using engine::TouchPhase;

    if (name == "tap" || name == "tap anywhere" || name == "long press") {
        const engine::Vec2 p = name == "tap anywhere" ? anywhere() : near(some_node(), 25);
        // At least one step, so the lift never shares a slot with the press.
        const int hold = name == "long press" ? steps(30, 120) : steps(1, 6);
        at(0, touch_event(TouchPhase::began, 0, p));
        at(static_cast<std::size_t>(hold), touch_event(TouchPhase::ended, 0, p));
    } else if (name == "drag") {
        const engine::Vec2 from = near(some_node(), 20);
        const engine::Vec2 to = steps(0, 2) == 0 ? anywhere() : near(some_node(), 20);
        drag(0, 0, from, to, steps(3, 24));
    } else if (name == "drag to a corner") {
        // Into a corner or against an edge, past where anything can go.
        const engine::Vec2 from = near(some_node(), 20);
        const float x = steps(0, 1) == 0 ? 0.0f : kWidth - 1;
        const float y = steps(0, 1) == 0 ? 0.0f : kHeight - 1;
        // Points past the edge are clamped, so on each axis about half the draws end exactly on
        // the edge.
        drag(0, 0, from, near({x, y}, 40), steps(6, 30));
    } else if (name == "rapid taps") {
        const engine::Vec2 centre = some_node();
        const int taps = steps(3, 8);
        std::size_t t = 0;
        for (int i = 0; i < taps; ++i) {
            const engine::Vec2 p = near(centre, 6);
            at(t, touch_event(TouchPhase::began, 0, p));
            at(t + 1, touch_event(TouchPhase::ended, 0, p));
            // The lift is at t + 1 and the next press at t + 2 or later, so the finger is up
            // before it goes down again.
            t += static_cast<std::size_t>(steps(2, 4));
        }
    } else if (name == "fingers") {
        const int fingers = steps(2, 4);
        const int moves = steps(0, 8);
        for (int f = 0; f < fingers; ++f) {
            engine::Vec2 p = near(some_node(), 30);
            const auto down = static_cast<std::size_t>(steps(0, 2));
            at(down, touch_event(TouchPhase::began, f, p));
            for (int m = 1; m <= moves; ++m) {
                p = near(p, 10);
                at(down + static_cast<std::size_t>(m), touch_event(TouchPhase::moved, f, p));
            }
            // Counted from this finger's own press, at least one step after its last move, or
            // after the press when there are no moves.
            at(down + static_cast<std::size_t>(moves + steps(1, 3)),
               touch_event(TouchPhase::ended, f, p));
        }
    } else if (name == "hold and tap") {
        // One finger holds something while another taps here and there, then the first moves.
        const engine::Vec2 held = near(some_node(), 15);
        const int hold = steps(20, 60);
        at(0, touch_event(TouchPhase::began, 0, held));
        const int taps = steps(1, 3);
        for (int i = 0; i < taps; ++i) {
            const engine::Vec2 p = steps(0, 1) == 0 ? anywhere() : near(some_node(), 25);
            // The tap lifts by hold - 1 at the latest, before the held finger starts to move at
            // hold + 1.
            const auto t = static_cast<std::size_t>(steps(2, hold - 2));
            at(t, touch_event(TouchPhase::began, 1, p));
            at(t + 1, touch_event(TouchPhase::ended, 1, p));
        }
        const engine::Vec2 to = steps(0, 1) == 0 ? anywhere() : near(some_node(), 20);
        const int n = steps(3, 20);
        engine::Vec2 p = held;
        for (int i = 1; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            p = near({held.x + (to.x - held.x) * t, held.y + (to.y - held.y) * t}, 4);
            at(static_cast<std::size_t>(hold + i), touch_event(TouchPhase::moved, 0, p));
        }
        at(static_cast<std::size_t>(hold + n + 1), touch_event(TouchPhase::ended, 0, p));
    } else if (name == "back") {
        // Press and release share a slot, so both go out in one step, press first.
        at(0, key_event(engine::kKeyBack, true));
        at(0, key_event(engine::kKeyBack, false));
    } else if (name == "tilt") {
        const int readings = steps(1, 40);
        std::uniform_real_distribution<double> g(-2.0, 2.0);
        // One tilt is drawn for the whole gesture; each reading then only shakes around it.
        const double x = g(rng_), y = g(rng_), z = g(rng_);
        std::normal_distribution<double> shake(0.0, 0.2);
        for (int i = 0; i < readings; ++i) {
            at(static_cast<std::size_t>(i),
               tilt_event(x + shake(rng_), y + shake(rng_), z + shake(rng_)));
        }
    } else if (name == "focus") {
        // Runs at once, while the gesture is being queued, and adds no slot.
        focus_change();
    } else {  // wait
        // On an empty queue this makes 1 to 90 empty slots, each a step without input. A name not
        // matched above ends up here too.
        queued_.resize(static_cast<std::size_t>(steps(1, 90)));
    }
    return name;
}

}  // namespace autoplay
