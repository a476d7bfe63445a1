#pragma once
// Solver of the assembly levels (9 and 18). It knows the finished picture: where each part goes
// and which ways up it fits. It takes the loose parts one after the other, wherever a child left
// them, the highest number first (a finger takes the highest-numbered loose part under it, so no
// loose part lies over that one): tapped where it lies until it is turned a way that fits, then
// dragged onto its place (a part already lying on its place goes in with the tap that makes it
// fit). A gesture the level ignored (start lock, touch off) is simply made again.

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
