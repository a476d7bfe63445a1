#pragma once
// Level 10: stacking boxes. Four numbered boxes fall into the left of three open bins; the child
// lifts one box at a time out of a bin, carries it over another and lets it fall in. Only the
// bin's movable box can be lifted, and a box may only go into a bin that allows it; a forbidden
// drop brings it back. The level is won when all four stand in the right bin, box 1 at the
// bottom and box 4 on top. The boxes are physics bodies carried by a mouse joint.

#include <array>

#include "game/levels/physics_level.h"

class level_10 : public PhysicsLevel {
  public:
    /// Tags of the boxes: 1000 is box 4 (on top in the end), 1003 box 1 (at the bottom).
    static constexpr int kBox4 = 1000;
    static constexpr int kBox1 = 1003;
    /// A bin slot without a box.
    static constexpr int kEmpty = 1010;
    static constexpr int kBins = 3;
    static constexpr int kSlots = 4;
    using BinList = std::array<int, kSlots>;

    /// Where the boxes are created, above the screen (points).
    static constexpr engine::Vec2 kDropPoint{298, 1024};
    /// Half extents of every box's collision box (metres): about 147 × 32 points.
    static constexpr float kBoxHalfWidth = 2.3f;
    static constexpr float kBoxHalfHeight = 0.5f;
    /// The lifted box is carried this high (points) plus 1/32 of the finger's height.
    static constexpr float kLiftHeight = 415;
    /// No new lift starts this long after a lift; the lifting finger still moves and drops it.
    static constexpr float kLiftPause = 0.4f;
    /// A box let go hangs over the middle of its bin at least this long, and until it hangs
    /// still there, before it falls: the bin it was let go over, or after a forbidden drop the
    /// one it came from.
    static constexpr float kReturnPause = 0.3f;
    /// Where the boxes stand in the right bin when the level is won, bottom to top, and how far
    /// off (in x and in y) each may be.
    static constexpr std::array<engine::Vec2, 4> kWinPlaces{
        {{720, 107}, {720, 140}, {720, 173}, {720, 206}}};
    static constexpr float kWinTolerance = 20;

    level_10();

    // --- The puzzle's operations ------------------------------------------------------------
    /// Drops the next box in (box 4 first, box 1 last); the fourth starts the world.
    void down_body();
    /// Moves the chosen box out of the source bin's list into bin k's first free slot.
    void update_value(int k);
    /// Sets the forbidden flag when the chosen box may not go into bin k: only onto a box with
    /// a smaller number, or into an empty bin.
    void chack_is_pos(int k);
    /// Removes the mouse joint, if any.
    void destroyed_joint();

    // --- State (tests, the autoplay) --------------------------------------------------------
    /// Bin k (1 … 3).
    const BinList& bin(int k) const { return bins_.at(static_cast<std::size_t>(k - 1)); }
    int chosen_box() const { return chosen_; }
    int source_bin() const { return source_; }
    int target_bin() const { return target_; }
    /// A finger carries a box (not while a box let go still hangs over its bin).
    bool carrying() const { return joint_ != nullptr && !letting_go_; }
    /// A box hangs from the joint, carried or about to fall.
    bool hanging() const { return joint_ != nullptr; }
    b2MouseJoint* mouse_joint() const { return joint_; }
    b2Vec2 lift_point() const { return lift_point_; }
    /// The box with tag t (1000 … 1003), null before it is dropped in.
    engine::Sprite* box(int tag) const;
    b2Body* body_of(int tag) const;
    /// How many boxes have been dropped in (read from the tree's opacity, 255 down to 251).
    int boxes_dropped() const;
    b2Body* ground() const { return ground_; }
    /// The roof along the screen's top, null until every box has dropped in under it.
    const b2Fixture* roof() const { return roof_; }

  protected:
    bool build_puzzle() override;
    float start_lock_seconds() const override { return 3.0f; }
    bool checks_start_lock() const override { return true; }
    bool is_solved() const override;
    /// The tower's first move: box 4, on top in the left bin, carried over the middle bin.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;
    void after_step(float dt) override;
    void joint_destroyed(b2Joint* joint) override;

  private:
    void Add_body(const std::string& picture, engine::Vec2 at, int tag);
    void initPhysics();
    /// Where the carried box is pulled to for a finger at `p` (points): its x, lifted high.
    static b2Vec2 lifted(engine::Vec2 p);
    bool won() const;
    /// Lets the box that was let go fall once it hangs still over its bin.
    void let_go_when_still(float dt);
    /// A box is up above the bins, falling in.
    bool box_in_the_air() const;
    /// Closes the room at the screen's top once every box has dropped in under it.
    void close_roof_when_all_in();

    std::array<BinList, kBins> bins_{};
    std::array<engine::Ptr<engine::Sprite>, 4> boxes_;
    b2Body* ground_ = nullptr;
    b2Fixture* roof_ = nullptr;
    b2MouseJoint* joint_ = nullptr;
    b2Vec2 lift_point_{0, 0};
    int chosen_ = 0;
    int source_ = 1;
    int target_ = 1;
    int forbidden_ = 0;
    bool letting_go_ = false;
    /// Within kLiftPause of a lift.
    bool lift_pause_ = false;
    /// The touch that took the carried box; no other finger moves or drops it.
    int finger_ = -1;
    /// The carrying finger's touch among `touches`, or null.
    engine::Touch* carrying_finger(const std::vector<engine::Touch*>& touches) const;
    float let_go_for_ = 0;
};
