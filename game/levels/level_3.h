#pragma once
// Level 3: the tilt maze. A ball lies in a walled board with four holes; tilting the device sets
// the ball's velocity, and the ball rolls through the corridors. The green hole wins, any of the
// three dark holes loses. There is no gravity: only the tilt moves the ball. Touch only works the
// result popup.

#include <array>
#include <string>

#include "engine/input/events.h"
#include "game/levels/physics_level.h"

class level_3 : public PhysicsLevel {
  public:
    static constexpr int kBallTag = 1000;
    static constexpr int kBallZ = 10;
    static constexpr engine::Vec2 kBallStart{157, 552};
    /// The foot of the left column, where the way first leads the ball, and how far the ball
    /// rolls from its start before the hint hand showing that goes.
    static constexpr engine::Vec2 kFirstWayEnd{157, 150};
    static constexpr float kHintGoesAfter = 60;
    static constexpr const char* kHintVoice = "Hint_level_3.mp3";
    static constexpr float kBallRadius = 0.78125f;  // 25 points
    /// The ball shows as a circle this wide on the screen, the width of its physics circle
    /// once the layer is squeezed; it never turns, so it stays round as it rolls.
    static constexpr float kBallShown = 43;
    static constexpr engine::Vec2 kPanelAt{512, 326};
    static constexpr engine::Vec2 kFrameAt{512, 324};
    static constexpr engine::Vec2 kGoalAt{867, 541};
    static constexpr std::array<engine::Vec2, 3> kTrapsAt{{{729, 98}, {529, 332}, {346, 231}}};
    /// The ball's box must meet this rectangle to reach the goal.
    static constexpr engine::Rect kGoalZone{868, 535, 15, 15};
    /// A ball centre this close to a trap's centre in both x and y (inclusive) falls in.
    static constexpr float kTrapReach = 20;
    /// Metres per second of velocity per unit of tilt reading.
    static constexpr float kTiltSpeed = 10;
    /// Where a ball that has gone in is put: far off the board.
    static constexpr engine::Vec2 kGonePosition{312.5f, 312.5f};  // metres

    level_3();

    engine::Sprite* ball() const { return ball_.get(); }
    b2Body* ball_body() const { return ball_body_; }
    b2Body* panel_body() const { return panel_body_; }
    engine::Sprite* goal() const { return goal_.get(); }
    engine::Sprite* trap(int i) const { return traps_.at(static_cast<std::size_t>(i)).get(); }
    /// The ball has gone into the goal or a trap; no later frame changes the result.
    bool finished() const { return finished_ != 0; }

  protected:
    bool build_puzzle() override;
    float start_lock_seconds() const override { return 3.0f; }
    bool checks_start_lock() const override { return true; }
    /// Won only when the ball went into the green hole: a time-out with the ball still rolling
    /// is a lost game.
    bool is_solved() const override { return reached_goal_; }
    void after_step(float dt) override;
    /// The way the ball first has to go: down the left column, shown as a drag from the ball.
    std::optional<FirstMove> first_move() const override;
    /// No finger plays the maze: the voice says to roll the ball the way the hand shows.
    const char* hint_voice() const override { return kHintVoice; }

  private:
    void initPhysics();
    void Add_body(const std::string& picture, engine::Vec2 at, int tag);
    void on_tilt(const engine::Acceleration& reading);
    void reached_goal();
    void fell_in();

    engine::Ptr<engine::Sprite> ball_, panel_, frame_, goal_;
    std::array<engine::Ptr<engine::Sprite>, 3> traps_;
    b2Body* ball_body_ = nullptr;
    b2Body* panel_body_ = nullptr;
    int finished_ = 0;
    bool reached_goal_ = false;
};
