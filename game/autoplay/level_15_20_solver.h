#pragma once
// Solver of the one-stroke levels (15 and 20): finds a path through the printed figure that
// runs along every line once (from the figure's neighbour lists) and draws it as one drag from
// dot to dot, the finger down from the first dot to the last.

#include <vector>

#include "game/autoplay/gestures.h"
#include "game/levels/level_15_20.h"

namespace autoplay {

/// The dots of a path along every line of `figure` exactly once, starting at an odd dot (one
/// with an odd number of lines) where the figure has one. Empty when no such path exists.
std::vector<int> euler_path(const OneStrokeFigure& figure);

class OneStrokeSolver : public GestureSolver {
  public:
    /// `level` is 15 or 20.
    explicit OneStrokeSolver(int level);

    /// Screen distance between two finger positions of the drag.
    static constexpr float kStride = 8;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    const OneStrokeFigure& figure_;
    std::vector<int> path_;
};

}  // namespace autoplay
