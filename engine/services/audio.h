#pragma once
// The audio engine: one looping background music and any number of sound effects.
//
// Switching sound off only lowers a volume; nothing here refuses to play because a volume is 0,
// so the game's timing (ids, lengths, "is playing") is the same with sound on or off.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

/// Handle of a started effect. Never 0 for a value returned by play_effect.
using EffectId = std::uint32_t;

/// Clamps a volume to 0…1 (NaN counts as 0).
float clamp_volume(float v);

/// What the game needs from a sound device. All calls come from the main thread.
class AudioEngine {
  public:
    virtual ~AudioEngine() = default;

    /// Starts `file` (an asset name, resolved through FileUtils) as background music, replacing
    /// any music that plays; `loop` repeats it until stopped. A missing file plays silence.
    /// The play observer hears of it first.
    void play_background_music(const std::string& file, bool loop = true);
    /// Stops the music; resuming afterwards does nothing.
    virtual void stop_background_music() = 0;
    /// Pauses the music where it is.
    virtual void pause_background_music() = 0;
    /// Continues paused music; no effect otherwise.
    virtual void resume_background_music() = 0;
    /// Sets the music volume (clamped to 0…1); applies to music playing now and later.
    virtual void set_background_music_volume(float volume) = 0;
    virtual float background_music_volume() const = 0;
    /// True while music is started and neither stopped nor run out; paused music counts.
    virtual bool is_background_music_playing() const = 0;

    /// Starts a sound effect and returns its id (never 0). `pitch` 1 is the recorded speed,
    /// `pan` -1 (left) … 1 (right), `gain` 0…1 is multiplied by the effects volume. A missing or
    /// unreadable file still gets an id; that effect has already ended. The play observer hears
    /// of it first.
    EffectId play_effect(const std::string& file, bool loop = false, float pitch = 1.f,
                         float pan = 0.f, float gain = 1.f);
    /// Stops one effect; ids that ended or were never issued are ignored.
    virtual void stop_effect(EffectId id) = 0;
    /// Pauses every effect playing now; their remaining time waits until resumed.
    virtual void pause_all_effects() = 0;
    /// Resumes every paused effect.
    virtual void resume_all_effects() = 0;
    /// Stops every effect.
    virtual void stop_all_effects() = 0;
    /// Sets the effects volume (clamped to 0…1); applies to effects playing now and later.
    virtual void set_effects_volume(float volume) = 0;
    virtual float effects_volume() const = 0;
    /// True while the effect is started and neither stopped nor run out; paused ones count.
    virtual bool is_effect_playing(EffectId id) const = 0;
    /// Loads an effect ahead of its first play, so that play does not stall on decoding.
    virtual void preload_effect(const std::string& file) = 0;

    /// Stops everything and releases the device. Later calls are silent; volumes are kept.
    virtual void end() = 0;

  protected:
    // What an engine does for play_background_music and play_effect (arguments as given there).
    virtual void start_music(const std::string& file, bool loop) = 0;
    virtual EffectId start_effect(const std::string& file, bool loop, float pitch, float pan,
                                  float gain) = 0;
};

/// Plays nothing but behaves consistently: keeps volumes, hands out fresh ids (all ended at once).
class NullAudioEngine : public AudioEngine {
  public:
    void stop_background_music() override;
    void pause_background_music() override;
    void resume_background_music() override;
    void set_background_music_volume(float volume) override;
    float background_music_volume() const override { return music_volume_; }
    bool is_background_music_playing() const override { return false; }
    void stop_effect(EffectId id) override;
    void pause_all_effects() override;
    void resume_all_effects() override;
    void stop_all_effects() override;
    void set_effects_volume(float volume) override;
    float effects_volume() const override { return effects_volume_; }
    bool is_effect_playing(EffectId) const override { return false; }
    void preload_effect(const std::string& file) override;
    void end() override;

  protected:
    void start_music(const std::string& file, bool loop) override;
    EffectId start_effect(const std::string& file, bool loop, float pitch, float pan,
                          float gain) override;

  private:
    float music_volume_ = 1.f;
    float effects_volume_ = 1.f;
    EffectId last_id_ = 0;
};

/// The process-wide audio engine. Until set_audio installs one, a NullAudioEngine is current.
AudioEngine& audio();

/// Installs `engine` as the process-wide audio engine (nullptr restores the null engine) and
/// hands back the previous one (nullptr when it was the built-in null engine). The caller may
/// keep or drop it; dropping a backend's engine closes its device. Volumes are not carried over.
std::unique_ptr<AudioEngine> set_audio(std::unique_ptr<AudioEngine> engine);

enum class SoundKind { music, effect };
/// Hears of every music and effect started, through whichever engine plays it, before it starts.
using PlayObserver = std::function<void(const std::string& file, SoundKind kind)>;
/// Installs the one play observer (an empty function removes it).
void set_play_observer(PlayObserver observer);

}  // namespace engine
