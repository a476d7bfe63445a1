/*
 * Builds the sorter's scene and physics world, turns button taps into bar pushes, and after each
 * step checks which ball has reached the exit. Once everything has come to rest after the build or
 * a push, the level's state is copied into a separate picture-less world that tries out runs of
 * pushes breadth first, and the level is lost if none succeeds. Both worlds use the same wall
 * list, bar shapes, ball material and gravity, so the forecast holds only while these stay in
 * step. A right button's opacity doubles as the record of which side its bar was last sent to.
 */
#include "game/levels/level_8.h"

#include <cmath>
#include <deque>
#include <set>
#include <tuple>

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/scene/sprite.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"
#include "game/physics/shape_cache.h"
#include "game/state/globals.h"

namespace {

constexpr const char* kShapeFile = "level_8_main.plist";
constexpr engine::Vec2 kRunOutAt{332, 105};
// The balls are drawn at depth 10, between these two values, so they roll in front of the back
// ring and behind the pipe and front ring.
constexpr int kRunOutFrontZ = 12;
constexpr int kRunOutBackZ = 9;
constexpr std::array<engine::Vec2, 8> kGroovesAt{{{271, 510},
                                                  {271, 449},
                                                  {271, 391},
                                                  {271, 326},
                                                  {751, 510},
                                                  {751, 449},
                                                  {751, 391},
                                                  {751, 326}}};
constexpr float kResultDelay = 0.5f;
constexpr float kVoiceDelay = 0.2f;
constexpr float kVoiceLength = 2.0f;
// Slower than this (metres a second) for this many steps, every ball and bar is at rest.
constexpr float kStillSpeed = 0.05f;
constexpr int kStillSteps = 10;
// The balls: density 1, no friction, no bounce.
constexpr float kBallDensity = 1.0f;

// The walls, in metres: floor, outer walls and ceiling, the bars' side walls, the ledges of the
// four rows, the ramp down to the exit, the ramp's post and the chute beyond the exit.
const std::vector<std::pair<b2Vec2, b2Vec2>> kWalls{
    {{5.5625f, 2.90625f}, {28.375f, 2.90625f}},      {{3.53125f, 4.8125f}, {3.53125f, 19.125f}},
    {{3.53125f, 19.125f}, {28.375f, 19.125f}},       {{28.375f, 19.125f}, {28.375f, 2.90625f}},
    {{25.15625f, 9.28125f}, {25.15625f, 16.65625f}}, {{7.65625f, 9.28125f}, {7.65625f, 16.65625f}},
    {{7.71875f, 15.0f}, {10.9375f, 15.0f}},          {{20.0f, 15.0625f}, {25.78125f, 15.0625f}},
    {{7.71875f, 13.125f}, {10.9375f, 13.125f}},      {{20.0f, 13.1875f}, {25.78125f, 13.1875f}},
    {{7.71875f, 11.25f}, {12.0625f, 11.25f}},        {{20.0f, 11.3125f}, {25.46875f, 11.3125f}},
    {{7.71875f, 9.28125f}, {12.0625f, 9.28125f}},    {{20.0f, 9.375f}, {25.46875f, 9.375f}},
    {{4.6875f, 3.3125f}, {20.40625f, 5.0f}},         {{4.6875f, 3.3125f}, {4.6875f, 0.0f}},
    {{0.40625f, 2.8125f}, {2.09375f, 0.96875f}},
};

}  // namespace

// The look-ahead world sets the same gravity of -20 in its own constructor; changing one without
// the other would make its forecasts wrong.
level_8::level_8() : PhysicsLevel(8, b2Vec2(0.0f, -20.0f)) {}

MINDLOFT_REGISTER_LEVEL(level_8)

