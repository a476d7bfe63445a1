#pragma once
// Solver of the gear train (level 17): looks for the answer marks of the train's pegs that have
// no gear on them yet and drags a gear of the size the mark asks for from its button, so that
// the dot riding above the finger comes down on the peg.

#include "game/autoplay/gestures.h"

namespace autoplay {

class GearSolver : public GestureSolver {
  public:
    explicit GearSolver(int level);

    /// Steps between two drags, so that each drop is seen before the next is chosen.
    static constexpr int kPauseSteps = 12;
    /// Points on the way from a button to a peg (one move a step).
    static constexpr int kDragPoints = 14;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    bool started_ = false;
};

}  // namespace autoplay
