#pragma once
// Solver of the sliding picture (level 11). It reads where the eight tiles rest, finds the
// fewest slides that make the picture whole from there, taps the first tile of them, waits for
// the slide and looks again. A tap the level ignored (start lock, touch off) leaves the tiles
// where they were, so the same tap comes again.

#include "game/autoplay/gestures.h"

namespace autoplay {

class SlidingTileSolver : public GestureSolver {
  public:
    explicit SlidingTileSolver(int level);

    /// Steps to wait after a tap: the slide takes 0.25 s and touch is off for 0.3 s.
    static constexpr int kAfterTap = 21;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;
};

}  // namespace autoplay
