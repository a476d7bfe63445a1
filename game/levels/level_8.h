#pragma once
// Level 8: the falling-ball sorter. Three balls, one green and two black, lie in the cut-outs of
// the top bar; four bars with holes lie one under the other on ledges, and each row has a button
// at either end that pushes its bar that way. Balls drop through holes that line up and roll
// down a ramp to the exit at the bottom left: the green ball out first wins, a black one loses.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/levels/physics_level.h"

class level_8 : public PhysicsLevel {
  public:
    static constexpr int kGreenTag = 1000;
    static constexpr int kBlackTags[2] = {1001, 1002};
    static constexpr int kBallZ = 10;
    static constexpr int kRows = 4;
    static constexpr float kBallRadius = 0.78125f;  // 25 points
    /// A push sets the bar's speed to this many metres a second (64 points a second).
    static constexpr float kPushSpeed = 2.0f;
    /// A ball whose box meets this rectangle is out.
    static constexpr engine::Rect kExitZone{24, 82, 75, 50};
    static constexpr std::array<engine::Vec2, kRows> kBarsAt{
        {{494, 507}, {555, 449}, {494, 389}, {509, 330}}};
    static constexpr std::array<engine::Vec2, kRows> kLeftButtonsAt{
        {{146, 511}, {146, 450}, {146, 389}, {146, 326}}};
    static constexpr std::array<engine::Vec2, kRows> kRightButtonsAt{
        {{875, 511}, {875, 450}, {875, 389}, {875, 326}}};
    static constexpr engine::Vec2 kGreenAt{510, 505};
    static constexpr std::array<engine::Vec2, 2> kBlacksAt{{{374, 505}, {568, 505}}};
    /// A ball whose centre is lower than this has passed under the lowest bar, where nothing
    /// can stop it any more: it rolls down the ramp to the exit, ahead of any ball still above.
    static constexpr float kBelowTheBars = 272;

    level_8();

    engine::Sprite* green_ball() const { return green_.get(); }
    engine::Sprite* black_ball(int i) const {
        return blacks_.at(static_cast<std::size_t>(i)).get();
    }
    /// The body of the ball with that tag (1000, 1001, 1002).
    b2Body* ball_body(int tag) const {
        return ball_bodies_.at(static_cast<std::size_t>(tag - kGreenTag));
    }
    /// Bar k (1 … 4), its body and its row's buttons.
    engine::Sprite* bar(int k) const { return bars_.at(static_cast<std::size_t>(k - 1)).get(); }
    b2Body* bar_body(int k) const { return bar_bodies_.at(static_cast<std::size_t>(k - 1)); }
    engine::Sprite* left_button(int k) const {
        return left_buttons_.at(static_cast<std::size_t>(k - 1)).get();
    }
    engine::Sprite* right_button(int k) const {
        return right_buttons_.at(static_cast<std::size_t>(k - 1)).get();
    }
    /// A ball has reached the exit; no later frame changes the result.
    bool over() const { return ground_strip() && ground_strip()->opacity() != 255; }

  protected:
    bool build_puzzle() override;
    float start_lock_seconds() const override { return 1.0f; }
    bool checks_start_lock() const override { return true; }
    engine::Vec2 time_frame_position() const override { return {512, 710}; }
    /// Won when the green ball was out first.
    bool is_solved() const override { return green_ && green_->opacity() == kMarked; }
    /// The winning run's first push: row 3 to the right.
    std::optional<FirstMove> first_move() const override;
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;
    void after_step(float dt) override;

  private:
    void initPhysics();
    engine::Ptr<engine::Sprite> Add_body(const std::string& picture, engine::Vec2 at, int tag);
    void create_box2d_plist();
    void green_out();
    void black_out();

    engine::Ptr<engine::Sprite> green_;
    std::array<engine::Ptr<engine::Sprite>, 2> blacks_;
    std::array<engine::Ptr<engine::Sprite>, kRows> bars_, left_buttons_, right_buttons_;
    std::array<b2Body*, kRows> bar_bodies_{};
    std::array<b2Body*, 3> ball_bodies_{};  // by tag - kGreenTag
    // Once the machine is at rest after it was built or pushed, the level looks ahead once.
    bool look_ahead_due_ = true;
    int still_steps_ = 0;
};

/// The machine alone, in a world of its own: the walls, the four bars and the three balls where
/// they are, for looking ahead at what a run of pushes will do. Built from the same walls, bar
/// shapes and balls as the level.
class SorterMachine {
  public:
    /// Where the balls (green, black, black) and bars (rows 1 … 4) are, in layer units, with
    /// the bars' angles in radians and, for a pose taken from a machine, how everything moves.
    struct Pose {
        std::array<engine::Vec2, 3> balls;
        std::array<engine::Vec2, level_8::kRows> bars;
        std::array<float, level_8::kRows> bar_angles{};
        std::array<b2Vec2, 3 + level_8::kRows> velocities = at_rest();
        std::array<float, 3 + level_8::kRows> spins{};

        /// Box2D's vectors start unset: every speed zero.
        static std::array<b2Vec2, 3 + level_8::kRows> at_rest() {
            std::array<b2Vec2, 3 + level_8::kRows> none;
            none.fill(b2Vec2(0.0f, 0.0f));
            return none;
        }
    };
    /// Who leads the race to the exit once a ball is under the lowest bar: green when it is
    /// there with no black ball, black when a black one is there ahead of it.
    enum class Ahead { none, green, black };

    /// Steps the look-ahead gives each push to slide its bar and let the balls settle.
    static constexpr int kPushSteps = 100;
    /// Longest run of pushes looked at.
    static constexpr int kMostPushes = 5;

    /// The rows (1 … 4) to push in turn, each the way its bar is not, from `pose` with the bars
    /// on the sides `pushed_right` says: the fewest pushes after which the green ball leads the
    /// race out; empty when no push is needed, nullopt when no run of kMostPushes does it.
    static std::optional<std::vector<int>> fewest_pushes(
        const Pose& pose, std::array<bool, level_8::kRows> pushed_right);

    /// Where every ball and bar of the level is and how it moves.
    static Pose of(const level_8& level);

    explicit SorterMachine(const Pose& pose);
    ~SorterMachine();
    SorterMachine(const SorterMachine&) = delete;
    SorterMachine& operator=(const SorterMachine&) = delete;

    /// What a row's button does: the bar is given the push's speed towards that side.
    void push(int row, bool right);
    /// Runs the machine for up to `steps` logic steps, stopping once the race is decided.
    Ahead run(int steps);
    Pose pose() const;

  private:
    std::unique_ptr<b2World> world_;
    std::array<b2Body*, 3> balls_{};
    std::array<b2Body*, level_8::kRows> bars_{};
};
