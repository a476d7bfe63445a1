/*
 * Takes the place of a sound device: commands are appended to calls_, starts also to plays_, and
 * what would still be sounding is worked out from step counts. The music and each effect have a
 * Playback clock that nothing ticks; queries compare it with now(), so no update call is needed.
 * length_of() supplies the lengths and caches them. Ended effects stay in effects_ until the next
 * start_effect() sweeps them out, so queries must test the clock and not just look for the id.
 */
#include "engine/backend/headless/recording_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/services/files.h"
#include "engine/services/mp3_info.h"

namespace engine {

namespace {
constexpr double kStepsPerSecond = 60.0;
}

const char* audio_call_name(AudioCall call) {
    switch (call) {
        case AudioCall::play_background_music:
            return "play_background_music";
        case AudioCall::stop_background_music:
            return "stop_background_music";
        case AudioCall::pause_background_music:
            return "pause_background_music";
        case AudioCall::resume_background_music:
            return "resume_background_music";
        case AudioCall::set_background_music_volume:
            return "set_background_music_volume";
        case AudioCall::play_effect:
            return "play_effect";
        case AudioCall::stop_effect:
            return "stop_effect";
        case AudioCall::pause_all_effects:
            return "pause_all_effects";
        case AudioCall::resume_all_effects:
            return "resume_all_effects";
        case AudioCall::stop_all_effects:
            return "stop_all_effects";
        case AudioCall::set_effects_volume:
            return "set_effects_volume";
        case AudioCall::preload_effect:
            return "preload_effect";
        case AudioCall::end:
            return "end";
    }
    return "unknown";
}

bool RecordingAudioEngine::Playback::ended(std::uint64_t now) const {
    // Tested before loop, so a looping sound without a length counts as over instead of playing
    // forever.
    if (length_steps == 0) {
        return true;
    }
    if (loop) {
        return false;
    }
    // While paused, the time is already in played, so the stretch is 0; it is also 0 if the step
    // source went backwards, where the unsigned subtraction would wrap. With played = 20, since =
    // 100 and a length of 30, the sound is still on at step 109 and over at step 110.
    const std::uint64_t stretch = paused || now < since ? 0 : now - since;
    return played + stretch >= length_steps;
}

void RecordingAudioEngine::Playback::pause(std::uint64_t now) {
    // A second pause must not get past this point, or the same stretch would be added to played
    // twice.
    if (paused) {
        return;
    }
    played += now < since ? 0 : now - since;
    paused = true;
}

void RecordingAudioEngine::Playback::resume(std::uint64_t now) {
    if (!paused) {
        return;
    }
    // A new stretch begins here, which leaves the paused steps out of the count.
    since = now;
    paused = false;
}

RecordingAudioEngine::RecordingAudioEngine(std::function<std::uint64_t()> step_source)
    : step_source_(std::move(step_source)) {}

std::uint64_t RecordingAudioEngine::now() const {
    return step_source_ ? step_source_() : 0;
}

// Appends a record filled with the step, kind and volume. The reference points into calls_ and may
// dangle after the next record(), so callers set the other fields straight away.
AudioCallRecord& RecordingAudioEngine::record(AudioCall kind, float volume) {
    AudioCallRecord& r = calls_.emplace_back();
    r.step = now();
    r.kind = kind;
    r.volume = volume;
    return r;
}

double RecordingAudioEngine::length_of(const std::string& file) {
    if (auto it = lengths_.find(file); it != lengths_.end()) {
        return it->second;
    }
    auto bytes = FileUtils::instance().read_file(file);
    if (!bytes) {
        // Not cached: a file that appears later (a test writing it, say) is picked up.
        if (reported_.insert(file).second) {
            log_line("audio", "sound file \"%s\" not found; it plays as silence", file.c_str());
        }
        return 0.0;
    }
    auto seconds = mp3_duration_seconds(*bytes);
    if (!seconds && reported_.insert(file).second) {
        log_line("audio", "sound file \"%s\" holds no MP3 audio; it plays as silence",
                 file.c_str());
    }
    // A file without MP3 audio is cached as 0 and not read again, unlike a missing file, which is
    // looked for on each call.
    return lengths_[file] = seconds.value_or(0.0);
}

// Turns seconds into steps, rounding up and giving any positive length at least one step: 0.51 s
// is 30.6 and becomes 31, 0.001 s is 0.06 and becomes 1. A length of 0 or less gives 0 steps,
// which ended() reports as over.
RecordingAudioEngine::Playback RecordingAudioEngine::start_clock(double length_seconds,
                                                                 bool loop) const {
    Playback p;
    p.since = now();
    p.loop = loop;
    // A tiny tolerance keeps lengths that are whole steps (0.5 s = 30 steps) from rounding up.
    p.length_steps =
        length_seconds > 0.0
            ? std::uint64_t(std::max(1.0, std::ceil(length_seconds * kStepsPerSecond - 1e-6)))
            : 0;
    return p;
}

void RecordingAudioEngine::start_music(const std::string& file, bool loop) {
    auto& r = record(AudioCall::play_background_music, music_volume_);
    r.file = file;
    r.loop = loop;
    plays_.push_back({r.step, file, "music", 0, loop, music_volume_});
    music_file_ = file;
    music_started_ = true;
    // Replaces the whole clock, so new music starts unpaused even when the previous music was
    // paused.
    music_ = start_clock(length_of(file), loop);
}

void RecordingAudioEngine::stop_background_music() {
    record(AudioCall::stop_background_music, music_volume_);
    // Only stop_background_music() and end() reset these two; music that simply runs out keeps its
    // file name while music_state() reports stopped.
    music_started_ = false;
    music_file_.clear();
}

void RecordingAudioEngine::pause_background_music() {
    record(AudioCall::pause_background_music, music_volume_);
    if (music_started_) {
        // Pausing music that has run out does not revive it: played then holds at least the full
        // length, so ended() stays true after a resume as well.
        music_.pause(now());
    }
}

void RecordingAudioEngine::resume_background_music() {
    record(AudioCall::resume_background_music, music_volume_);
    if (music_started_) {
        music_.resume(now());
    }
}

void RecordingAudioEngine::set_background_music_volume(float volume) {
    music_volume_ = clamp_volume(volume);
    record(AudioCall::set_background_music_volume, music_volume_);
}

bool RecordingAudioEngine::is_background_music_playing() const {
    return music_started_ && !music_.ended(now());
}

MusicState RecordingAudioEngine::music_state() const {
    if (!is_background_music_playing()) {
        return MusicState::stopped;
    }
    // Paused music passes the check above because its clock has not ended, so the two states are
    // told apart here.
    return music_.paused ? MusicState::paused : MusicState::playing;
}

void RecordingAudioEngine::forget_ended_effects() {
    const std::uint64_t t = now();
    std::erase_if(effects_, [t](const auto& e) { return e.second.clock.ended(t); });
}

EffectId RecordingAudioEngine::start_effect(const std::string& file, bool loop, float pitch,
                                            float pan, float gain) {
    // effects_ grows only in this method, so sweeping here keeps ended effects from piling up.
    forget_ended_effects();
    // Skips 0 if the counter comes round to it, since plays_ uses id 0 for music.
    if (++last_id_ == 0) {
        ++last_id_;
    }
    const EffectId id = last_id_;
    auto& r = record(AudioCall::play_effect, effects_volume_);
    r.file = file;
    r.id = id;
    r.loop = loop;
    r.pitch = pitch;
    r.pan = pan;
    r.gain = gain;
    // The call record keeps the gain as given, while the play gets the resulting loudness: a gain
    // of 0.5 at an effects volume of 0.8 gives 0.4.
    plays_.push_back({r.step, file, "effect", id, loop, clamp_volume(gain) * effects_volume_});

    Effect e;
    e.file = file;
    e.start_step = r.step;
    e.length_seconds = length_of(file);
    e.clock = start_clock(e.length_seconds, loop);
    // Only a length of 0 can have ended at its own start step. Such an effect is recorded and gets
    // an id but is never stored, so is_effect_playing() is false for it from the start.
    if (!e.clock.ended(r.step)) {
        effects_.emplace(id, std::move(e));
    }
    return id;
}

void RecordingAudioEngine::stop_effect(EffectId id) {
    record(AudioCall::stop_effect, effects_volume_).id = id;
    // An unknown or already ended id erases nothing, yet the call has been recorded.
    effects_.erase(id);
}

void RecordingAudioEngine::pause_all_effects() {
    record(AudioCall::pause_all_effects, effects_volume_);
    const std::uint64_t t = now();
    for (auto& [id, e] : effects_) {
        if (!e.clock.ended(t)) {
            e.clock.pause(t);
        }
    }
}

void RecordingAudioEngine::resume_all_effects() {
    record(AudioCall::resume_all_effects, effects_volume_);
    const std::uint64_t t = now();
    for (auto& [id, e] : effects_) {
        // Effects that were not paused return early from resume() and keep their running stretch.
        e.clock.resume(t);
    }
}

void RecordingAudioEngine::stop_all_effects() {
    record(AudioCall::stop_all_effects, effects_volume_);
    effects_.clear();
}

void RecordingAudioEngine::set_effects_volume(float volume) {
    effects_volume_ = clamp_volume(volume);
    record(AudioCall::set_effects_volume, effects_volume_);
}

bool RecordingAudioEngine::is_effect_playing(EffectId id) const {
    auto it = effects_.find(id);
    return it != effects_.end() && !it->second.clock.ended(now());
}

void RecordingAudioEngine::preload_effect(const std::string& file) {
    record(AudioCall::preload_effect, effects_volume_).file = file;
    // Called for its side effects: it fills the length cache and logs a missing or unusable file
    // at preload time.
    length_of(file);
}

// Leaves the volumes, the id counter and the recorded history as they are, so calls() and plays()
// can still be read afterwards.
void RecordingAudioEngine::end() {
    record(AudioCall::end, effects_volume_);
    music_started_ = false;
    music_file_.clear();
    effects_.clear();
}

std::vector<ActiveEffect> RecordingAudioEngine::active_effects() const {
    std::vector<ActiveEffect> out;
    const std::uint64_t t = now();
    for (const auto& [id, e] : effects_) {
        // Filtered rather than erased because the method is const; the map's order gives the
        // result sorted by id.
        if (e.clock.ended(t)) {
            continue;
        }
        out.push_back({id, e.file, e.start_step, e.length_seconds, e.clock.loop, e.clock.paused});
    }
    return out;
}

void RecordingAudioEngine::clear() {
    calls_.clear();
    plays_.clear();
}

}  // namespace engine
