#pragma once
// Solver of the sliding blocks (levels 4 and 16): reads the board from the screen, finds the
// fewest block moves that free the orange block's way with a breadth-first search over block
// positions, and plays the first of them as a drag of that block; after each drag it looks at
// the board again and plans anew.

#include <deque>

#include "game/autoplay/solver.h"

namespace autoplay {

class BlockSolver : public LevelSolver {
  public:
    std::vector<engine::InputEvent> next(engine::Scene& scene, std::uint64_t step) override;

    /// Screen units the finger covers per step while dragging, and the pause after a drag
    /// (longer than the time touch stays off after a block runs into another).
    static constexpr float kFingerSpeed = 14;
    static constexpr int kPauseSteps = 20;

  private:
    std::deque<engine::InputEvent> queued_;
    int pause_ = 0;
};

}  // namespace autoplay