bool level_8::build_puzzle() {
    auto frame = placed("Phase_2_frame.png", {512, 350});
    frame->set_scale(1.0f);
    add_child(frame);
    add_child(placed("Phase_8_pipe_back.png", kRunOutAt), kRunOutFrontZ);
    add_child(placed("Phase_8_round_back.png", kRunOutAt), kRunOutBackZ);
    add_child(placed("Phase_8_round_front.png", kRunOutAt), kRunOutFrontZ);
    for (const engine::Vec2& at : kGroovesAt) add_child(placed("Phase_8_line_back.png", at));
    auto board = placed("Phase_8_Board.png", {526, 418});
    board->set_scale(1.0f);
    add_child(board);
    for (std::size_t k = 0; k < kRows; ++k) {
        left_buttons_[k] = placed("Phase_8_pre.png", kLeftButtonsAt[k]);
        add_child(left_buttons_[k]);
        right_buttons_[k] = placed("Phase_8_next.png", kRightButtonsAt[k]);
        add_child(right_buttons_[k]);
        // Pictures count from 1 while k counts from 0, so k = 0 loads Phse_8_line_1.png. The same
        // name without the extension finds the bar's collision shape later.
        bars_[k] = placed(numbered("Phse_8_line_%d.png", static_cast<int>(k + 1)), kBarsAt[k]);
        bars_[k]->set_visible(true);
        add_child(bars_[k]);
    }
    // Row 2's bar starts pushed to the right.
    right_buttons_[1]->set_opacity(kMarked);

    // Walls, then balls, then bars: the look-ahead world creates its bodies in this same order,
    // since Box2D's results can depend on it.
    initPhysics();
    green_ = Add_body("Phase_8_ball_green.png", kGreenAt, kGreenTag);
    for (std::size_t i = 0; i < blacks_.size(); ++i) {
        blacks_[i] = Add_body("Phase_8_ball_black.png", kBlacksAt[i], kBlackTags[i]);
    }
    attach_debug_draw();
    // Needs the bar sprites made in the loop above, because each bar body is tied to its sprite.
    create_box2d_plist();
    return true;
}

void level_8::initPhysics() {
    add_edges(kWalls);
}

engine::Ptr<engine::Sprite> level_8::Add_body(const std::string& picture, engine::Vec2 at,
                                              int tag) {
    auto ball = placed(picture, at);
    ball->set_tag(tag);
    add_child(ball, kBallZ);

    b2Body* body = add_ball(ball.get(), at, kBallRadius, {kBallDensity, 0.0f, 0.0f});
    // Tags 1000, 1001 and 1002 become slots 0, 1 and 2, so green is first and the blacks follow.
    // The pose arrays rely on that order, and a tag outside the range throws.
    ball_bodies_.at(static_cast<std::size_t>(tag - kGreenTag)) = body;
    return ball;
}

// Gives each bar a dynamic body at its sprite's starting place, with the fixtures listed for it in
// the shape file. The bars rest on the ledges by gravity and contact alone; nothing here ties them
// to a rail.
void level_8::create_box2d_plist() {
    ShapeCache* shapes = ShapeCache::sharedShapeCache();
    shapes->addShapesWithFile(kShapeFile);
    for (std::size_t k = 0; k < kRows; ++k) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = to_metres(kBarsAt[k]);
        bar_bodies_[k] = world().CreateBody(&def);
        attach_sprite(bar_bodies_[k], bars_[k].get());
        shapes->addFixturesToBody(bar_bodies_[k],
                                  numbered("Phse_8_line_%d", static_cast<int>(k + 1)));
        bar_bodies_[k]->SetAwake(true);
    }
}

std::optional<LevelFrame::FirstMove> level_8::first_move() const {
    // There is no button to point at until the puzzle has been built.
    if (!right_buttons_[2]) return std::nullopt;
    return FirstMove{right_buttons_[2]->position(), std::nullopt};
}

