#pragma once
// Level 17: the gear train. A start gear and an end gear turn on the board; between them lie
// sixteen more pegs. The child drags new gears of three sizes from three buttons onto the pegs;
// seven pegs form the train from the start gear to the end gear, each wanting one size. A gear
// on a peg stays for good, and on a train peg it turns that peg's way, its teeth in mesh with its
// neighbours'. Seven right gears on the train win the level.

#include <array>
#include <vector>

#include "game/levels/level_frame.h"

class level_17 : public LevelFrame {
  public:
    static constexpr int kPegs = 18;
    static constexpr int kKinds = 3;
    /// Right gears that win the level.
    static constexpr int kTrainGears = 7;
    /// The probe dot and the dragged gear ride this far above the finger (layer units).
    static constexpr float kProbeLift = 75;
    /// How far two gears' extents may reach into each other before a drop is refused: each
    /// gear's half width counts 16 less.
    static constexpr float kOverlapAllowance = 16;
    /// One turn of the start and end gears (and of every gear of kind 1).
    static constexpr float kTurnSeconds = 2.0f;
    /// Teeth of the gears of kind 1, 2, 3 (index 0 unused); the pictures are drawn to match.
    static constexpr std::array<int, kKinds + 1> kGearTeeth{0, 8, 14, 20};

    enum class Turn { none, clockwise, counter_clockwise };

    /// What a peg is: where it is, which kind of gear the train wants there (0: none; pegs 2 and
    /// 11 hold the start and end gears) and which way a gear on it turns.
    struct PegData {
        engine::Vec2 at;
        int wants;
        Turn turn;
    };
    /// Pegs 1 … 18 at index 0 … 17.
    static const std::array<PegData, kPegs>& peg_table();
    /// The train's pegs from the start gear's neighbour to the end gear's, in mesh order.
    static const std::array<int, kTrainGears>& train_order();
    /// The tag an answer mark carries: 10 × the wanted kind + 1 (clockwise) or 2 (counter-
    /// clockwise); 0 on pegs outside the train.
    static int answer_tag(const PegData& peg);
    /// Seconds a gear of `kind` needs for one turn: the bigger the gear, the slower it turns,
    /// so that its teeth keep step with the small gear's.
    static float turn_seconds(int kind);

    level_17();

    // --- State (tests, the autoplay) --------------------------------------------------------
    int gear_counter() const { return gear_counter_; }
    int right_gears() const { return right_gears_; }
    /// The kind of the gear being dragged, 0 when none.
    int drag_mode() const { return drag_mode_; }
    bool solved() const { return solved_; }
    bool dropped_on_peg() const { return dropped_on_peg_; }
    /// Peg i (1 … 18) holds a gear.
    bool peg_occupied(int i) const { return occupied_.at(static_cast<std::size_t>(i - 1)); }
    engine::Sprite* peg(int i) const { return pegs_.at(static_cast<std::size_t>(i - 1)).get(); }
    engine::Sprite* answer_mark(int i) const {
        return marks_.at(static_cast<std::size_t>(i - 1)).get();
    }
    /// Button of kind k (1 … 3).
    engine::Sprite* button(int k) const {
        return buttons_.at(static_cast<std::size_t>(k - 1)).get();
    }
    engine::Sprite* probe() const { return probe_.get(); }
    engine::Sprite* board() const { return board_.get(); }
    engine::Sprite* start_gear() const { return start_gear_.get(); }
    engine::Sprite* end_gear() const { return end_gear_.get(); }
    engine::Sprite* dragged_gear() const { return dragged_.get(); }
    /// Every gear the buttons made, oldest first (those that vanished included).
    const std::vector<engine::Ptr<engine::Sprite>>& gears() const { return gears_; }
    /// Kind of a gear the buttons made (1 … 3), 0 for any other sprite.
    int kind_of(const engine::Sprite* gear) const;

  protected:
    bool build_puzzle() override;
    int success_counter() const override { return right_gears_; }
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;
    /// The per-frame check for the win.
    void update(float dt) override;

  private:
    /// The touch of the finger that drags, or null when it is not in the event.
    engine::Touch* drag_touch(const std::vector<engine::Touch*>& touches) const;
    void drop();
    /// True when a gear of half width `half` on peg `at` would reach too far into a gear the
    /// child placed before the dragged one.
    bool crowds_earlier_gear(engine::Vec2 at, float half) const;
    /// The angle at which a gear of `kind` on train peg `peg` meshes with its neighbours now.
    float meshing_rotation(int peg, int kind) const;
    void win();

    std::array<engine::Ptr<engine::Sprite>, kPegs> pegs_, marks_;
    std::array<bool, kPegs> occupied_{};
    std::array<engine::Ptr<engine::Sprite>, kKinds> buttons_;
    engine::Ptr<engine::Sprite> board_, probe_, start_gear_, end_gear_, dragged_;
    std::vector<engine::Ptr<engine::Sprite>> gears_;
    std::vector<int> kinds_;
    /// Tooth phase at rest (in teeth) of the right gear on each peg; see meshing_rotation.
    std::array<double, kPegs> rest_phase_{};
    int drag_mode_ = 0;
    int drag_finger_ = -1;
    int gear_counter_ = 0;
    int right_gears_ = 0;
    bool dropped_on_peg_ = false;
    bool solved_ = false;
};
