#pragma once
// Solver of the ball sorter (level 8): reads where the balls and bars are off the screen, waits
// until the machine has come to rest, then looks ahead in a machine of its own for the shortest
// run of row pushes that lets the green ball out first, and makes its first push; then it looks
// again. From the start that run is row 3 to the right (the black ball that fell into row 2
// drops on into its pocket in row 3), then row 2 to the left (its hole comes under the green
// ball, whose way down through rows 3 and 4 is then open).

#include <array>
#include <cstddef>
#include <optional>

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
    /// Steps the look-ahead gives each push to slide its bar and let the balls settle.
    static constexpr int kPushSteps = 100;
    /// Longest run of pushes looked at.
    static constexpr int kMostPushes = 4;

    /// The rows (1 … 4) to push in turn, each the way its bar is not, from `pose` with the bars
    /// on the sides `pushed_right` says: the fewest pushes after which the green ball leads the
    /// race out; empty when no push is needed, nullopt when no run of kMostPushes does it.
    static std::optional<std::vector<int>> plan(const SorterMachine::Pose& pose,
                                                std::array<bool, level_8::kRows> pushed_right);

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    bool started_ = false;
    std::optional<SorterMachine::Pose> last_;
    int looks_ = 0;
};

}  // namespace autoplay
