/*
 * Wraps one sound effect as a timed action: starting it keeps the effect id, and stopping it uses
 * that id to end the sound.
 */
#include "game/effects/sound_action.h"

engine::Ptr<SoundAction> SoundAction::create(const std::string& file, float duration) {
    return engine::make<SoundAction>(file, duration);
}

SoundAction::SoundAction(const std::string& file, float duration)
    : ActionInterval(duration), file_(file) {}

SoundAction::~SoundAction() = default;

// The copy takes the file and duration but not the id, so stopping it unstarted leaves this
// action's sound playing.
engine::Ptr<engine::Action> SoundAction::clone() const {
    return engine::make<SoundAction>(file_, duration_);
}

engine::Ptr<engine::Action> SoundAction::reverse() const { return clone(); }

void SoundAction::start_with_target(engine::Node* target) {
    ActionInterval::start_with_target(target);
    id_ = engine::audio().play_effect(file_, false, 1.0f, 0.0f, 1.0f);
}

void SoundAction::stop() {
    ActionInterval::stop();
    // Only a sound this action started is stopped; an action that never ran has none.
    if (id_ != 0) engine::audio().stop_effect(id_);
}
