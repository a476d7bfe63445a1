#include "game/levels/level_10.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

constexpr int kBoxZ = 10;
constexpr const char* kBoxPicture = "Phase_10_box_%d.png";
constexpr engine::Vec2 kStandAt{505, 83};
constexpr std::array<engine::Vec2, level_10::kBins> kLineAt{{{300, 220}, {510, 220}, {720, 220}}};
constexpr std::uint8_t kMarked = 254;

// The drop counter lives in the tree's opacity: 255 before the first box, one less per box.
constexpr std::uint8_t kNoBoxYet = 255;

constexpr float kDensity = 20000;
constexpr float kFriction = 1.0f;
constexpr float kRestitution = 0.5f;
constexpr float kJointFrequency = 5.0f;
constexpr float kJointDamping = 0.7f;

constexpr float kDropInterval = 0.5f;
constexpr unsigned kDropRepeats = 3;
constexpr float kFirstDrop = 0.5f;
constexpr float kPraiseDelay = 0.2f;
constexpr float kPopupDelay = 0.5f;
constexpr float kBurstDelay = 0.5f;

// Lifting: 150 × 130 zones over the bins, by their lower-left corners.
constexpr std::array<engine::Vec2, level_10::kBins> kTouchZone{{{218, 90}, {427, 90}, {640, 90}}};
constexpr engine::Size kTouchZoneSize{150, 130};
// Letting go: a 20 × 20 square at the finger meets an 80-wide band over the bin.
constexpr std::array<float, level_10::kBins> kDropBand{280, 490, 703};
constexpr float kDropBandWidth = 80;
constexpr float kDropSquare = 20;
// A box let go falls once it hangs this still over its bin (points, metres a second), or after
// this long whatever it does.
constexpr float kLetGoOff = 4;
constexpr float kLetGoSpeed = 1;
constexpr float kLetGoAtMost = 2;
// Where a box let go falls straight into each bin: the middle between its sides.
constexpr std::array<float, level_10::kBins> kBinMiddle{300.5f, 510.5f, 723.0f};

// The floor, the two outer walls and the three bins, in metres.
const std::vector<std::pair<b2Vec2, b2Vec2>> kWalls{
    {{3.53125f, 2.90625f}, {28.375f, 2.90625f}},  // floor
    {{3.53125f, 2.90625f}, {3.53125f, 19.125f}},  // left wall
    {{28.375f, 19.125f}, {28.375f, 2.90625f}},    // right wall
    // The outer walls go on up to the screen's top, where the roof closes the room once the
    // boxes have dropped in under it (kRoof): a box knocked upwards or sideways stays in view.
    {{3.53125f, 19.125f}, {3.53125f, 24.0f}},       // left wall, upper part
    {{28.375f, 24.0f}, {28.375f, 19.125f}},         // right wall, upper part
    {{6.71875f, 2.90625f}, {6.71875f, 7.8125f}},    // bin 1 left side
    {{12.0625f, 2.90625f}, {12.0625f, 7.8125f}},    // bin 1 right side
    {{6.71875f, 7.8125f}, {5.625f, 11.5625f}},      // bin 1 left lip
    {{12.0625f, 7.8125f}, {12.6875f, 11.5625f}},    // bin 1 right lip
    {{13.3125f, 2.90625f}, {13.3125f, 7.8125f}},    // bin 2 left side
    {{18.59375f, 2.90625f}, {18.59375f, 7.8125f}},  // bin 2 right side
    {{13.3125f, 7.8125f}, {12.6875f, 11.5625f}},    // bin 2 left lip
    {{18.59375f, 7.8125f}, {19.28125f, 11.5625f}},  // bin 2 right lip
    {{20.0f, 2.90625f}, {20.0f, 7.8125f}},          // bin 3 left side
    {{25.1875f, 2.90625f}, {25.1875f, 7.8125f}},    // bin 3 right side
    {{20.0f, 7.8125f}, {19.3125f, 11.5625f}},       // bin 3 left lip
    {{25.1875f, 7.8125f}, {25.8125f, 11.5625f}},    // bin 3 right lip
};

// A box whose middle is higher than this (points) is above the bins' lips: one let go still
// falls, or the four still drop in. A box carried high meets it on its way and shoves it into
// another bin than its list names, so no lift starts while one is up there.
constexpr float kAboveTheBins = 370;

