#pragma once
// Per-scene feedback: the tap click, the reward bursts with their cheer sounds, the press pulse and
// the hidden hint hand. Every scene adds one of these (invisible) layers to itself.

#include <string>

#include "engine/scene/node.h"
#include "engine/scene/particles.h"
#include "engine/scene/sprite.h"

class helper_class : public engine::Layer {
public:
    /// An empty effects layer.
    static engine::Ptr<helper_class> create();

    /// Plays "tap button.mp3" once.
    static void Tap_sound();
    /// Plays "soft_no.mp3" once: the gentle cue of a move the game does not take.
    static void Soft_no_sound();
    /// The gentle cue for a thing the game does not take: the soft "no" and a small shake of the
    /// thing (kShakeSeconds, side to side, ending where it began). Null: the sound only.
    static void Refused(engine::Node* thing);
    static constexpr float kShakeSeconds = 0.3f;
    /// Stops the node's actions and runs one press-and-release pulse (0.3 s to 0.9, 0.3 s to 1.0).
    static void Scale_in_out_once(engine::Node* node);

    /// A star burst ("StarExplosion.plist") at a point of this layer, fired with a cheer after
    /// `delay` s. A second call before that replaces the pending one: only the newest fires.
    void parti_main(engine::Vec2 position, float delay);
    /// The same on the second star burst, with its own pending reset.
    void parti_main_two(engine::Vec2 position, float delay);
    /// The full-screen burst ("fullscreen.plist") at (512, 800), fired with "particle1.mp3"
    /// after `delay` s; a pending one is replaced.
    void parti_full_main(float delay);
    /// Creates the hint hand "hand_indigation.png", hidden, at z 1000000.
    void Hint_main();

    /// The latest burst of each kind (null before the first call) and the hint hand.
    engine::ParticleSystem* star_burst() const { return star_burst_.get(); }
    engine::ParticleSystem* star_burst_two() const { return star_burst_two_.get(); }
    engine::ParticleSystem* full_burst() const { return full_burst_.get(); }
    engine::Sprite* hint_hand() const { return hint_hand_.get(); }

    /// File name kept for a delayed sound (empty at creation).
    std::string sound_file;

private:
    // Scheduled only: the second step of each burst, firing it together with its sound.
    void reset_parti();
    void reset_partitwo();
    void reset_parti_full();

    engine::Ptr<engine::ParticleSystem> make_stopped_burst(const std::string& file);

    engine::Ptr<engine::Sprite> hint_hand_;
    engine::Ptr<engine::ParticleSystem> star_burst_;
    engine::Ptr<engine::ParticleSystem> star_burst_two_;
    engine::Ptr<engine::ParticleSystem> full_burst_;
};
