#pragma once
// Solver of the sliding blocks (levels 4 and 16): reads the board from the screen, finds the
// fewest block moves that free the orange block's way with a breadth-first search over block
// positions, and plays the first of them as a drag of that block; after each drag it looks at
// the board again and plans anew.

#include "game/autoplay/gestures.h"

namespace autoplay {

class BlockSolver : public GestureSolver {
  public:
    /// `level` is 4 or 16.
    explicit BlockSolver(int level);

    /// Screen units the finger covers per step while dragging, and the pause after a drag
    /// (longer than the time touch stays off after a block runs into another).
    static constexpr float kFingerSpeed = 14;
    static constexpr int kPauseSteps = 20;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;
};

}  // namespace autoplay
