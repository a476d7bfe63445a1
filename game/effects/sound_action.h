#pragma once
// An action that plays one sound effect for its duration, so a sound can sit in a sequence.
// The sound is stopped when the action ends or is stopped early, so it never outlasts it.

#include <string>

#include "engine/actions/action.h"
#include "engine/services/audio.h"

class SoundAction : public engine::ActionInterval {
public:
    /// An action of `duration` seconds that plays `file` once when it starts.
    static engine::Ptr<SoundAction> create(const std::string& file, float duration);
    SoundAction(const std::string& file, float duration);
    ~SoundAction() override;

    /// A new SoundAction with the same file and duration (not started).
    engine::Ptr<engine::Action> clone() const override;
    /// Same as clone: a sound has no reverse.
    engine::Ptr<engine::Action> reverse() const override;
    /// Starts the interval, then plays the file once and keeps the effect id.
    void start_with_target(engine::Node* target) override;
    /// Stops the interval, then the effect with the kept id.
    void stop() override;

    const std::string& getFileName() const { return file_; }
    /// Id the effect player returned; 0 before start.
    engine::EffectId getID() const { return id_; }

private:
    std::string file_;
    engine::EffectId id_ = 0;
};
