#pragma once
// Levels 9 and 18: the assembly puzzle. Loose parts lie around a pale outline (a boat in level
// 9, a digger in level 18). The child drags each part onto its place; a tap without dragging
// turns a part a quarter turn counter-clockwise wherever it lies. A part turned the right way and
// dropped on its place, or turned the right way by a tap where it lies on its place, snaps there
// and counts; at a wrong turn it stays loose where it was let go, with a soft "not there". A part
// let go or turned elsewhere stays wholly on the board, where a finger can take it again. The
// level is won when every part counts. Both levels run the same code on the tables of their
// parts.

#include <array>
#include <vector>

#include "game/levels/level_frame.h"

/// One part of an assembly picture.
struct AssemblyPart {
    engine::Vec2 start;         // where it lies loose at the beginning, wholly on the play area
    engine::Vec2 place;         // its place in the outline, where its target sits
    std::vector<int> accepted;  // rotations (0, -90, -180, -270) that count as placed
};

/// What tells the two assembly levels apart.
struct AssemblyLevelData {
    int level;
    const char* outline;        // the pale picture the parts go on
    const char* part_format;    // part i, %d = i
    const char* target_format;  // target i (the drop zone), %d = i
    std::vector<AssemblyPart> parts;
};

/// The parts tables of levels 9 and 18.
const AssemblyLevelData& assembly_level_data(int level);

class level_9 : public LevelFrame {
  public:
    /// The start lock on the background.
    static constexpr float kStartLock = 3.0f;
    /// Side of the square at the release point (or at a tapped part's centre) that must meet
    /// the target for the part to be on its place.
    static constexpr float kReleaseSquare = 15.0f;
    /// The snap onto the place.
    static constexpr float kSnapTime = 0.25f;
    /// Loose parts stay inside the board this far within its outer edge (its wooden rim), so
    /// they never lie on the rim, under the settings button or the countdown, or off the screen;
    /// one let go beyond it slides back in this long.
    static constexpr float kBoardRim = 24.0f;
    static constexpr float kSlideInTime = 0.2f;
    /// Touch is off this long after a drop, and after any other release.
    static constexpr float kDropPause = 0.3f;
    static constexpr float kReleasePause = 0.25f;
    /// A tap's turn comes this long after the release.
    static constexpr float kTurnDelay = 0.25f;
    /// z-order of the part being dragged.
    static constexpr int kDragZ = 100;
    /// Opacity of a placed part; loose parts are at 255.
    static constexpr std::uint8_t kPlaced = kMarked;
    /// The turn one tap gives (clockwise degrees).
    static constexpr float kQuarterTurn = -90.0f;

    level_9();

    /// Turns the part a tap released last by a quarter turn (-360 becomes 0); where that makes
    /// it fit on its place it is placed.
    void change_sprite();
    /// Where loose parts may lie (level layer units): the board inside its rim.
    engine::Rect play_area() const;

    const AssemblyLevelData& data() const { return data_; }
    int part_count() const { return static_cast<int>(data_.parts.size()); }
    /// Part i and target i (1 … part_count()).
    engine::Sprite* part(int i) const { return parts_.at(static_cast<std::size_t>(i - 1)).get(); }
    engine::Sprite* target(int i) const {
        return targets_.at(static_cast<std::size_t>(i - 1)).get();
    }
    engine::Sprite* outline() const { return outline_.get(); }
    engine::Sprite* board() const { return board_.get(); }
    /// Parts placed so far; one more than the number of parts once the level is won.
    int placed_count() const { return placed_count_; }
    /// The part a touch holds (0: none) and the part a pending turn applies to.
    int selected() const { return selected_; }
    int part_to_turn() const { return part_to_turn_; }
    /// True when `rotation` counts as placed for part i.
    bool accepted(int i, float rotation) const;
    /// True when a part i let go (or lying) at `p` is on its place.
    bool on_place(int i, engine::Vec2 p) const;
    /// Taps part i needs from its present turn before it fits (0 … 3).
    int taps_to_fit(int i) const;

    void update(float dt) override;

  protected:
    explicit level_9(const AssemblyLevelData& data);

    bool build_puzzle() override;
    float start_lock_seconds() const override { return kStartLock; }
    bool checks_start_lock() const override { return true; }
    bool start_lock_holds_popup() const override { return true; }
    int success_counter() const override { return placed_count_; }
    /// The part nearest to fitting (fewest taps, then lowest number): dragged onto its place
    /// when it already fits, else tapped to turn.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;

  private:
    void place(int i);
    /// Slides part i back inside play_area() where it reaches beyond.
    void keep_on_board(int i);
    void win();

    const AssemblyLevelData& data_;
    std::vector<engine::Ptr<engine::Sprite>> parts_, targets_;
    engine::Ptr<engine::Sprite> board_, outline_;
    int selected_ = 0;
    int part_to_turn_ = 0;
    int placed_count_ = 0;
};

class level_18 : public level_9 {
  public:
    level_18();
};
