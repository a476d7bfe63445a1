#pragma once
// Level 14: the spinning discs. Five discs turn round a flower, counter-clockwise; the child taps
// each one in the last 20° of its turn, just before it stands upright again. A disc tapped in
// time stops upright and the discs still turning speed up from their next turn; a tap at the
// wrong moment sets every disc spinning again at the first speed. All five standing still wins.

#include <array>

#include "game/levels/level_frame.h"

class level_14 : public LevelFrame {
  public:
    static constexpr int kDiscs = 5;
    /// A turn takes this long at first and after every miss; each good tap takes kSpeedUp off.
    static constexpr float kFirstTurn = 4.0f;
    static constexpr float kSpeedUp = 0.5f;
    /// A spinning disc's angle runs from 0 down to kFullTurn; a tap counts at kWindow or below.
    static constexpr float kFullTurn = -360.0f;
    static constexpr float kWindow = -340.0f;
    /// The discs start spinning this long after the level opens, with the instruction.
    static constexpr float kSpinStart = 1.0f;
    static constexpr float kPopupDelay = 0.5f;
    static constexpr float kPraiseDelay = 0.5f;
    /// Degrees of a turn before the window over which the hint hand comes down.
    static constexpr float kHintLead = 40.0f;

    static constexpr const char* kBoardFrame = "Phase_2_frame.png";
    static constexpr const char* kCentre = "Level_14_round_main.png";
    static constexpr const char* kDiscFormat = "Level_14_round_%d.png";
    static constexpr const char* kPartFormat = "Level_14_round_part_%d.png";
    /// Where disc n and inner piece n stand (index n - 1), before the design scaling.
    static const std::array<engine::Vec2, kDiscs>& disc_positions();
    static const std::array<engine::Vec2, kDiscs>& part_positions();

    level_14();

    /// Sets every disc spinning again from where it stands at the first turn time.
    void rotation_round();

    float turn_time() const { return turn_time_; }
    bool stopped(int n) const { return stopped_.at(static_cast<std::size_t>(n - 1)); }
    bool solved() const { return solved_; }
    /// Disc n and inner piece n (1 … 5).
    engine::Sprite* disc(int n) const { return discs_.at(static_cast<std::size_t>(n - 1)).get(); }
    engine::Sprite* part(int n) const { return parts_.at(static_cast<std::size_t>(n - 1)).get(); }
    engine::Sprite* centre() const { return centre_.get(); }
    /// The angle disc n is drawn at: its own angle as it stood after the game's last even step
    /// (upright at once when it stops or starts a turn).
    float drawn_angle(int n) const;

  protected:
    bool build_puzzle() override;
    bool is_solved() const override { return solved_; }
    /// A tap on disc 1, the top one. While the hint shows, the hand's fingertip comes down onto
    /// that disc as its star nears the top and stays on it while a tap counts, so the hand taps
    /// in time.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    /// The per-frame check: a disc that has come full circle starts its next turn from 0 at the
    /// current turn time; when all five stand still, the win.
    void update(float dt) override;

  private:
    void spin(engine::Sprite& disc);
    void time_the_hint();
    void win();

    float turn_time_ = kFirstTurn;
    std::array<bool, kDiscs> stopped_{};
    bool solved_ = false;
    engine::Ptr<engine::Sprite> board_frame_, centre_;
    std::array<engine::Ptr<engine::Sprite>, kDiscs> discs_, parts_;
};
