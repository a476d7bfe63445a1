#pragma once
// Random input weighted towards what small children do: taps on and around what shows, drags
// (into corners, dropped anywhere), quick repeated taps, several fingers at once, a finger held
// while another taps, tilts. The monkey and the chaos player both draw their gestures here; each
// passes its own table of kinds and weights.

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"

namespace autoplay {

/// A kind of gesture and how often it is picked relative to the others of its table.
struct GestureKind {
    const char* name;
    int weight;
};

/// Every kind the generator knows: "tap", "tap anywhere", "long press", "drag",
/// "drag to a corner", "rapid taps", "fingers", "hold and tap", "back", "tilt", "focus", "wait".
class ChildGestures {
  public:
    explicit ChildGestures(std::uint64_t seed) : rng_(seed) {}

    /// Points a finger never goes to (the whole screen is allowed when unset): a point drawn
    /// inside is drawn again, a few times at most, then moved to the nearest allowed one of
    /// the tries.
    std::function<bool(engine::Vec2)> kept_out;
    /// Loses and regains the focus; without it "focus" is never picked.
    std::function<void()> focus_change;

    /// Picks a kind from `kinds` and queues its events for the coming steps, aimed at what
    /// shows in `scene`. Returns the kind's name.
    std::string queue(engine::Scene& scene, std::span<const GestureKind> kinds);

    /// The events of the next step; empty while waiting or idle.
    std::vector<engine::InputEvent> next();
    bool idle() const { return queued_.empty(); }
    /// Queues `e` `offset` steps from now (0: the next step).
    void at(std::size_t offset, engine::InputEvent e);

  private:
    engine::Vec2 near(engine::Vec2 at, float spread);
    engine::Vec2 anywhere();
    engine::Vec2 allowed(engine::Vec2 p, const std::function<engine::Vec2()>& again);
    int steps(int lo, int hi);
    void drag(int finger, std::size_t start, engine::Vec2 from, engine::Vec2 to, int n);

    std::mt19937_64 rng_;
    std::deque<std::vector<engine::InputEvent>> queued_;
};

/// Visible nodes' screen centres inside the screen, topmost last.
std::vector<engine::Vec2> visible_points(const engine::Node& root);

}  // namespace autoplay
