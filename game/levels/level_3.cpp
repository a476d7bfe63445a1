#include "game/levels/level_3.h"

#include <cmath>

#include "engine/actions/action.h"
#include "engine/scene/sprite.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"
#include "game/physics/shape_cache.h"

namespace {

constexpr const char* kShapeFile = "level_3_main.plist";
constexpr const char* kPanelShape = "Phase_3_panel";
// The board's edges, in metres: the rectangle from (113, 65) to (908, 584) points.
constexpr float kLeft = 3.53125f, kRight = 28.375f, kBottom = 2.03125f, kTop = 18.25f;
constexpr float kResultDelay = 0.75f;
constexpr float kVoiceDelay = 0.2f;
constexpr float kVoiceLength = 2.0f;

}  // namespace

level_3::level_3() : PhysicsLevel(3, b2Vec2(0.0f, -0.0f)) {}

MINDLOFT_REGISTER_LEVEL(level_3)

bool level_3::build_puzzle() {
    // The tilt drives the ball from the moment the scene is built.
    add_listener(engine::AccelerationListener::create(
        [this](const engine::Acceleration& reading) { on_tilt(reading); }));
    initPhysics();

    frame_ = placed("Phase_3_frame.png", kFrameAt);
    add_child(frame_);
    goal_ = placed("Phase_3_ball_green.png", kGoalAt);
    add_child(goal_);
    for (std::size_t i = 0; i < traps_.size(); ++i) {
        traps_[i] = placed("Phase_3_ball_two.png", kTrapsAt[i]);
        add_child(traps_[i]);
    }

    Add_body("Phase_3_ball_main.png", kBallStart, kBallTag);
    attach_debug_draw();

    ShapeCache* shapes = ShapeCache::sharedShapeCache();
    shapes->addShapesWithFile(kShapeFile);
    panel_ = engine::Sprite::create("Phase_3_panel.png");
    panel_->set_position(kPanelAt);
    add_child(panel_);
    b2BodyDef panel_def;
    panel_def.type = b2_staticBody;
    panel_def.position = to_metres(kPanelAt);
    panel_body_ = world().CreateBody(&panel_def);
    attach_sprite(panel_body_, panel_.get());
    shapes->addFixturesToBody(panel_body_, kPanelShape);
    return true;
}

void level_3::initPhysics() {
    add_edges({{{kLeft, kBottom}, {kRight, kBottom}},
               {{kLeft, kBottom}, {kLeft, kTop}},
               {{kLeft, kTop}, {kRight, kTop}},
               {{kRight, kTop}, {kRight, kBottom}}});
}

void level_3::Add_body(const std::string& picture, engine::Vec2 at, int tag) {
    ball_ = engine::Sprite::create(picture);
    // The picture is a circle; the layer squeezes x to kSqueeze, which this undoes.
    const float scale = kBallShown / ball_->content_size().height;
    ball_->set_scale_x(scale / kSqueeze);
    ball_->set_scale_y(scale);
    ball_->set_position(at);
    ball_->set_tag(tag);
    add_child(ball_, kBallZ);

    ball_body_ = add_ball(ball_.get(), at, kBallRadius, {100.0f, 1.0f, 0.5f});
}

void level_3::on_tilt(const engine::Acceleration& reading) {
    // Box2D wakes the ball for a non-zero velocity only: holding the device flat stops a rolling
    // ball and leaves a sleeping one asleep.
    ball_body_->SetLinearVelocity(b2Vec2(kTiltSpeed * static_cast<float>(reading.x),
                                         kTiltSpeed * static_cast<float>(reading.y)));
}

std::optional<LevelFrame::FirstMove> level_3::first_move() const {
    return FirstMove{kBallStart, kFirstWayEnd};
}

void level_3::after_step(float) {
    // The ball rolls without its picture turning: turned in the squeezed layer, a round picture
    // would wobble like an egg (and the light on it stays where the light is).
    ball_->set_rotation(0);
    // No touch plays the maze, so the hint hand goes once the ball has rolled off its start.
    if (hint_given()) {
        const engine::Vec2 off = ball_->position() - kBallStart;
        if (std::hypot(off.x, off.y) > kHintGoesAfter) hide_hint();
    }
    // Once the ball is in a hole, or the time is up, nothing the ball does counts any more.
    if (finished_ != 0 || result()) return;
    // The goal first, so a ball that meets the goal and a trap in one frame has won.
    if (ball_->bounding_box().intersects(kGoalZone)) {
        reached_goal();
        return;
    }
    const engine::Vec2 at = ball_->position();
    for (const engine::Vec2& trap : kTrapsAt) {
        if (std::fabs(at.x - trap.x) <= kTrapReach && std::fabs(at.y - trap.y) <= kTrapReach) {
            fell_in();
            return;
        }
    }
}

void level_3::reached_goal() {
    ball_body_->SetTransform(b2Vec2(kGonePosition.x, kGonePosition.y), 0);
    if (helper_class* fx = effects()) fx->parti_main(goal_->position(), 0);
    ball_->set_opacity(255);
    reached_goal_ = true;
    finished_ = 1;
    // The praise runs on the tree; the countdown and the time-out stop, the popup follows.
    level_solved({kResultDelay, kResultDelay, kVoiceDelay, common_tree()});
}

void level_3::fell_in() {
    ball_body_->SetTransform(b2Vec2(kGonePosition.x, kGonePosition.y), 0);
    ball_->set_opacity(kMarked);
    finished_ = 1;
    try_again_voice(common_tree(), kVoiceDelay, kVoiceLength);
    stop_countdown();
    level_failed(kResultDelay);
}
