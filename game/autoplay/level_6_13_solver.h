#pragma once
// Solver of the sliding path (levels 6 and 13). It reads the board off the screen (rocks, light
// squares, squares already shrunk away, and the arrows around the path's head), searches the
// starts and the runs of slides for one that visits every light square, and taps the start square
// and then, one slide at a time, the arrow of the next slide once the arrows show.

#include <array>
#include <vector>

#include "game/autoplay/gestures.h"

namespace autoplay {

/// The board as the solver sees it: squares 1 … 35, row by row from the bottom left.
struct PathSearchBoard {
    static constexpr int kColumns = 7;
    static constexpr int kCells = 35;
    /// open[i]: the path may still enter square i (index 0 unused).
    std::array<bool, kCells + 1> open{};

    /// Square i's neighbour to the right (0), up (1), left (2) or down (3); -1 off the board.
    static int neighbour(int i, int k);
};

/// The best run found from a head: the slides in order and how many squares the path covers
/// with them (the head included).
struct PathRun {
    std::vector<int> slides;
    int covered = 0;
    bool complete = false;  // every open square covered
};

/// Searches every run of slides from `head` (which is not open) over `board` and returns a
/// complete one when there is one, else one that covers the most squares.
PathRun best_run_from(const PathSearchBoard& board, int head);

/// Searches every start square; the first start (lowest number) with a complete run, else the
/// start whose best run covers the most. `start` is -1 when no square is open.
struct PathPlan {
    int start = -1;
    PathRun run;
};
PathPlan best_plan(const PathSearchBoard& board);

/// The starts from which every open square can be covered, in ascending order.
std::vector<int> winning_starts(const PathSearchBoard& board);

class SlidePathSolver : public GestureSolver {
  public:
    explicit SlidePathSolver(int level);

    /// Steps to wait for a tap on the start square to show before trying again (the level
    /// ignores touches for its first seconds).
    static constexpr int kRetrySteps = 30;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;
};

}  // namespace autoplay