// Handles one button per touch event: rows are tried from the top, right button before left, and
// the first hit ends the search. A tap always clicks and pulses, but moves the bar only if it is
// not already on that side.
void level_8::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 p = first_touch_in_layer(touches);
    for (std::size_t k = 0; k < kRows; ++k) {
        engine::Sprite* right = right_buttons_[k].get();
        engine::Sprite* left = left_buttons_[k].get();
        // A button in its press pulse takes no second tap.
        if (right->bounding_box().contains(p) && right->number_of_running_actions() == 0) {
            helper_class::Tap_sound();
            helper_class::Scale_in_out_once(right);
            // Full opacity means the bar was last sent left, so it can go right. Row 2 starts
            // marked, so an opening tap on its right button only pulses, while its left button
            // sends the bar back.
            if (right->opacity() == 255) {
                bar_bodies_[k]->SetLinearVelocity(b2Vec2(kPushSpeed, 0));
                right->set_opacity(kMarked);
                // A push changes what can still happen, so the next time the machine comes to rest
                // it has to be searched again.
                look_ahead_due_ = true;
            }
            return;
        }
        if (left->bounding_box().contains(p) && left->number_of_running_actions() == 0) {
            helper_class::Tap_sound();
            helper_class::Scale_in_out_once(left);
            if (right->opacity() == kMarked) {
                bar_bodies_[k]->SetLinearVelocity(b2Vec2(-kPushSpeed, 0));
                right->set_opacity(255);
                look_ahead_due_ = true;
            }
            return;
        }
    }
}

void level_8::after_step(float) {
    // The first ball out decides; balls go on falling, but nothing counts any more.
    if (over() || result()) return;
    // Green is tested before the blacks, so if both touch the exit zone in the same step the child
    // wins.
    if (green_->bounding_box().intersects(kExitZone) && green_->opacity() == 255) {
        green_out();
        return;
    }
    for (const auto& black : blacks_) {
        if (black->bounding_box().intersects(kExitZone) && black->opacity() == 255) {
            black_out();
            return;
        }
    }
    // A machine at rest with no run of pushes left that lets the green ball out first is lost
    // now: the child hears it at once instead of waiting out the clock.
    bool moving = false;
    for (const b2Body* body : ball_bodies_) moving |= body->GetLinearVelocity().Length() > kStillSpeed;
    for (const b2Body* body : bar_bodies_) moving |= body->GetLinearVelocity().Length() > kStillSpeed;
    // Ten still steps in a row are required, because a ball at the turning point of its movement
    // can be slow for a moment; one moving body starts the count again.
    still_steps_ = moving ? 0 : still_steps_ + 1;
    if (!look_ahead_due_ || still_steps_ < kStillSteps) return;
    // Cleared before the search so that it runs once per rest instead of on every later still
    // step; the search can be long.
    look_ahead_due_ = false;
    std::array<bool, kRows> right{};
    for (std::size_t k = 0; k < kRows; ++k) right[k] = right_buttons_[k]->opacity() == kMarked;
    // Tests whether there is an answer, not whether the list has entries: an empty list means
    // green gets out without another push, and the level goes on.
    if (!SorterMachine::fewest_pushes(SorterMachine::of(*this), right)) black_out();
}

// Reads the live bodies into layer units. Velocities and spins share one index: 0 to 2 are the
// balls, 3 to 6 the bars of rows 1 to 4.
SorterMachine::Pose SorterMachine::of(const level_8& level) {
    Pose p;
    for (std::size_t i = 0; i < p.balls.size(); ++i) {
        const b2Body* ball = level.ball_body(level_8::kGreenTag + static_cast<int>(i));
        p.balls[i] = PhysicsLevel::to_points(ball->GetPosition());
        p.velocities[i] = ball->GetLinearVelocity();
        p.spins[i] = ball->GetAngularVelocity();
    }
    for (std::size_t k = 0; k < p.bars.size(); ++k) {
        const b2Body* bar = level.bar_body(static_cast<int>(k + 1));
        p.bars[k] = PhysicsLevel::to_points(bar->GetPosition());
        p.bar_angles[k] = bar->GetAngle();
        p.velocities[3 + k] = bar->GetLinearVelocity();
        p.spins[3 + k] = bar->GetAngularVelocity();
    }
    return p;
}

void level_8::green_out() {
    if (helper_class* fx = effects()) fx->parti_full_main(0.5f);
    // This mark is what is_solved() reads, and the ground strip's mark is what over() reads, so
    // both are set before the win is reported.
    green_->set_opacity(kMarked);
    ground_strip()->set_opacity(kMarked);
    level_solved({kResultDelay, kResultDelay, kVoiceDelay, common_tree()});
}

