#pragma once
// Solver of the sliding blocks (levels 4 and 16): reads the board from the screen, finds the
// fewest block moves that free the orange block's way with a breadth-first search over block
// positions, and plays the first of them as a drag of that block; after each drag it looks at
// the board again and plans anew. A block a child left across two cells is tapped first, so that
// it settles into its cells.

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
    /// A block further than this from the middle of its cells is across two of them.
    static constexpr float kOffCell = 6;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    // The block last tapped to settle it, and where it was then (it is not tapped again there).
    const engine::Node* tapped_ = nullptr;
    engine::Vec2 tapped_at_;
};

}  // namespace autoplay
