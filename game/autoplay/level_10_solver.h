#pragma once
// Solver of the box stacking (level 10): the classic tower moves, fifteen for four boxes, from
// the left bin to the right one. It reads which bin each box stands in from where the boxes are,
// works out the next move of the tower solution from there, presses on the top box of that move's
// bin, holds it while the box is lifted, carries it over the other bin and lets go once it hangs
// still there; then it waits until every box has come to rest.

#include <array>

#include "engine/base/geometry.h"
#include "game/autoplay/gestures.h"

namespace autoplay {

class StackSolver : public GestureSolver {
  public:
    explicit StackSolver(int level);

    /// Steps the box to lift must stay put before it is lifted.
    static constexpr int kRestSteps = 12;
    /// Steps the finger stays on a lifted box before it moves: the box rises clear of its bin.
    static constexpr int kHoldSteps = 28;
    /// Steps the finger waits over the target bin for the box to stop swinging.
    static constexpr int kSettleSteps = 24;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    std::array<engine::Vec2, 4> last_{};
    std::array<int, 4> resting_{};
};

}  // namespace autoplay
