#pragma once
// Level 17: the gear train. A start gear and an end gear turn on the board; between them lie
// sixteen more pegs. The child drags new gears of three sizes from three buttons onto the pegs;
// seven pegs form the train from the start gear to the end gear, each wanting one size. A gear
// lands on the free peg under its centre, which is under the finger; on a train peg it turns
// that peg's way, its teeth in mesh with its neighbours'. A gear that finds no free peg, or that
// would cut into a gear already there, goes back to its button with a soft "not there" (the
// right gear on a train peg instead sends a crowding gear that is not part of the train back).
// A tap on a placed gear takes it back to its button; dragged, it goes with the finger and lands
// as a new one does. Seven right gears on the train win.
//
// The gears live in a node that undoes the layer's squeeze in x, so they are round on the screen
// and turn without wobbling; their centres, radii and the overlap test are all worked out in
// that round space, from the tooth counts and the module below, which are also what the gear
// pictures are drawn from.

#include <array>
#include <vector>

#include "game/levels/level_frame.h"

class level_17 : public LevelFrame {
  public:
    static constexpr int kPegs = 18;
    static constexpr int kKinds = 3;
    /// Right gears that win the level.
    static constexpr int kTrainGears = 7;
    /// Pitch radius per tooth (round units): a gear of n teeth has pitch radius n × kModule / 2,
    /// so all three sizes have the same tooth spacing. Two gears mesh when their centres are the
    /// sum of their pitch radii apart.
    static constexpr float kModule = 8;
    /// Two gears cut into each other, and a drop is refused, when their centres are closer than
    /// the sum of their pitch radii less this.
    static constexpr float kMeshSlack = 4;
    /// A refused gear shakes, then glides back to its button in this long.
    static constexpr float kGlideBack = 0.35f;
    /// A finger on a placed gear that moves less than this (round units) is a tap; beyond it,
    /// it carries the gear off its peg.
    static constexpr float kTapSlop = 8;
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
    static float pitch_radius(int kind);
    /// A level-layer point in the gears' round space, and back.
    static engine::Vec2 to_round(engine::Vec2 layer_point);
    static engine::Vec2 from_round(engine::Vec2 round_point);
    /// Where the start and end gears turn (level-layer units).
    static engine::Vec2 start_gear_at();
    static engine::Vec2 end_gear_at();

    level_17();

    // --- State (tests, the autoplay) --------------------------------------------------------
    int gear_counter() const { return gear_counter_; }
    int right_gears() const { return right_gears_; }
    /// The kind of the gear being dragged, 0 when none.
    int drag_mode() const { return drag_mode_; }
    bool solved() const { return solved_; }
    bool dropped_on_peg() const { return dropped_on_peg_; }
    /// Peg i (1 … 18) holds a gear.
    bool peg_occupied(int i) const { return gear_on(i) != nullptr; }
    /// The gear on peg i, null when it is free (pegs 2 and 11 hold the start and end gears).
    engine::Sprite* gear_on(int i) const { return on_peg_.at(static_cast<std::size_t>(i - 1)); }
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
    /// The node the gears are drawn in (round space).
    engine::Node* gear_space() const { return gear_space_.get(); }
    /// Every gear the buttons made, oldest first (those gone back to their buttons included).
    const std::vector<engine::Ptr<engine::Sprite>>& gears() const { return gears_; }
    /// Kind of a gear the buttons made (1 … 3), 0 for any other sprite.
    int kind_of(const engine::Sprite* gear) const;

  protected:
    bool build_puzzle() override;
    int success_counter() const override { return right_gears_; }
    /// The first train peg's gear: from its button onto its peg.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_moved(const std::vector<engine::Touch*>& touches) override;
    void puzzle_touches_ended(const std::vector<engine::Touch*>& touches) override;
    /// The per-frame check for the win.
    void update(float dt) override;

  private:
    /// The touch of the finger that drags, or null when it is not in the event.
    engine::Touch* drag_touch(const std::vector<engine::Touch*>& touches) const;
    void drop();
    /// The pegs whose gears a gear of `kind` on peg `peg` would cut into.
    std::vector<int> crowded_pegs(int peg, int kind) const;
    /// The placed gear under a finger at `p` (layer units), or 0: its peg.
    int placed_gear_under(engine::Vec2 p) const;
    /// Puts the dragged gear of `kind` on peg i.
    void seat(int i, int kind);
    /// Takes the gear off peg i and back to its button.
    void take_off(int i);
    /// Takes the gear off peg i into the finger: it becomes the dragged gear.
    void lift(int i);
    /// Sends `gear` back to the button of `kind`, shaking first when it was refused.
    void back_to_button(engine::Sprite* gear, int kind, bool refused);
    /// The angle at which a gear of `kind` on train peg `peg` meshes with its neighbours now.
    float meshing_rotation(int peg, int kind) const;
    void win();

    std::array<engine::Ptr<engine::Sprite>, kPegs> pegs_, marks_;
    std::array<engine::Sprite*, kPegs> on_peg_{};
    std::array<engine::Ptr<engine::Sprite>, kKinds> buttons_;
    engine::Ptr<engine::Sprite> board_, probe_, start_gear_, end_gear_, dragged_;
    engine::Ptr<engine::Node> gear_space_;
    std::vector<engine::Ptr<engine::Sprite>> gears_;
    std::vector<int> kinds_;
    /// Tooth phase at rest (in teeth) of the right gear on each peg; see meshing_rotation.
    std::array<double, kPegs> rest_phase_{};
    int drag_mode_ = 0;
    int drag_finger_ = -1;
    int pressed_peg_ = 0;  // a placed gear pressed and not yet moved: a tap so far
    engine::Vec2 pressed_at_;
    int gear_counter_ = 0;
    int right_gears_ = 0;
    bool dropped_on_peg_ = false;
    bool solved_ = false;
};
