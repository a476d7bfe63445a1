#pragma once
// Solver of the assembly levels (9 and 18). It knows the finished picture: where each part goes
// and which ways up it fits. It takes the loose parts one after the other: a part lying on its
// place turned the wrong way is first dragged back to where it lay at the start (a tap there
// would count as a drop), then tapped until it is turned a way that fits, then dragged onto its
// place. A gesture the level ignored (start lock, touch off) is simply made again.

#include <string>

#include "game/autoplay/gestures.h"

namespace autoplay {

class AssemblySolver : public GestureSolver {
  public:
    /// `level` is 9 or 18.
    explicit AssemblySolver(int level);

    /// Steps to wait after a tap (the turn comes 0.25 s after the release) and after a drop
    /// (touch is off for 0.3 s and the snap takes 0.25 s).
    static constexpr int kAfterTap = 20;
    static constexpr int kAfterDrop = 24;
    /// Points of a drag from one place to another (one a step).
    static constexpr int kDragPoints = 12;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    int level_;
    std::string part_prefix_;
};

}  // namespace autoplay
