#pragma once
// Solver of the ball sorter (level 8): presses the row buttons in an order that lets the green
// ball out first: row 3 to the right (the black ball that fell into row 2 at the start drops on
// into its pocket in row 3), then row 2 to the left (its hole comes under the green ball, whose
// way down through rows 3 and 4 is then open), each once the balls have come to rest.

#include <cstddef>

#include "game/autoplay/gestures.h"

namespace autoplay {

class SorterSolver : public GestureSolver {
  public:
    explicit SorterSolver(int level);

    /// Steps to wait before the first press (the board takes no touch for its first second)
    /// and after each press (the bar slides and the balls drop and settle).
    static constexpr int kFirstWait = 75;
    static constexpr int kSettleSteps = 100;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    bool started_ = false;
};

}  // namespace autoplay
