#pragma once
// Solver of the tilt maze (level 3), from wherever the ball is: it knows the maze's free
// stretches in the order the way runs through them (down the left column, along the bottom,
// up the right gap, back along the middle, up the left gap, along the top under the short wall,
// into the top right with the green hole). It finds the furthest stretch along the way that
// holds the ball, brings the ball onto that stretch's line clear of its dark hole, then rolls
// it to where the next stretch begins, with one tilt reading a step (gentler as the ball comes
// near a point).

#include "game/autoplay/gestures.h"

namespace autoplay {

class TiltMazeSolver : public GestureSolver {
  public:
    explicit TiltMazeSolver(int level);

    /// The strongest reading the solver gives, and the distance (level units) under which it
    /// tilts less and less so that the ball stops on a point instead of bouncing past it.
    static constexpr double kMaxTilt = 0.6;
    static constexpr double kSlowDown = 40;
    /// A line or point counts as reached this close.
    static constexpr double kNear = 8;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;
};

}  // namespace autoplay