// The squeeze of a box whose drop is refused: three steps of this long.
constexpr float kRefusedSqueeze = 0.08f;
// Where a finger may carry a box (metres): between the outer walls, under the screen's top.
constexpr float kRoomLeft = 3.53125f;
constexpr float kRoomRight = 28.375f;
constexpr float kRoomTop = 24.0f;
// The roof along the screen's top. The boxes drop in from above the screen, so it is put up
// when all four are under it.
const std::pair<b2Vec2, b2Vec2> kRoof{{kRoomLeft, kRoomTop}, {kRoomRight, kRoomTop}};

engine::Vec2 scaled(engine::Vec2 p) {
    return design_point(p.x, p.y);
}

// The bin whose zone holds the point, 1 … 3, or 0.
int touch_zone_at(engine::Vec2 p) {
    for (int k = 1; k <= level_10::kBins; ++k) {
        const engine::Vec2 corner = kTouchZone.at(std::size_t(k - 1));
        if (engine::Rect(corner.x, corner.y, kTouchZoneSize.width, kTouchZoneSize.height)
                .contains(p)) {
            return k;
        }
    }
    return 0;
}

int drop_zone_at(engine::Vec2 p) {
    // The bands run the whole height: only the finger's x decides.
    for (int k = 1; k <= level_10::kBins; ++k) {
        const float band = kDropBand.at(std::size_t(k - 1));
        if (p.x + kDropSquare >= band && p.x <= band + kDropBandWidth) return k;
    }
    return 0;
}

}  // namespace

level_10::level_10() : PhysicsLevel(10, b2Vec2(0, -10)) {}
MINDLOFT_REGISTER_LEVEL(level_10)

engine::Sprite* level_10::box(int tag) const {
    if (tag < kBox4 || tag > kBox1) return nullptr;
    return boxes_.at(std::size_t(tag - kBox4)).get();
}

b2Body* level_10::body_of(int tag) const {
    for (const b2Body* b = world().GetBodyList(); b; b = b->GetNext()) {
        auto* body = const_cast<b2Body*>(b);
        engine::Node* sprite = sprite_of(body);
        if (sprite && sprite->tag() == tag) return body;
    }
    return nullptr;
}

int level_10::boxes_dropped() const {
    return common_tree() ? kNoBoxYet - common_tree()->opacity() : 0;
}

bool level_10::build_puzzle() {
    add_child(placed("Phase_10_balue_stand.png", scaled(kStandAt)));
    for (std::size_t i = 0; i < kLineAt.size(); ++i) {
        auto line = placed("Phase_10_line.png", scaled(kLineAt[i]));
        if (i == 0) line->set_opacity(kMarked);
        add_child(line);
    }
    bins_[0] = {kBox4, kBox4 + 1, kBox4 + 2, kBox1};
    bins_[1].fill(kEmpty);
    bins_[2].fill(kEmpty);
    initPhysics();
    attach_debug_draw();
    schedule([this](float) { down_body(); }, kDropInterval, kDropRepeats, kFirstDrop, "down_body");
    return true;
}

std::optional<LevelFrame::FirstMove> level_10::first_move() const {
    // Four boxes go from the left bin to the right one in fifteen moves when the first takes the
    // top box to the middle bin. The hand shows it from where box 4 comes to rest (the boxes are
    // still dropping in as the attempt opens) to over the middle bin.
    const float top = kWinPlaces.back().y;
    return FirstMove{scaled({kBinMiddle[0], top}), scaled({kBinMiddle[1], top})};
}

void level_10::initPhysics() {
    ground_ = add_edges(kWalls);
}

void level_10::Add_body(const std::string& picture, engine::Vec2 at, int tag) {
    auto sprite = placed(picture, at);
    sprite->set_tag(tag);
    add_child(sprite, kBoxZ);
    boxes_.at(std::size_t(tag - kBox4)) = sprite;

    add_box(sprite.get(), at, kBoxHalfWidth, kBoxHalfHeight, {kDensity, kFriction, kRestitution});
}

void level_10::down_body() {
    engine::Sprite* tree = common_tree();
    if (!tree) return;
    const int dropped = boxes_dropped();
    if (dropped >= 4) return;
    // Box 4 first (tag 1000), box 1 last (tag 1003).
    const int tag = kBox4 + dropped;
    Add_body(numbered(kBoxPicture, 4 - dropped), scaled(kDropPoint), tag);
    if (tag == kBox1) schedule_update();
    tree->set_opacity(std::uint8_t(tree->opacity() - 1));
}

