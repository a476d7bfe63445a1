#pragma once
// Level 11: the sliding picture. A picture is cut into a 3 x 3 grid whose bottom-right cell is
// empty; the eight tiles start mixed up. A tap on a tile beside the empty cell (left, right,
// above or below) slides it in. The level is won when the picture is whole: every tile on its
// own cell at once. The start is always one the picture can be slid back from, in a few slides
// that a young child can find in the time: the shuffle picks one of the arrangements that many
// slides or fewer from the picture, with the empty cell bottom right.

#include <array>
#include <optional>
#include <vector>

#include "game/levels/level_frame.h"

class level_11 : public LevelFrame {
  public:
    static constexpr int kTiles = 8;
    /// The start lock on the background.
    static constexpr float kStartLock = 3.0f;
    /// A slide's length, and the pause (touch off, probes moved) after it.
    static constexpr float kSlideTime = 0.25f;
    static constexpr float kSlidePause = 0.3f;
    /// z-order of a sliding tile and of the probes.
    static constexpr int kSlideZ = 100;
    static constexpr int kProbeZ = 15;
    static constexpr float kProbeScale = 0.6f;
    /// Where the four probes stand beside the empty cell's marker (added unscaled).
    static constexpr std::array<engine::Vec2, 4> kProbeOffsets{
        engine::Vec2{-75, 0}, engine::Vec2{0, 80}, engine::Vec2{75, 0}, engine::Vec2{0, -80}};

    /// Cells 1 … 9 row by row from the top left, each holding a tile number 1 … 8 or 0 for the
    /// empty cell (index 0 unused).
    using TileGrid = std::array<int, 10>;
    /// The slides a start needs at most and at least.
    static constexpr int kMostSlides = 10;
    static constexpr int kFewestSlides = 6;

    /// The fewest taps that make the picture whole: the cells to tap in turn, each sliding its
    /// tile into the empty cell beside it. Empty when the picture is whole; none when it can
    /// never be (half of all arrangements cannot be slid back).
    static std::optional<std::vector<int>> fewest_slides(const TileGrid& grid);
    /// Every arrangement with the empty cell bottom right that kFewestSlides … kMostSlides
    /// slides make whole, in a fixed order.
    static const std::vector<TileGrid>& start_arrangements();

    level_11();

    /// Cell n's centre (1 … 9, row by row from the top left), design scaled.
    static engine::Vec2 cell(int n);

    /// Re-centres the four probes on the empty cell's marker.
    void change_dummy_pos();
    /// Switches touch on and gives tiles 1 … 9 their own number as z-order again.
    void set_touch_on() override;

    /// Tile i (1 … 8); tile 9 is the empty cell's marker.
    engine::Sprite* tile(int i) const { return tiles_.at(static_cast<std::size_t>(i - 1)).get(); }
    engine::Sprite* marker() const { return tile(9); }
    /// Probe k (1 … 4).
    engine::Sprite* probe(int k) const { return probes_.at(static_cast<std::size_t>(k - 1)).get(); }
    engine::Sprite* board() const { return board_.get(); }
    /// The shuffle of 1 … 8 that picked the start.
    const std::vector<int>& shuffle() const { return order_; }
    /// Tile i starts on cell start_cells()[i - 1].
    const std::vector<int>& start_cells() const { return start_; }
    /// Tiles on their own cell now.
    int placed_count() const { return placed_count_; }

    void update(float dt) override;

  protected:
    bool build_puzzle() override;
    float start_lock_seconds() const override { return kStartLock; }
    bool checks_start_lock() const override { return true; }
    int success_counter() const override { return placed_count_; }
    /// The tile of the first slide of the fewest that make the picture whole.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;

  private:
    void open_once();
    void slide(int i);
    void win();

    std::vector<int> order_, start_;
    std::vector<engine::Ptr<engine::Sprite>> tiles_, probes_;
    engine::Ptr<engine::Sprite> board_;
    int placed_count_ = 0;
};