// Serves both ways of losing: a black ball at the exit, and a resting machine that can no longer
// be won. Green keeps its full opacity, so is_solved() stays false.
void level_8::black_out() {
    ground_strip()->set_opacity(kMarked);
    for (const auto& black : blacks_) black->set_opacity(kMarked);
    // A kind "try again", not the praise; the countdown runs on under the popup.
    try_again_voice(common_tree(), kVoiceDelay, kVoiceLength);
    level_failed(kResultDelay);
}

namespace {

// Makes the same ball as Add_body, with equal radius, density, friction and bounce but no sprite.
b2Body* add_machine_ball(b2World& world, b2Vec2 at) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = at;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = level_8::kBallRadius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = kBallDensity;
    fixture.friction = 0;
    fixture.restitution = 0;
    body->CreateFixture(&fixture);
    return body;
}

}  // namespace

SorterMachine::SorterMachine(const Pose& pose)
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, -20.0f))) {
    world_->SetAllowSleeping(true);
    world_->SetContinuousPhysics(true);
    PhysicsLevel::add_edges(*world_, kWalls);
    for (std::size_t i = 0; i < balls_.size(); ++i) {
        balls_[i] = add_machine_ball(*world_, PhysicsLevel::to_metres(pose.balls[i]));
    }
    ShapeCache* shapes = ShapeCache::sharedShapeCache();
    // Loads the shape file only if the first bar's shape is not cached yet, so a machine can also
    // be built before any level has loaded it.
    if (!shapes->shape("Phse_8_line_1")) shapes->addShapesWithFile(kShapeFile);
    for (std::size_t k = 0; k < bars_.size(); ++k) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = PhysicsLevel::to_metres(pose.bars[k]);
        def.angle = pose.bar_angles[k];
        bars_[k] = world_->CreateBody(&def);
        shapes->addFixturesToBody(bars_[k], "Phse_8_line_" + std::to_string(k + 1));
    }
    // Speeds are set after the fixtures, because Box2D adjusts a spinning body's linear velocity
    // when added fixtures move its centre of mass.
    for (std::size_t i = 0; i < balls_.size() + bars_.size(); ++i) {
        b2Body* body = i < balls_.size() ? balls_[i] : bars_[i - balls_.size()];
        body->SetLinearVelocity(pose.velocities[i]);
        body->SetAngularVelocity(pose.spins[i]);
    }
}

// The world owns its bodies and frees them with itself, so the raw pointers need no clean-up.
SorterMachine::~SorterMachine() = default;

void SorterMachine::push(int row, bool right) {
    b2Body* bar = bars_.at(static_cast<std::size_t>(row - 1));
    bar->SetLinearVelocity(b2Vec2(right ? level_8::kPushSpeed : -level_8::kPushSpeed, 0));
    bar->SetAwake(true);
}

// Steps with the game's own time step and solver iterations, and stops at the first step in which
// a ball leads below the bars. Returns none if that does not happen within the given steps.
SorterMachine::Ahead SorterMachine::run(int steps) {
    // Positions are compared in metres. The ball radius, 25 points for 0.78125 m, gives 32 points
    // to the metre, so 272 becomes 8.5.
    const float below = level_8::kBelowTheBars / PhysicsLevel::kPtmRatio;
    const float diameter = 2 * level_8::kBallRadius;
    for (int i = 0; i < steps; ++i) {
        world_->Step(static_cast<float>(engine::Director::kStep),
                     PhysicsLevel::kVelocityIterations, PhysicsLevel::kPositionIterations);
        const b2Vec2 green = balls_[0]->GetPosition();
        for (const b2Body* black_ball : {balls_[1], balls_[2]}) {
            const b2Vec2 black = black_ball->GetPosition();
            if (black.y >= below) continue;
            // Both under the bars: the ramp runs down to the left, so the ball further left is
            // ahead, and of two in one column the lower one.
            const bool ahead = green.y >= below || black.x + diameter <= green.x ||
                               (std::abs(black.x - green.x) < diameter && black.y < green.y);
            // The diameter is 1.5625. With both balls below and green at x = 10, a black at 8.3
            // leads outright, since 9.8625 is not beyond 10; a black at 9 overlaps green's column
            // and leads only if it is lower.
            if (ahead) return Ahead::black;
        }
        // Reached only when neither black ball leads, so green below the bars now wins even if a
        // black is down there behind it.
        if (green.y < below) return Ahead::green;
    }
    return Ahead::none;
}

