#pragma once
// Solver of the gear train (level 17), from whatever gears a child left: first taps every gear
// that sits on a spare peg or on a train peg of another size (a tap takes it back to its
// button), then looks for the answer marks of the train's pegs that have no gear on them yet and
// drags a gear of the size the mark asks for from its button onto the peg.

#include "game/autoplay/gestures.h"

namespace autoplay {

class GearSolver : public GestureSolver {
  public:
    explicit GearSolver(int level);

    /// Steps after a drag or a tap, so that a gear on its way back to its button (a shake, then
    /// the glide) has gone before the next move is chosen.
    static constexpr int kPauseSteps = 45;
    /// Points on the way from a button to a peg (one move a step).
    static constexpr int kDragPoints = 14;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    bool started_ = false;
};

}  // namespace autoplay