b2Vec2 level_10::lifted(engine::Vec2 p) {
    return b2Vec2(p.x / kPtmRatio, (p.y / kPtmRatio + kLiftHeight) / kPtmRatio);
}

void level_10::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    // While a box is carried (or being let go) another finger must not change which box and
    // bin the lists will move.
    if (joint_ || lift_pause_) return;
    const engine::Vec2 p = first_touch_in_layer(touches);
    // Only a press on a bin lifts its movable box. A press anywhere else lifts nothing: the box
    // chosen before may be falling into another bin by now, and lifting it would take it out of
    // a bin whose list no longer holds it.
    const int k = touch_zone_at(p);
    if (!k || box_in_the_air()) return;
    const BinList& list = bin(k);
    chosen_ = *std::min_element(list.begin(), list.end());
    source_ = k;

    const b2Vec2 at = to_metres(p);
    for (b2Body* body = world().GetBodyList(); body; body = body->GetNext()) {
        engine::Node* sprite = sprite_of(body);
        b2Fixture* first = body->GetFixtureList();
        if (!sprite || !first || !first->TestPoint(at) || sprite->tag() != chosen_) continue;
        b2MouseJointDef def;
        def.bodyA = ground_;
        def.bodyB = body;
        def.target = at;
        def.collideConnected = true;
        def.maxForce = 20000.0f * body->GetMass();
        b2LinearStiffness(def.stiffness, def.damping, kJointFrequency, kJointDamping, def.bodyA,
                          def.bodyB);
        joint_ = static_cast<b2MouseJoint*>(world().CreateJoint(&def));
        finger_ = touches.front()->id();
        body->SetAwake(true);
        body->SetFixedRotation(true);
        lift_point_ = lifted(p);
        joint_->SetTarget(lift_point_);
        // Only new lifts wait: the finger's own lift-off must still reach the box, or a quick
        // tap would leave it hanging.
        lift_pause_ = true;
        schedule_once([this] { lift_pause_ = false; }, kLiftPause, "lift_pause");
        return;
    }
}

bool level_10::box_in_the_air() const {
    for (const auto& b : boxes_) {
        if (b && b->position().y > kAboveTheBins) return true;
    }
    return false;
}

engine::Touch* level_10::carrying_finger(const std::vector<engine::Touch*>& touches) const {
    for (engine::Touch* t : touches) {
        if (t->id() == finger_) return t;
    }
    return nullptr;
}

void level_10::puzzle_touches_moved(const std::vector<engine::Touch*>& touches) {
    if (!joint_ || letting_go_) return;
    if (engine::Touch* finger = carrying_finger(touches)) {
        // The box follows the finger inside the room between the walls and under the top.
        const engine::Vec2 p = convert_to_node_space(finger->location());
        const b2Vec2 want = lifted(p);
        const b2Body* box = joint_->GetBodyB();
        const float off = joint_->GetAnchorB().x - box->GetPosition().x;
        joint_->SetTarget(b2Vec2(
            std::clamp(want.x, kRoomLeft + kBoxHalfWidth + off, kRoomRight - kBoxHalfWidth + off),
            std::min(want.y, kRoomTop - kBoxHalfHeight)));
    }
}

void level_10::puzzle_touches_ended(const std::vector<engine::Touch*>& touches) {
    if (!joint_ || letting_go_) return;
    engine::Touch* finger = carrying_finger(touches);
    if (!finger) return;
    const engine::Vec2 p = convert_to_node_space(finger->location());
    if (const int k = drop_zone_at(p)) {
        target_ = k;
        chack_is_pos(k);
    } else {
        forbidden_ = 1;
    }
    if (forbidden_) {
        // A gentle "not there": a soft sound and a quick squeeze of the box, which goes back.
        helper_class::Soft_no_sound();
        if (engine::Node* box = sprite_of(joint_->GetBodyB())) {
            const float scale = box->scale_x();
            box->run_action(engine::seq({engine::ScaleTo::create(kRefusedSqueeze, scale * 0.85f),
                                         engine::ScaleTo::create(kRefusedSqueeze, scale * 1.05f),
                                         engine::ScaleTo::create(kRefusedSqueeze, scale)}));
        }
    }
    // The box is let go once it hangs still over its bin: back where it was lifted after a
    // forbidden drop, else over the middle of the bin it was let go over (the finger holds it
    // where it pressed). Let go at once, a box over a drop zone's edge would come to rest on the
    // ridge between two bins, out of reach, and one still swinging after a quick flick would
    // fall into another bin than its list names.
    const int home = forbidden_ ? source_ : target_;
    if (forbidden_) {
        joint_->SetTarget(lift_point_);
    } else {
        const b2Body* box = joint_->GetBodyB();
        const float held = joint_->GetAnchorB().x - box->GetPosition().x;
        joint_->SetTarget(
            b2Vec2(kBinMiddle.at(std::size_t(home - 1)) / kPtmRatio + held, joint_->GetTarget().y));
    }
    letting_go_ = true;
    let_go_for_ = 0;
    update_value(home);
    forbidden_ = 0;
}

