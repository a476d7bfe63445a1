/*
 * Takes each play request through the same steps whichever engine is current: the name is resolved
 * by FileUtils, the observer is told, and the resolved name goes to the virtual start_music or
 * start_effect. The observer and the installed engine sit in function-local statics, built on
 * first use. While no engine is installed, audio() falls back to a silent one that still keeps
 * volumes and issues ids.
 */
#include "engine/services/audio.h"

#include "engine/services/files.h"

namespace engine {

float clamp_volume(float v) {
    if (!(v > 0.f)) {
        return 0.f;  // also catches NaN
    }
    return v > 1.f ? 1.f : v;
}

namespace {
PlayObserver& play_observer() {
    static PlayObserver observer;
    return observer;
}
}  // namespace

void set_play_observer(PlayObserver observer) {
    play_observer() = std::move(observer);
}

void AudioEngine::play_background_music(const std::string& name, bool loop) {
    const std::string file = FileUtils::instance().variant_name(name);
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (auto& observer = play_observer()) observer(file, SoundKind::music);
    start_music(file, loop);
}

EffectId AudioEngine::play_effect(const std::string& name, bool loop, float pitch, float pan,
                                  float gain) {
    const std::string file = FileUtils::instance().variant_name(name);
    if (auto& observer = play_observer()) observer(file, SoundKind::effect);
    return start_effect(file, loop, pitch, pan, gain);
}

void NullAudioEngine::start_music(const std::string&, bool) {}
void NullAudioEngine::stop_background_music() {}
void NullAudioEngine::pause_background_music() {}
void NullAudioEngine::resume_background_music() {}
void NullAudioEngine::set_background_music_volume(float volume) {
    music_volume_ = clamp_volume(volume);
}

EffectId NullAudioEngine::start_effect(const std::string&, bool, float, float, float) {
    // The unsigned id wraps from 4294967295 to 0, which is reserved, so a second increment makes
    // it 1.
    if (++last_id_ == 0) {
        ++last_id_;
    }
    return last_id_;
}

void NullAudioEngine::stop_effect(EffectId) {}
void NullAudioEngine::pause_all_effects() {}
void NullAudioEngine::resume_all_effects() {}
void NullAudioEngine::stop_all_effects() {}
void NullAudioEngine::set_effects_volume(float volume) {
    effects_volume_ = clamp_volume(volume);
}
void NullAudioEngine::preload_effect(const std::string&) {}
void NullAudioEngine::end() {}

namespace {

NullAudioEngine& null_engine() {
    static NullAudioEngine engine;
    return engine;
}

// Null means the built-in engine is current; that one is never stored here.
std::unique_ptr<AudioEngine>& installed() {
    static std::unique_ptr<AudioEngine> engine;
    return engine;
}

}  // namespace

AudioEngine& audio() {
    auto& current = installed();
    if (current) {
        return *current;
    }
    return null_engine();
}

std::unique_ptr<AudioEngine> set_audio(std::unique_ptr<AudioEngine> engine) {
    // Moved out first, since assigning over it would destroy the old engine instead of returning
    // it.
    auto previous = std::move(installed());
    installed() = std::move(engine);
    return previous;
}

}  // namespace engine
