#pragma once
// The audio engine on SDL_mixer: music on the mixer's music stream, effects on channels.

#include <SDL_mixer.h>

#include <future>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/services/audio.h"

namespace engine {

/// Opens the default sound device (44100 Hz, stereo) when constructed. When it cannot, one log
/// line says why and the engine stays silent (ids are still issued; nothing ever plays). Only
/// one SdlAudioEngine may exist at a time: it owns SDL's audio subsystem and the mixer.
///
/// Missing or undecodable files are logged once each; their effect ids have ended at once.
/// Pitch is clamped to 0.5…2 and done by resampling the decoded sound (cached per pitch in
/// steps of 0.01), so it changes the length too. preload_effect decodes on a worker thread; the
/// first play of that file takes the decoded sound (waiting for it only if it is not ready).
class SdlAudioEngine : public AudioEngine {
  public:
    /// Effects that can sound at once; a further one replaces the oldest.
    static constexpr int kChannels = 32;

    SdlAudioEngine();
    ~SdlAudioEngine() override;
    SdlAudioEngine(const SdlAudioEngine&) = delete;
    SdlAudioEngine& operator=(const SdlAudioEngine&) = delete;

    /// True while the device is open (false after a failed open, or after end() until the next
    /// play opens it again).
    bool is_open() const { return open_; }

    void stop_background_music() override;
    void pause_background_music() override;
    void resume_background_music() override;
    void set_background_music_volume(float volume) override;
    float background_music_volume() const override { return music_volume_; }
    bool is_background_music_playing() const override;

    void stop_effect(EffectId id) override;
    void pause_all_effects() override;
    void resume_all_effects() override;
    void stop_all_effects() override;
    void set_effects_volume(float volume) override;
    float effects_volume() const override { return effects_volume_; }
    bool is_effect_playing(EffectId id) const override;
    void preload_effect(const std::string& file) override;
    /// Decoded sounds are kept to be played again, up to this many bytes of samples; past it the
    /// ones asked for longest ago go, unless they are sounding (a file played again is then
    /// decoded again).
    static constexpr std::size_t kDefaultKeepBytes = 12u << 20;
    void set_keep_bytes(std::size_t bytes) { keep_bytes_ = bytes; }
    /// Bytes of decoded samples kept now.
    std::size_t kept_bytes() const;
    /// Halts everything, frees all sounds and closes the device. Note that closing blocks for
    /// about two buffer periods (some 46 ms).
    void end() override;

  protected:
    void start_music(const std::string& file, bool loop) override;
    EffectId start_effect(const std::string& file, bool loop, float pitch, float pan,
                          float gain) override;

  private:
    struct CachedChunk {
        Mix_Chunk* chunk = nullptr;      // null: the file could not be loaded
        std::vector<unsigned char> pcm;  // owns the samples of a resampled chunk
        std::uint64_t used = 0;          // when it was last asked for (a count of asks)
    };
    // Which effect owns a channel: an id whose channel was taken over by a later effect has ended.
    struct ChannelSlot {
        EffectId id = 0;
        float gain = 1.f;
    };

    // A sound decoded by a worker thread for preload_effect.
    struct Decoded {
        Mix_Chunk* chunk = nullptr;
        std::string error;  // why it could not be decoded
    };

    Mix_Chunk* chunk_for(const std::string& file, float pitch);
    void take_decoded(const std::string& file, Decoded decoded);
    void drop_decoding();
    void open_device();
    bool ensure_open();
    void shutdown();
    bool resample(const Mix_Chunk& source, int pitch_hundredths, CachedChunk& out);
    int channel_of(EffectId id) const;
    void trim_cache(const Mix_Chunk* keep);
    int free_channel();
    void report_once(const std::string& file, const char* what, const char* detail);

    bool open_ = false;
    bool reopen_on_use_ = false;  // set by end(): the next play opens the device again
    float music_volume_ = 1.f;
    float effects_volume_ = 1.f;
    EffectId last_id_ = 0;
    Mix_Music* music_ = nullptr;
    std::string music_file_;
    std::vector<ChannelSlot> slots_;
    std::unordered_map<std::string, CachedChunk> chunks_;  // key: file name, plus "@pitch×100"
    std::unordered_map<std::string, std::future<Decoded>> decoding_;  // preloads under way
    std::unordered_set<std::string> reported_;
    int device_rate_ = 0;
    unsigned short device_format_ = 0;
    int device_channels_ = 0;
    std::size_t keep_bytes_ = kDefaultKeepBytes;
    std::uint64_t asks_ = 0;
};

}  // namespace engine
