#pragma once
// Solver of the tilt maze (level 3): steers the ball it sees along a path of corridor points
// from its start to the green hole, keeping clear of the dark holes, with one tilt reading a
// step towards the next point (gentler as the ball comes near it).

#include <cstddef>

#include "game/autoplay/gestures.h"

namespace autoplay {

class TiltMazeSolver : public GestureSolver {
  public:
    explicit TiltMazeSolver(int level);

    /// The strongest reading the solver gives, and the distance (level units) under which it
    /// tilts less and less so that the ball stops on a point instead of bouncing past it.
    static constexpr double kMaxTilt = 0.6;
    static constexpr double kSlowDown = 40;
    /// A point counts as reached this close.
    static constexpr double kNear = 8;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    std::size_t next_point_ = 0;
};

}  // namespace autoplay
