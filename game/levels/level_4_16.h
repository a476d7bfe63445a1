#pragma once
// Levels 4 and 16: the sliding blocks. Blocks one cell thick lie on a board of six by six cells;
// an upright block slides up and down, a lying one left and right. The child drags blocks out of
// the way and then the orange block left onto its dark silhouette; the level is won as soon as
// the orange block reaches the exit zone at the left end of its row. Blocks are sprites moved by
// the finger; the dragged block's whole box is swept ahead step by step (an invisible probe marks
// its leading edge), so no two blocks ever overlap, and a block that runs into another is set in
// its cell beside it by the level's snap table, or right against it where that cell is not free.
// A block let go settles into the nearest free cells of its lane, so that no block is left
// half across a cell where it would stop another one for no reason a child can see. Level 16 is
// the same puzzle with the board, blocks and timings of its row below.

#include <array>
#include <optional>
#include <vector>

#include "game/levels/level_frame.h"

/// How far block s is set from an obstacle j it runs into: s's centre lands `ahead` short of j's
/// centre when it was moving up or right, `behind` past it when moving down or left. A kind pair
/// without a snap leaves the block where it was when the probe found the obstacle.
struct BlockSnap {
    bool moves = false;
    float ahead = 0;
    float behind = 0;
};

/// Where the per-frame update puts a block that left the board: below `low_below` it goes to
/// `low_to`, above `high_above` to `high_to` (on its own axis).
struct BlockClamp {
    float low_below, low_to, high_above, high_to;
};

/// One kind of block: its axis, its length and how the board keeps it.
struct BlockKind {
    bool upright;      // slides along y; a lying block slides along x
    float lead;        // the probe's distance ahead of the block's centre
    BlockClamp clamp;  // the per-frame clamp, which also bounds a drag
};

struct BlockStart {
    const char* picture;
    int kind;  // index into BlockLevelData::kinds
    int tag;   // the sprite's tag
    engine::Vec2 at;
};

/// What tells the two block levels apart.
struct BlockLevelData {
    int level;
    std::vector<BlockKind> kinds;
    /// snaps[kind of the dragged block][kind of the obstacle]
    std::vector<std::vector<BlockSnap>> snaps;
    std::vector<BlockStart> blocks;  // block i (1 … n) is blocks[i - 1]
    int orange;                      // number of the block to bring home
    const char* orange_picture;      // shown by the orange block once it is created
    engine::Vec2 frame_at;
    engine::Vec2 silhouette_at;
    engine::Vec2 won_at;  // where the orange block glides at the win
    engine::Rect exit_zone;
    float touch_on_delay;  // touch back on after the win
    float praise_delay;    // silence before the praise voice
    float popup_delay;     // check_final after the win
    /// After a lying block hits another block, touch stays off for this long (0: not at all).
    float lying_hit_pause;
};

class level_4 : public LevelFrame {
  public:
    /// Picture of the board, of the silhouette, and the probe (the upright block's picture).
    static constexpr const char* kFramePicture = "Phase_4_frame.png";
    static constexpr const char* kSilhouettePicture = "Phase_4_ans_body_black.png";
    static constexpr const char* kProbePicture = "Phase_4_body_one.png";
    static constexpr float kProbeScale = 0.1f;
    static constexpr engine::Vec2 kProbeStart{512, 746};
    static constexpr int kBlockZ = 10;
    static constexpr int kProbeZ = 15;
    static constexpr int kSilhouetteZ = 1;
    /// The longest single step of a drag: the probe is checked at every step, so a large move
    /// event cannot carry a block over another one.
    static constexpr float kDragStep = 1.0f;
    /// The transparent rim of a block's picture, left out when blocks are kept apart.
    static constexpr float kRimMargin = 2.9f;
    /// The distance between lanes (cells are about this far apart).
    static constexpr float kLaneWidth = 91.0f;
    static constexpr float kWinGlide = 0.25f;
    static constexpr float kSilhouetteVanish = 0.27f;

    level_4();

    int block_count() const { return static_cast<int>(blocks_.size()); }
    /// Block i (1 … block_count()).
    engine::Sprite* block(int i) const { return blocks_.at(static_cast<std::size_t>(i - 1)).get(); }
    engine::Sprite* orange_block() const { return block(data_.orange); }
    bool is_upright(int i) const { return kind_of(i).upright; }
    engine::Sprite* probe() const { return probe_.get(); }
    engine::Sprite* silhouette() const { return silhouette_.get(); }
    engine::Sprite* board_frame() const { return frame_.get(); }
    /// The block being dragged, 0 when none.
    int selected_block() const { return selected_; }
    /// The block the probe last ran into, 0 before the first hit.
    int obstacle() const { return obstacle_; }
    engine::Vec2 previous_point() const { return previous_; }
    const BlockLevelData& data() const { return data_; }

    void update(float dt) override;

  protected:
    explicit level_4(const BlockLevelData& data);

    bool build_puzzle() override;
    bool is_solved() const override;
    /// The first drag of the fewest block moves home: that block from its place to its new cells.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;

  private:
    const BlockKind& kind_of(int i) const;
    /// The touch among `touches` that drags the selected block, or null.
    const engine::Touch* dragging_touch(const std::vector<engine::Touch*>& touches) const;
    float along(int i) const;  // block i's coordinate on its own axis
    void set_along(int i, float value);
    /// Sweeps block s from its place towards `target` on its axis, a unit at a time; the number
    /// of the first block in its way (s then rests against it), or 0 when the way is free (s is
    /// then at target).
    int slide(int s, float target);
    /// Block i's box, rim left out, were it at `at` on its axis.
    engine::Rect solid_box(int i, float at) const;
    /// The first block whose box overlaps block s's, were s at `at`; 0 when none does.
    int first_in_the_way(int s, float at) const;
    void hit(int s, int j, bool forward);
    /// Lets block i, let go, settle into its cells: the nearer whole number of cells from its
    /// start, or the other one when the nearer is taken; where neither is free it stays.
    void settle(int i);
    void won();

    const BlockLevelData& data_;
    std::vector<engine::Ptr<engine::Sprite>> blocks_;
    engine::Ptr<engine::Sprite> probe_, silhouette_, frame_;
    int selected_ = 0;
    int obstacle_ = 0;
    engine::Vec2 begin_, current_, previous_;
    float grab_along_ = 0;  // the selected block's axis coordinate when the touch took it
    int finger_ = 0;        // the touch that took the selected block
};

class level_16 : public level_4 {
  public:
    level_16();
};
