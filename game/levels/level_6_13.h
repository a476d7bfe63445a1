#pragma once
// Levels 6 and 13: the sliding path. A board of 7 × 5 squares holds six dark squares; the child
// picks a light square to start and taps arrows to send the path sliding until it meets a dark
// square, a square already visited or the edge. The level is won when the path gets stuck after
// visiting every light square; it is lost as soon as no run of slides can visit them all any more
// (a start or a slide that leaves squares out of reach), so the child is not left sliding on. One class serves both levels:
// Current_Level picks the layout (and, through the level table, the voice, key and Next).

#include <array>
#include <optional>
#include <vector>

#include "game/levels/level_frame.h"

/// The rules of the path on the board, without any pictures: which squares are blocked, where the
/// path's head is and how far it has come. Squares are numbered 1 … 35 row by row from the bottom
/// left; directions are 0 right, 1 up, 2 left, 3 down.
class PathBoard {
  public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 5;
    static constexpr int kCells = kColumns * kRows;
    static constexpr int kDarkCells = 6;
    using Layout = std::array<int, kDarkCells>;

    /// A fresh board: the dark squares blocked, no start chosen, count = number of dark squares.
    explicit PathBoard(const Layout& dark);

    /// Square `i`'s neighbour in direction `k` (-1 beyond the edge).
    static int neighbour(int i, int k);
    /// True when square `n` exists and the path may still enter it.
    bool is_free(int n) const { return n >= 1 && n <= kCells && !blocked_[n]; }
    bool is_blocked(int i) const { return blocked_.at(static_cast<std::size_t>(i)); }
    bool is_dark(int i) const;
    /// True when no neighbour of square `i` is free.
    bool is_stuck_at(int i) const;
    /// The head of the path, -1 before the start is chosen.
    int current() const { return current_; }
    int count() const { return count_; }
    /// True when every light square but the head has been left behind.
    bool all_visited() const;

    /// The first square, counting from 1, a path can start on and still clear the board; -1
    /// when none can (or a start was chosen already).
    int winning_start() const;
    /// True when some run of slides from the head still visits every light square (false before
    /// a start is chosen).
    bool can_still_complete() const;

    /// Puts the head on light square `i`; false (nothing changes) when it is blocked or a start
    /// was chosen already.
    bool choose_start(int i);

    /// What one slide did.
    struct Slide {
        /// The squares left behind, in order; the one at index j starts shrinking at step j + 1.
        std::vector<int> left_behind;
        /// The path can go nowhere from its new head: the game is over.
        bool stuck = false;
    };
    /// Slides the head in direction `k` (the neighbour there must be free) until the next square
    /// is blocked or off the board. Every square the head leaves is blocked; each square entered
    /// adds one to the count. The head's own square is left behind too unless the path is stuck
    /// there.
    Slide slide(int k);

  private:
    Layout dark_;
    std::array<bool, kCells + 1> blocked_{};
    int current_ = -1;
    int count_ = 0;
};

class level_6 : public LevelFrame {
  public:
    /// Squares of the board and the arrows' pictures, as the player sees them.
    static constexpr const char* kLight = "Phase_6_light.png";
    static constexpr const char* kDark = "Phase_6_dark.png";
    static constexpr const char* kRed = "Phase_6_red.png";
    static constexpr const char* kFinished = "Phase_6_wrong.png";
    static constexpr const char* kArrow = "Phase_6_next.png";
    static constexpr const char* kFrame = "Phase_6_frame.png";
    /// Touches are ignored this long after the level opens.
    static constexpr float kStartLock = 3.0f;
    /// Each square of a slide starts shrinking this much after the one before it; the shrink
    /// takes kShrink, and the next arrows show once the last square has shrunk away.
    static constexpr float kShrinkStagger = 0.05f;
    static constexpr float kShrink = 0.25f;
    /// The result popup opens this long after the path gets stuck.
    static constexpr float kPopupDelay = 0.3f;
    static constexpr float kPraiseDelay = 0.2f;
    /// The "try again" voice after an early failure (after kPraiseDelay).
    static constexpr float kTryAgainLength = 2.0f;

    /// The dark squares of level 6 or 13.
    static const PathBoard::Layout& layout(int level);
    /// Centre of square `i` in the level layer (before the design scaling).
    static engine::Vec2 cell_position(int i);

    level_6();

    /// Builds the 35 squares of the current layout with their hidden arrows.
    void create_play_area();

    const PathBoard& board() const { return board_; }
    int current_cell() const { return board_.current(); }
    int count() const { return board_.count(); }
    /// Square i (1 … 35) and its arrow.
    engine::Sprite* cell(int i) const { return cells_.at(static_cast<std::size_t>(i)).get(); }
    engine::Sprite* arrow(int i) const { return arrows_.at(static_cast<std::size_t>(i)).get(); }

  protected:
    bool build_puzzle() override;
    engine::Node* start_lock_sprite() const override { return common_background(); }
    float start_lock_seconds() const override { return kStartLock; }
    int success_counter() const override { return board_.count(); }
    /// The square to start on.
    std::optional<FirstMove> first_move() const override;
    /// The start lock holds back every touch, the popup's buttons included.
    bool checks_start_lock() const override { return true; }
    bool start_lock_holds_popup() const override { return true; }
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;

  private:
    void choose_start(engine::Vec2 at);
    void try_slide(engine::Vec2 at);
    /// Shows the arrows on the free neighbours of the head, each pointing away from it, after
    /// `delay` s (at once when 0).
    void show_arrows(float delay);
    void hide_arrows();
    void finish();
    /// The path is stuck short of every square, or can no longer reach them all: a kind "try
    /// again" and the failure popup.
    void lose();

    PathBoard board_;
    engine::Ptr<engine::Sprite> frame_;
    std::array<engine::Ptr<engine::Sprite>, PathBoard::kCells + 1> cells_;
    std::array<engine::Ptr<engine::Sprite>, PathBoard::kCells + 1> arrows_;
};
