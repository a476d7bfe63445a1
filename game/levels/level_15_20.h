#pragma once
// Levels 15 and 20: draw the figure in one stroke. The child puts a finger on a dot and slides
// from dot to dot along the figure's lines; every line of the figure must be drawn before the
// finger lifts. Lifting early, or going straight back along the line just drawn, wipes the
// attempt: the lines fade out and the next stroke draws in fresh slots meanwhile. Level 20 is the same puzzle with another figure (its row below) and is the last
// level: its popup has one button.

#include <array>
#include <vector>

#include "engine/scene/line_node.h"
#include "game/levels/level_frame.h"

/// One figure: its dots, the lines between them (each listed from both ends) and what else
/// tells the two levels apart.
struct OneStrokeFigure {
    static constexpr int kMaxDots = 7;
    static constexpr int kMaxNeighbours = 6;
    int level;
    const char* picture;  // the printed figure, drawn in the same coordinates as the dots
    int dots;
    int lines;
    std::array<engine::Vec2, kMaxDots> positions;  // dot d at positions[d - 1]
    /// Dot d's neighbours in the order they are tried; 0 ends a list.
    std::array<std::array<int, kMaxNeighbours>, kMaxDots> neighbours;
    float popup_delay;  // after the win
};

/// The figure of level 15 or 20.
const OneStrokeFigure& one_stroke_figure(int level);
/// Dot d's neighbours in list order.
std::vector<int> neighbours_of(const OneStrokeFigure& figure, int d);
/// The dots of a path along every line of `figure` exactly once, starting at an odd dot (one
/// with an odd number of lines) where the figure has one. Empty when no such path exists.
std::vector<int> euler_path(const OneStrokeFigure& figure);

class level_15 : public LevelFrame {
  public:
    static constexpr int kSlots = 200;
    static constexpr float kLineWidth = 15;
    static constexpr engine::Color4B kLineColor{0, 0, 0, 255};
    /// The live line from the last dot to the finger: lighter, thinner and dashed, so a line
    /// of the figure under it never looks drawn.
    static constexpr engine::Color4B kLiveColor{0, 0, 0, 110};
    static constexpr float kLiveWidth = 9;
    static constexpr float kDash = 14;
    static constexpr float kDashGap = 10;
    /// Wiped lines fade out over this long while drawing can start again.
    static constexpr float kWipeFade = 0.4f;
    static constexpr int kDotZ = 11;
    static constexpr int kLineZ = 10;
    /// Side of the square at the finger that looks for the next dot (design scaled).
    static constexpr float kProbe = 15;
    /// Where the figure picture and the board frame stand.
    static constexpr engine::Vec2 kFigureAt{524, 359};
    static constexpr engine::Vec2 kBoardAt{512, 354};

    level_15();

    /// The dot the live line starts from (0: none), the dot the last finished line came from.
    int current_dot() const { return current_; }
    int previous_dot() const { return previous_; }
    /// Different figure lines drawn in this stroke.
    int drawn_lines() const { return drawn_; }
    /// Slots holding the finished lines plus the live one.
    int slots_in_use() const { return in_use_; }
    bool solved() const { return solved_; }
    /// True once the line between dots a and b was drawn in this stroke.
    bool marked(int a, int b) const;
    const OneStrokeFigure& figure() const { return figure_; }
    engine::Sprite* dot(int d) const { return dots_.at(static_cast<std::size_t>(d - 1)).get(); }
    engine::LineNode* slot(int k) const { return slots_.at(static_cast<std::size_t>(k)).get(); }

  protected:
    explicit level_15(const OneStrokeFigure& figure);

    bool build_puzzle() override;
    bool is_solved() const override { return solved_; }
    /// The first line of a stroke along every line: from its start dot to the next.
    std::optional<FirstMove> first_move() const override;
    void update(float dt) override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;

  private:
    void draw_live(engine::Vec2 to);
    void finish_line(int to);
    void wipe();
    void won();

    const OneStrokeFigure& figure_;
    int current_ = 0;
    int previous_ = 0;
    int drawn_ = 0;
    int in_use_ = 1;
    bool solved_ = false;
    std::array<std::array<bool, 10>, 10> marks_{};
    std::vector<engine::Ptr<engine::Sprite>> dots_;
    std::vector<engine::Ptr<engine::LineNode>> slots_;
};

class level_20 : public level_15 {
  public:
    level_20();
};
