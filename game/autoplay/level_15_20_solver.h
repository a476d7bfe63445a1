#pragma once
// Solver of the one-stroke levels (15 and 20): takes the level's path through the printed figure
// that runs along every line once and draws it as one drag from dot to dot, the finger down from
// the first dot to the last.

#include <vector>

#include "game/autoplay/gestures.h"
#include "game/levels/level_15_20.h"

namespace autoplay {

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
