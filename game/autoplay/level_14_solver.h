#pragma once
// Solver of the spinning discs (level 14). It watches each disc turn and taps it while its mark
// is in the window, the last 20° before it stands upright; one disc per turn, so each tap comes
// at the next speed and the last one at the fastest, with a window of a few frames.

#include <cstdint>

#include "game/autoplay/gestures.h"

namespace autoplay {

class SpinningDiscSolver : public GestureSolver {
  public:
    explicit SpinningDiscSolver(int level);

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    /// A disc was tapped in this turn; the next tap waits until the discs still spinning have
    /// come round.
    bool tapped_this_turn_ = false;
};

}  // namespace autoplay
