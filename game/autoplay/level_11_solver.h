#pragma once
// Solver of the sliding picture (level 11). It reads where the eight tiles rest, remembers
// which of them it has seen on their own cells (those count), and searches for the shortest run
// of taps after which every tile has rested at home once; it taps the first tile of that run,
// waits for the slide, and looks again. A tap the level ignored (start lock, touch off) leaves
// the tiles where they were, so the same tap comes again.

#include <array>
#include <vector>

#include "game/autoplay/gestures.h"

namespace autoplay {

/// The grid as the solver sees it: cells 1 … 9 row by row from the top left, each holding a
/// tile number 1 … 8 or 0 for the empty cell (index 0 unused).
using TileGrid = std::array<int, 10>;

/// The shortest list of cells to tap, one slide each, after which every tile has been home at
/// least once; `counted` has bit i - 1 set for each tile i already counted. Empty when all
/// have counted.
std::vector<int> plan_tile_taps(const TileGrid& grid, unsigned counted);

class SlidingTileSolver : public GestureSolver {
  public:
    explicit SlidingTileSolver(int level);

    /// Steps to wait after a tap: the slide takes 0.25 s and touch is off for 0.3 s.
    static constexpr int kAfterTap = 21;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    unsigned counted_ = 0;
};

}  // namespace autoplay
