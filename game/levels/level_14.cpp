#include "game/levels/level_14.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

constexpr engine::Vec2 kBoardFrameAt{512, 354};
constexpr float kBoardFrameScale = 1.15f;
constexpr engine::Vec2 kCentreAt{504, 318};
constexpr const char* kRotationRoundKey = "rotation_round";
constexpr const char* kHintTimingKey = "hint_timing";

const std::array<engine::Vec2, level_14::kDiscs> kDiscAt{
    {{504, 564}, {726, 402}, {644, 149}, {362, 149}, {288, 402}}};
const std::array<engine::Vec2, level_14::kDiscs> kPartAt{
    {{506, 443}, {610, 371}, {583, 233}, {424, 239}, {394, 374}}};

// A turning disc drawn at the angle it had on the game's last even step, as the snow moves:
// to the eye the same smooth turn, while every other frame leaves the five discs as they are,
// so they are neither resampled nor blended again then. The disc's own angle, which the taps
// and the turns go by, still moves on every step.
class Disc : public engine::Sprite {
  public:
    static engine::Ptr<Disc> create(const std::string& picture) {
        auto d = engine::make<Disc>();
        d->set_texture(picture);
        return d;
    }
    /// Called on every step before the actions move the disc and after it was set upright: on an
    /// odd step the angle it has then is the one the even step before left (or upright), which
    /// the frames go on showing.
    void hold() {
        if (engine::Director::instance().step_count() % 2 == 1) held_ = rotation();
    }
    float drawn_angle() const {
        const std::uint64_t steps = engine::Director::instance().step_count();
        // steps - 1 is the step last made.
        return steps == 0 || (steps - 1) % 2 == 0 ? rotation() : held_;
    }
    void draw(engine::Renderer& renderer, const engine::AffineTransform&,
              std::uint8_t opacity) override {
        // Always worked out the same way, so a frame that shows the held angle again gives the
        // very same picture placement and is seen as unchanged.
        const float own = rotation();
        set_rotation(drawn_angle());
        const engine::AffineTransform world =
            (parent() ? parent()->node_to_world_transform() : engine::AffineTransform::identity()) *
            node_to_parent_transform();
        set_rotation(own);
        Sprite::draw(renderer, world, opacity);
    }

  private:
    float held_ = 0;
};

Disc& as_disc(engine::Sprite& s) { return static_cast<Disc&>(s); }

}  // namespace

float level_14::drawn_angle(int n) const { return as_disc(*disc(n)).drawn_angle(); }

const std::array<engine::Vec2, level_14::kDiscs>& level_14::disc_positions() {
    return kDiscAt;
}

const std::array<engine::Vec2, level_14::kDiscs>& level_14::part_positions() {
    return kPartAt;
}

level_14::level_14() : LevelFrame(14) {}
MINDLOFT_REGISTER_LEVEL(level_14)

bool level_14::build_puzzle() {
    board_frame_ = placed(kBoardFrame, design_point(kBoardFrameAt.x, kBoardFrameAt.y));
    board_frame_->set_scale(kBoardFrameScale);
    add_child(board_frame_);
    turn_time_ = kFirstTurn;
    centre_ = placed(kCentre, design_point(kCentreAt.x, kCentreAt.y));
    add_child(centre_);
    for (int n = 1; n <= kDiscs; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        discs_.at(i) = Disc::create(numbered(kDiscFormat, n));
        add_child(discs_.at(i), n);
        parts_.at(i) = engine::Sprite::create(numbered(kPartFormat, n));
        add_child(parts_.at(i), n);
    }
    for (std::size_t i = 0; i < kDiscs; ++i) {
        discs_.at(i)->set_position(design_point(kDiscAt.at(i).x, kDiscAt.at(i).y));
        parts_.at(i)->set_position(design_point(kPartAt.at(i).x, kPartAt.at(i).y));
    }
    schedule_once([this] { rotation_round(); }, kSpinStart, kRotationRoundKey);
    // The hint hand (given after the set-up) waits lifted until the discs turn.
    schedule_once([this] { time_the_hint(); }, 0, kHintTimingKey);
    return true;
}

std::optional<LevelFrame::FirstMove> level_14::first_move() const {
    return FirstMove{disc(1)->position(), std::nullopt};
}

void level_14::time_the_hint() {
    helper_class* fx = effects();
    engine::Sprite* hand = fx ? fx->hint_hand() : nullptr;
    if (!hint_given() || !hand || !hand->is_visible()) return;
    hand->stop_all_actions();
    // The hand goes by the star as the child sees it.
    const float angle = drawn_angle(1);
    const float lift = std::clamp((angle - kWindow) / kHintLead, 0.0f, 1.0f) * kHintBob;
    const engine::Vec2 at = disc(1)->position();
    hand->set_position(at.x, at.y - lift);
}

void level_14::spin(engine::Sprite& disc) {
    // The angle runs on from where the disc stands; the per-frame check brings it back to 0
    // once it has gone a full turn.
    disc.run_action(engine::RepeatForever::create(engine::RotateBy::create(turn_time_, kFullTurn)));
}

// Angles are kept, so a disc at -200 has 160° left and covers them in about 1.8 s at the first
// speed.
void level_14::rotation_round() {
    turn_time_ = kFirstTurn;
    for (int n = 1; n <= kDiscs; ++n) {
        stopped_.at(static_cast<std::size_t>(n - 1)) = false;
        engine::Sprite& d = *disc(n);
        d.stop_all_actions();
        spin(d);
    }
}

void level_14::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 at = first_touch_in_layer(touches);
    // Every disc under the finger answers, not only the first.
    for (int n = 1; n <= kDiscs; ++n) {
        engine::Sprite& d = *disc(n);
        if (solved_ || stopped(n) || !d.bounding_box().contains(at)) continue;
        helper_class::Tap_sound();
        // Angles run downwards: -350 is in time, -100 is a miss. In a 4 s turn the last 20° take
        // about 0.22 s; after four good taps a turn takes 2 s and they take 0.11 s.
        if (d.rotation() <= kWindow) {
            // Only spin reads this value, when it creates an action, so discs already turning
            // finish their turn at the old speed.
            turn_time_ -= kSpeedUp;
            d.stop_all_actions();
            d.set_rotation(0);
            stopped_.at(static_cast<std::size_t>(n - 1)) = true;
            if (helper_class* fx = effects()) fx->parti_main(d.position(), 0);
        } else {
            rotation_round();
        }
    }
}

void level_14::update(float) {
    for (int n = 1; n <= kDiscs; ++n) {
        engine::Sprite& d = *disc(n);
        if (!stopped(n) && d.rotation() <= kFullTurn) {
            d.set_rotation(0);
            d.stop_all_actions();
            spin(d);
        }
        as_disc(d).hold();
    }
    time_the_hint();
    if (std::all_of(stopped_.begin(), stopped_.end(), [](bool s) { return s; })) win();
}

void level_14::win() {
    if (helper_class* fx = effects()) fx->parti_full_main(0.5f);
    solved_ = true;
    level_solved({kPopupDelay, kPopupDelay, kPraiseDelay, common_tree()});
    // The discs all stay stopped, so a further update would call win again.
    unschedule_update();
}
