/*
 * Plays short feedback sounds, runs small scale and shake moves on nodes handed in, and fires
 * particle bursts after a delay. A burst takes two steps: the first call adds a stopped particle
 * system to this layer and schedules a named one-shot, which later plays the sound and restarts
 * the system. The layer keeps the newest burst of each kind in a field, and that is the one the
 * delayed step fires.
 */
#include "game/effects/helper_class.h"

#include "engine/actions/action.h"
#include "engine/services/audio.h"
#include "engine/services/random.h"
#include "game/effects/design_scale.h"
#include "game/state/globals.h"

namespace {

constexpr const char* kTapSound = "tap button.mp3";
constexpr const char* kSoftNoSound = "soft_no.mp3";
// How far a refused thing moves each way as it shakes.
constexpr float kShakeReach = 7.0f;
constexpr const char* kStarBurstFile = "StarExplosion.plist";
constexpr const char* kFullBurstFile = "fullscreen.plist";
constexpr const char* kFullBurstSound = "particle1.mp3";
constexpr const char* kHintHand = "hand_indigation.png";
constexpr int kHintHandZ = 1000000;

void play_once(const std::string& file) { engine::audio().play_effect(file, false, 1.0f, 0.0f, 1.0f); }

// One of the four cheers, picked by the two low bits of a platform random value.
void play_cheer() {
    // Masking with 3 leaves 0 to 3, and adding 1 gives a file number from 1 to 4: a random value
    // of 6 leaves 2 and plays "bonus3.mp3".
    const unsigned n = (engine::platform_random_u32() & 3u) + 1u;
    play_once("bonus" + std::to_string(n) + ".mp3");
}

}  // namespace

engine::Ptr<helper_class> helper_class::create() { return engine::make<helper_class>(); }

void helper_class::Tap_sound() { play_once(kTapSound); }

void helper_class::Soft_no_sound() { play_once(kSoftNoSound); }

void helper_class::Refused(engine::Node* thing) {
    Soft_no_sound();
    if (thing == nullptr) return;
    const float sixth = kShakeSeconds / 6;
    // The moves are relative and sum to zero: +7, -14, +14, -7. They take 1, 2, 2 and 1 sixths of
    // the time, so the speed stays even throughout.
    thing->run_action(engine::seq({engine::MoveBy::create(sixth, {kShakeReach, 0}),
                                   engine::MoveBy::create(2 * sixth, {-2 * kShakeReach, 0}),
                                   engine::MoveBy::create(2 * sixth, {2 * kShakeReach, 0}),
                                   engine::MoveBy::create(sixth, {-kShakeReach, 0})}));
}

void helper_class::Scale_in_out_once(engine::Node* node) {
    if (node == nullptr) return;
    // This ends every action on the node, not just an earlier pulse, so a node that is also moving
    // would stop. The pulse ends at scale 1.0 whatever the scale was before.
    node->stop_all_actions();
    node->run_action(engine::seq({engine::ScaleTo::create(0.3f, 0.9f),
                                  engine::ScaleTo::create(0.3f, 1.0f)}));
}

engine::Ptr<engine::ParticleSystem> helper_class::make_stopped_burst(const std::string& file) {
    auto burst = engine::ParticleSystem::create(file);
    add_child(burst);
    // Created stopped: the scheduled reset fires it together with its sound.
    burst->stop_system();
    return burst;
}

void helper_class::parti_main(engine::Vec2 position, float delay) {
    star_burst_ = make_stopped_burst(kStarBurstFile);
    star_burst_->set_position(position);
    star_burst_->set_scale(design_scale());
    // The key belongs to this burst alone; the second star burst uses another, so neither replaces
    // the other's pending step.
    schedule_once([this] { reset_parti(); }, delay, "reset_parti");
}

void helper_class::reset_parti() {
    play_cheer();
    if (star_burst_) star_burst_->reset_system();
}

void helper_class::parti_main_two(engine::Vec2 position, float delay) {
    star_burst_two_ = make_stopped_burst(kStarBurstFile);
    star_burst_two_->set_position(position);
    star_burst_two_->set_scale(design_scale());
    schedule_once([this] { reset_partitwo(); }, delay, "reset_partitwo");
}

void helper_class::reset_partitwo() {
    play_cheer();
    if (star_burst_two_) star_burst_two_->reset_system();
}

void helper_class::parti_full_main(float delay) {
    full_burst_ = make_stopped_burst(kFullBurstFile);
    // In the 1024 x 768 area this is the middle across and 32 units beyond the height.
    full_burst_->set_position(512, 800);
    full_burst_->set_scale(0.7f * design_factor_x(), 0.7f * design_factor_y());
    schedule_once([this] { reset_parti_full(); }, delay, "reset_parti_full");
}

void helper_class::reset_parti_full() {
    play_once(kFullBurstSound);
    // Reduced motion: the cheer without the burst over the whole screen.
    if (full_burst_ && !isReducedMotion) full_burst_->reset_system();
}

void helper_class::Hint_main() {
    hint_hand_ = engine::Sprite::create(kHintHand);
    // The hand is only prepared here; whoever needs it shows and moves it through hint_hand().
    hint_hand_->set_visible(false);
    add_child(hint_hand_, kHintHandZ);
}
