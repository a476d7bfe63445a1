#pragma once
// Solver of the ball sorter (level 8): reads where the balls and bars are off the screen, waits
// until the machine has come to rest, then looks ahead in the level's machine model for the shortest
// run of row pushes that lets the green ball out first, and makes those pushes on the look-ahead's beat; then it
// looks again. From the start that run is row 3 to the right (the black ball that fell into row 2
// drops on into its pocket in row 3), then row 2 to the left (its hole comes under the green
// ball, whose way down through rows 3 and 4 is then open).

#include <cstddef>
#include <optional>
#include <vector>

#include "game/autoplay/gestures.h"
#include "game/levels/level_8.h"

namespace autoplay {

class SorterSolver : public GestureSolver {
  public:
    explicit SorterSolver(int level);

    /// Steps to wait before the first look (the board takes no touch for its first second),
    /// between two looks, and at most for the machine to come to rest before pushing anyway.
    static constexpr int kFirstWait = 75;
    static constexpr int kLookSteps = 10;
    static constexpr int kMostLooks = 24;
  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    bool started_ = false;
    std::optional<SorterMachine::Pose> last_;
    int looks_ = 0;
    std::vector<int> pushes_;  // the rest of the run under way
};

}  // namespace autoplay