void level_10::chack_is_pos(int k) {
    // The chosen box may only go onto a box with a smaller number (a higher tag). Every bin's
    // boxes thus stand in order, and the one on top is the one with the lowest tag, the bin's
    // movable box: that is the one the chosen box would stand on.
    const BinList& list = bin(k);
    const int top = *std::min_element(list.begin(), list.end());
    if (top != kEmpty && top < chosen_) forbidden_ = 1;
}

void level_10::update_value(int k) {
    for (int& v : bins_.at(std::size_t(source_ - 1))) {
        if (v == chosen_) v = kEmpty;
    }
    for (int& v : bins_.at(std::size_t(k - 1))) {
        if (v == 0 || v == kEmpty) {
            v = chosen_;
            return;
        }
    }
}

void level_10::destroyed_joint() {
    letting_go_ = false;
    if (!joint_) return;
    b2MouseJoint* joint = joint_;
    joint_ = nullptr;
    if (world().IsLocked()) {
        destroy_joint_later(joint);
    } else {
        world().DestroyJoint(joint);
    }
}

void level_10::joint_destroyed(b2Joint* joint) {
    if (joint != joint_) return;
    joint_ = nullptr;
    letting_go_ = false;
}

bool level_10::won() const {
    for (std::size_t i = 0; i < kWinPlaces.size(); ++i) {
        const engine::Sprite* b = box(kBox1 - int(i));
        if (!b) return false;
        const engine::Vec2 want = scaled(kWinPlaces[i]);
        if (std::abs(b->position().x - want.x) > kWinTolerance ||
            std::abs(b->position().y - want.y) > kWinTolerance) {
            return false;
        }
    }
    return box(kBox1)->opacity() == 255;
}

bool level_10::is_solved() const {
    const engine::Sprite* marker = box(kBox1);
    return marker && marker->opacity() == kMarked;
}

void level_10::let_go_when_still(float dt) {
    let_go_for_ += dt;
    const b2Body* box = joint_->GetBodyB();
    const float off = std::abs(joint_->GetAnchorB().x - joint_->GetTarget().x) * kPtmRatio;
    const bool still = off < kLetGoOff && box->GetLinearVelocity().Length() < kLetGoSpeed;
    if ((let_go_for_ >= kReturnPause && still) || let_go_for_ >= kLetGoAtMost) destroyed_joint();
}

void level_10::close_roof_when_all_in() {
    if (roof_ || boxes_dropped() < 4) return;
    for (int tag = kBox4; tag <= kBox1; ++tag) {
        if (body_of(tag)->GetPosition().y + kBoxHalfHeight >= kRoomTop) return;
    }
    b2EdgeShape edge;
    edge.SetTwoSided(kRoof.first, kRoof.second);
    b2FixtureDef fixture;
    fixture.shape = &edge;
    roof_ = ground_->CreateFixture(&fixture);
}

void level_10::after_step(float dt) {
    close_roof_when_all_in();
    if (joint_ && letting_go_) let_go_when_still(dt);
    // The box pictures stay upright whatever their bodies do.
    for (const auto& b : boxes_) {
        if (b) b->set_rotation(0);
    }
    if (!won()) return;
    if (helper_class* fx = effects()) fx->parti_full_main(kBurstDelay);
    box(kBox1)->set_opacity(kMarked);
    level_solved({kPopupDelay, kPopupDelay, kPraiseDelay, common_tree()});
}
