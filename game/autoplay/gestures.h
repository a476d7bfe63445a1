#pragma once
// The gesture layer of the built-in player: a solver says what a finger (or the tilt) does, as
// taps, drags, tilts and waits at screen points, and the layer turns each into the input events a
// real finger gives, one logic step at a time. Solvers and the driver make their input only here.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/input/event_dispatcher.h"
#include "game/autoplay/solver.h"

class LevelFrame;

namespace autoplay {

/// Queued gestures and the events of the one under way.
class GesturePlayer {
  public:
    /// Finger down at `at` on the next step, up at the same point `hold_steps` steps later.
    void tap(engine::Vec2 at, int hold_steps = 1);
    /// Finger down at path[0], then one move a step to each further point (each repeated
    /// `steps_per_point` times), and up at the last point the step after. A path of one point is
    /// a tap; an empty path does nothing.
    void drag(const std::vector<engine::Vec2>& path, int steps_per_point = 1);
    /// A drag along the straight line from `from` to `to` in `pieces` even moves (at least 1).
    void drag_line(engine::Vec2 from, engine::Vec2 to, int pieces);
    /// Appends to `path` the points that cut the line `from` → `to` into `pieces` even pieces
    /// (at least 1): `from` itself left out, `to` last.
    static void append_line(std::vector<engine::Vec2>& path, engine::Vec2 from, engine::Vec2 to,
                            int pieces);
    /// How many even pieces keep the points of the line `from` → `to` at most `stride` apart.
    static int pieces_for(engine::Vec2 from, engine::Vec2 to, float stride);
    /// One accelerometer reading.
    void tilt(double x, double y, double z);
    /// Nothing for `steps` steps.
    void wait(int steps);

    /// True when nothing is queued or under way.
    bool idle() const { return steps_.empty(); }
    /// The events of the next step (empty while waiting or idle).
    std::vector<engine::InputEvent> next();
    /// Drops what is queued (a finger that is down is lifted on the next step).
    void clear();

  private:
    struct Step {
        std::vector<engine::InputEvent> events;
    };
    void push(std::vector<engine::InputEvent> events) { steps_.push_back({std::move(events)}); }

    std::deque<Step> steps_;
    bool finger_down_ = false;
    engine::Vec2 finger_at_;
};

/// A solver made of gestures: decide() is asked for the next gestures whenever the ones before
/// have been played out, and may queue several at once or none (to look again next step).
class GestureSolver : public LevelSolver {
  public:
    std::vector<engine::InputEvent> next(engine::Scene& scene, std::uint64_t step) final;

  protected:
    /// Looks at the running level (never into its puzzle's state) and queues gestures.
    virtual void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) = 0;

    void tap(engine::Vec2 at, int hold_steps = 1) { player_.tap(at, hold_steps); }
    void drag(const std::vector<engine::Vec2>& path, int steps_per_point = 1) {
        player_.drag(path, steps_per_point);
    }
    void drag_line(engine::Vec2 from, engine::Vec2 to, int pieces) {
        player_.drag_line(from, to, pieces);
    }
    void tilt(double x, double y, double z) { player_.tilt(x, y, z); }
    void wait(int steps) { player_.wait(steps); }

  private:
    GesturePlayer player_;
};

}  // namespace autoplay