SorterMachine::Pose SorterMachine::pose() const {
    Pose p;
    for (std::size_t i = 0; i < balls_.size(); ++i) {
        p.balls[i] = PhysicsLevel::to_points(balls_[i]->GetPosition());
    }
    for (std::size_t k = 0; k < bars_.size(); ++k) {
        p.bars[k] = PhysicsLevel::to_points(bars_[k]->GetPosition());
        p.bar_angles[k] = bars_[k]->GetAngle();
    }
    for (std::size_t i = 0; i < balls_.size() + bars_.size(); ++i) {
        const b2Body* body = i < balls_.size() ? balls_[i] : bars_[i - balls_.size()];
        p.velocities[i] = body->GetLinearVelocity();
        p.spins[i] = body->GetAngularVelocity();
    }
    return p;
}

// Breadth-first search over pushes, each tried in a fresh machine started from a stored pose,
// since a Box2D world cannot be stepped back. Shorter runs are tried before longer ones, so the
// first win found uses the fewest pushes.
std::optional<std::vector<int>> SorterMachine::fewest_pushes(
    const Pose& pose, std::array<bool, level_8::kRows> pushed_right) {
    {
        // First lets things run on untouched, in case green is already on its way out.
        SorterMachine machine(pose);
        if (machine.run(kPushSteps) == Ahead::green) return std::vector<int>{};
    }
    struct Node {
        Pose pose;
        std::array<bool, level_8::kRows> right;
        std::vector<int> rows;
    };
    // Two runs that leave the balls and bars in the same places (to a few units) and the bars
    // on the same sides go on alike: the second is not looked at again.
    using Key = std::vector<int>;
    auto key = [](const Pose& p, const std::array<bool, level_8::kRows>& right) {
        Key k;
        auto add = [&k](engine::Vec2 at) {
            // Rounds to a grid of 4 units: x = 494 and x = 495 both give 124, while 493 gives 123.
            // Bar angles and speeds are left out of the key.
            k.push_back(static_cast<int>(std::lround(at.x / 4)));
            k.push_back(static_cast<int>(std::lround(at.y / 4)));
        };
        for (const engine::Vec2& at : p.balls) add(at);
        for (const engine::Vec2& at : p.bars) add(at);
        for (bool r : right) k.push_back(r);
        return k;
    };
    // Holds the starting state too, so pushing a bar out and back to the same arrangement is not
    // explored again.
    std::set<Key> seen{key(pose, pushed_right)};
    std::deque<Node> open{{pose, pushed_right, {}}};
    while (!open.empty()) {
        Node node = std::move(open.front());
        open.pop_front();
        // Each row offers one push, towards the side its bar is not on, so a state has four
        // successors. With five pushes at most, that is 4 + 16 + 64 + 256 + 1024 = 1364 trial runs
        // at worst, before repeats are dropped.
        for (int row = 1; row <= level_8::kRows; ++row) {
            const auto r = static_cast<std::size_t>(row - 1);
            SorterMachine machine(node.pose);
            machine.push(row, !node.right[r]);
            const Ahead ahead = machine.run(kPushSteps);
            Node next{machine.pose(), node.right, node.rows};
            next.right[r] = !next.right[r];
            next.rows.push_back(row);
            if (ahead == Ahead::green) return next.rows;
            // A run ends here when black leads or it has reached five pushes. The win test comes
            // first, so a fifth push that frees green still counts.
            if (ahead == Ahead::black || static_cast<int>(next.rows.size()) >= kMostPushes) continue;
            if (seen.insert(key(next.pose, next.right)).second) open.push_back(std::move(next));
        }
    }
    return std::nullopt;
}
