#pragma once
// An audio engine that opens no device and records every call, for headless runs and tests.
//
// Time is the game's fixed logic step (1/60 s), read from a step source, so an effect ends at
// the same step in every run. Effect lengths come from the MP3 frame headers of the files.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/services/audio.h"

namespace engine {

/// Every command of the AudioEngine interface (queries are not recorded).
enum class AudioCall {
    play_background_music,
    stop_background_music,
    pause_background_music,
    resume_background_music,
    set_background_music_volume,
    play_effect,
    stop_effect,
    pause_all_effects,
    resume_all_effects,
    stop_all_effects,
    set_effects_volume,
    preload_effect,
    end,
};

/// The call's name as in the interface, e.g. "play_effect".
const char* audio_call_name(AudioCall call);

/// One recorded call. Fields a call has no argument for keep their defaults.
struct AudioCallRecord {
    std::uint64_t step = 0;
    AudioCall kind = AudioCall::end;
    std::string file;
    EffectId id = 0;  // play_effect: the id returned; stop_effect: the id asked for
    bool loop = false;
    float pitch = 1.f;
    float pan = 0.f;
    float gain = 1.f;
    /// set_*_volume: the clamped value set. Other calls: the volume in force for their kind
    /// (music calls the music volume, effect calls the effects volume) at the time of the call.
    float volume = 0.f;

    const char* name() const { return audio_call_name(kind); }
};

/// One started sound, music or effect.
struct AudioPlay {
    std::uint64_t step = 0;
    std::string file;
    std::string kind;  // "music" or "effect"
    EffectId id = 0;   // 0 for music
    bool loop = false;
    float volume = 0.f;  // music volume, or gain × effects volume, at the start
};

/// An effect that has neither ended nor been stopped.
struct ActiveEffect {
    EffectId id = 0;
    std::string file;
    std::uint64_t start_step = 0;
    double length_seconds = 0.0;
    bool loop = false;
    bool paused = false;
};

enum class MusicState { stopped, playing, paused };

class RecordingAudioEngine : public AudioEngine {
  public:
    /// `step_source` returns the current fixed logic step; an empty function counts as step 0.
    explicit RecordingAudioEngine(std::function<std::uint64_t()> step_source);

    void stop_background_music() override;
    void pause_background_music() override;
    void resume_background_music() override;
    void set_background_music_volume(float volume) override;
    float background_music_volume() const override { return music_volume_; }
    /// Paused music counts as playing; music whose file is missing, or that does not loop and
    /// has run its length, does not.
    bool is_background_music_playing() const override;

    void stop_effect(EffectId id) override;
    void pause_all_effects() override;
    void resume_all_effects() override;
    void stop_all_effects() override;
    void set_effects_volume(float volume) override;
    float effects_volume() const override { return effects_volume_; }
    /// False once (current step − start step) / 60 s, not counting paused steps, reaches the
    /// file's length (unless it loops), or after it was stopped. A missing file has length 0.
    /// The pitch does not change the length.
    bool is_effect_playing(EffectId id) const override;
    void preload_effect(const std::string& file) override;
    /// Stops the music and all effects and records the call.
    void end() override;

    /// Every call in order.
    const std::vector<AudioCallRecord>& calls() const { return calls_; }
    /// Every start of music or an effect in order.
    const std::vector<AudioPlay>& plays() const { return plays_; }
    /// Effects still playing at the current step, by id.
    std::vector<ActiveEffect> active_effects() const;
    MusicState music_state() const;
    /// File of the current music; empty when none was started or it was stopped.
    const std::string& music_file() const { return music_file_; }
    /// Forgets the recorded calls and plays; volumes, music and effects keep their state.
    void clear();

    /// Length in seconds the engine uses for a file (0 when missing or not MP3).
    double length_of(const std::string& file);

  protected:
    void start_music(const std::string& file, bool loop) override;
    EffectId start_effect(const std::string& file, bool loop, float pitch, float pan,
                          float gain) override;

  private:
    // A sound's clock in steps: time played before the current stretch, plus the stretch
    // since the last start or resume unless paused.
    struct Playback {
        std::uint64_t played = 0;
        std::uint64_t since = 0;
        std::uint64_t length_steps = 0;  // 0: nothing to play
        bool loop = false;
        bool paused = false;
        bool ended(std::uint64_t now) const;
        void pause(std::uint64_t now);
        void resume(std::uint64_t now);
    };
    struct Effect {
        std::string file;
        std::uint64_t start_step = 0;
        double length_seconds = 0.0;
        Playback clock;
    };

    std::uint64_t now() const;
    AudioCallRecord& record(AudioCall kind, float volume);
    Playback start_clock(double length_seconds, bool loop) const;
    void forget_ended_effects();

    std::function<std::uint64_t()> step_source_;
    std::vector<AudioCallRecord> calls_;
    std::vector<AudioPlay> plays_;
    std::map<EffectId, Effect> effects_;
    std::unordered_map<std::string, double> lengths_;
    std::unordered_set<std::string> reported_;
    float music_volume_ = 1.f;
    float effects_volume_ = 1.f;
    EffectId last_id_ = 0;
    std::string music_file_;
    bool music_started_ = false;
    Playback music_;
};

}  // namespace engine
