#include "engine/backend/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/base/log.h"
#include "engine/services/files.h"

namespace engine {

namespace {

int mix_volume(float v) {
    return int(std::lround(clamp_volume(v) * MIX_MAX_VOLUME));
}

// Linear pan: the far side fades out, the near side stays at full level.
void apply_pan(int channel, float pan) {
    // NaN is replaced first because std::clamp would let it through and lround has no defined
    // result for it.
    const float p = std::clamp(std::isnan(pan) ? 0.f : pan, -1.f, 1.f);
    // A pan of 0.5 gives left 128 and right 255.
    const auto left = Uint8(std::lround(255.f * (p > 0.f ? 1.f - p : 1.f)));
    const auto right = Uint8(std::lround(255.f * (p < 0.f ? 1.f + p : 1.f)));
    Mix_SetPanning(channel, left, right);  // 255/255 removes the panning effect
}

// The mixer's decoders share state between calls: two decodings at once (a preload's on its
// worker and another) can spoil each other's sound, so each holds this while it decodes.
std::mutex& decoding_lock() {
    static std::mutex lock;
    return lock;
}

Mix_Chunk* decode_effect(const std::string& path) {
    std::lock_guard hold(decoding_lock());
    return Mix_LoadWAV(path.c_str());
}

// Pitch in hundredths, the resampling cache step.
int pitch_key(float pitch) {
    // Written as a negated test so that NaN, as well as zero and negative pitches, counts as
    // unchanged.
    if (!(pitch > 0.f)) {
        return 100;
    }
    return int(std::lround(std::clamp(pitch, 0.5f, 2.f) * 100.f));
}

}  // namespace

SdlAudioEngine::SdlAudioEngine() : slots_(kChannels) {
    open_device();
}

// Each step needs the one before it, so a failure undoes the earlier ones and leaves open_ false.
// A missing MP3 decoder is not fatal: other formats can still play.
void SdlAudioEngine::open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_line("audio", "no sound device (%s); the game runs silent", SDL_GetError());
        return;
    }
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        log_line("audio", "no MP3 decoder in SDL_mixer (%s); MP3 sounds stay silent",
                 Mix_GetError());
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_line("audio", "cannot open the sound device (%s); the game runs silent",
                 Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    // The device may run at other settings than those requested; resample() needs the real ones.
    Mix_QuerySpec(&device_rate_, &device_format_, &device_channels_);
    Mix_VolumeMusic(mix_volume(music_volume_));
}

bool SdlAudioEngine::ensure_open() {
    // An engine shut down by end() opens the device again when something wants to play, as a
    // re-created application expects; a device that failed to open stays silent.
    if (!open_ && reopen_on_use_) {
        // Cleared before the attempt, so a reopening that fails is not tried again at every play.
        reopen_on_use_ = false;
        open_device();
    }
    return open_;
}

SdlAudioEngine::~SdlAudioEngine() {
    shutdown();
}

void SdlAudioEngine::report_once(const std::string& file, const char* what, const char* detail) {
    if (!reported_.insert(file).second) {
        return;
    }
    log_line("audio", "sound file \"%s\" %s%s%s; it plays as silence", file.c_str(), what,
             *detail ? ": " : "", detail);
}

void SdlAudioEngine::start_music(const std::string& file, bool loop) {
    if (!ensure_open()) {
        return;
    }
    Mix_HaltMusic();
    if (file != music_file_ || !music_) {
        if (music_) {
            Mix_FreeMusic(music_);
        }
        music_ = nullptr;
        music_file_ = file;
        if (auto path = FileUtils::instance().full_path(file)) {
            std::lock_guard hold(decoding_lock());
            music_ = Mix_LoadMUS(path->c_str());
            if (!music_) {
                report_once(file, "cannot be decoded", Mix_GetError());
            }
        } else {
            report_once(file, "not found", "");
        }
    }
    if (!music_) {
        return;
    }
    Mix_VolumeMusic(mix_volume(music_volume_));
    if (Mix_PlayMusic(music_, loop ? -1 : 0) != 0) {
        report_once(file, "cannot be played", Mix_GetError());
    }
}

void SdlAudioEngine::stop_background_music() {
    if (open_) {
        Mix_HaltMusic();
    }
}

void SdlAudioEngine::pause_background_music() {
    if (open_) {
        Mix_PauseMusic();
    }
}

void SdlAudioEngine::resume_background_music() {
    if (open_) {
        Mix_ResumeMusic();
    }
}

void SdlAudioEngine::set_background_music_volume(float volume) {
    music_volume_ = clamp_volume(volume);
    if (open_) {
        Mix_VolumeMusic(mix_volume(music_volume_));
    }
}

bool SdlAudioEngine::is_background_music_playing() const {
    // Paused music still counts as playing here, since the mixer reports it as active.
    return open_ && music_ && Mix_PlayingMusic() != 0;
}

bool SdlAudioEngine::resample(const Mix_Chunk& source, int pitch_hundredths, CachedChunk& out) {
    // Playing the samples as if they had been recorded at rate × pitch raises the pitch by that
    // factor (and shortens the sound by it).
    SDL_AudioCVT cvt;
    // At a 44100 Hz device and pitch 200 the source is declared as 88200 Hz, so conversion back to
    // 44100 Hz leaves half the samples: an octave higher and half as long.
    const int from_rate = int(std::lround(device_rate_ * pitch_hundredths / 100.0));
    if (SDL_BuildAudioCVT(&cvt, device_format_, Uint8(device_channels_), from_rate, device_format_,
                          Uint8(device_channels_), device_rate_) < 0) {
        return false;
    }
    // SDL converts in place and may need len_mult times the source size on the way, so the buffer
    // starts larger than the result.
    out.pcm.resize(std::size_t(source.alen) * std::size_t(cvt.len_mult));
    std::memcpy(out.pcm.data(), source.abuf, source.alen);
    cvt.buf = out.pcm.data();
    cvt.len = int(source.alen);
    if (SDL_ConvertAudio(&cvt) != 0) {
        return false;
    }
    // Trimmed before the chunk is made, because the chunk takes both its pointer and its length
    // from this buffer.
    out.pcm.resize(std::size_t(cvt.len_cvt));
    // The chunk points into out.pcm, which the cache entry keeps as long as the chunk.
    out.chunk = Mix_QuickLoad_RAW(out.pcm.data(), Uint32(out.pcm.size()));
    return out.chunk != nullptr;
}

void SdlAudioEngine::take_decoded(const std::string& file, Decoded decoded) {
    if (!decoded.chunk) report_once(file, "cannot be decoded", decoded.error.c_str());
    CachedChunk entry;
    entry.chunk = decoded.chunk;
    chunks_.emplace(file, std::move(entry));
}

void SdlAudioEngine::drop_decoding() {
    // Every worker is waited for, so no decoding outlives the device it decodes for.
    for (auto& [file, pending] : decoding_) {
        if (Mix_Chunk* chunk = pending.get().chunk) Mix_FreeChunk(chunk);
    }
    decoding_.clear();
}

Mix_Chunk* SdlAudioEngine::chunk_for(const std::string& file, float pitch) {
    if (auto pending = decoding_.find(file); pending != decoding_.end()) {
        Decoded decoded = pending->second.get();
        decoding_.erase(pending);
        take_decoded(file, std::move(decoded));
    }
    auto it = chunks_.find(file);
    if (it == chunks_.end()) {
        CachedChunk entry;
        if (auto path = FileUtils::instance().full_path(file)) {
            entry.chunk = decode_effect(*path);
            if (!entry.chunk) {
                report_once(file, "cannot be decoded", Mix_GetError());
            }
        } else {
            report_once(file, "not found", "");
        }
        it = chunks_.emplace(file, std::move(entry)).first;
    }
    it->second.used = ++asks_;
    Mix_Chunk* base = it->second.chunk;
    const int key = pitch_key(pitch);
    if (!base || key == 100) {
        trim_cache(base);
        return base;
    }

    const std::string pitched = file + "@" + std::to_string(key);
    auto pit = chunks_.find(pitched);
    if (pit == chunks_.end()) {
        // Resample into the entry in place: its samples must not move once the chunk uses them.
        pit = chunks_.emplace(pitched, CachedChunk{}).first;
        if (!resample(*base, key, pit->second)) {
            log_line("audio", "cannot change the pitch of \"%s\" to %.2f (%s); it plays unchanged",
                     file.c_str(), key / 100.0, SDL_GetError());
        }
    }
    pit->second.used = ++asks_;
    Mix_Chunk* chosen = pit->second.chunk ? pit->second.chunk : base;
    trim_cache(chosen);
    return chosen;
}

std::size_t SdlAudioEngine::kept_bytes() const {
    std::size_t bytes = 0;
    for (const auto& [name, entry] : chunks_) {
        if (entry.chunk) bytes += entry.chunk->alen;
    }
    return bytes;
}

void SdlAudioEngine::trim_cache(const Mix_Chunk* keep) {
    std::size_t bytes = kept_bytes();
    while (bytes > keep_bytes_) {
        // The sound asked for longest ago that is not sounding now (nor about to be played).
        auto oldest = chunks_.end();
        for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
            const Mix_Chunk* c = it->second.chunk;
            if (!c || c == keep ||
                (oldest != chunks_.end() && it->second.used >= oldest->second.used)) {
                continue;
            }
            bool sounding = false;
            for (int ch = 0; ch < kChannels && !sounding; ++ch) {
                sounding = Mix_Playing(ch) != 0 && Mix_GetChunk(ch) == c;
            }
            if (!sounding) oldest = it;
        }
        if (oldest == chunks_.end()) return;
        bytes -= oldest->second.chunk->alen;
        Mix_FreeChunk(oldest->second.chunk);
        chunks_.erase(oldest);
    }
}

int SdlAudioEngine::channel_of(EffectId id) const {
    // Zero marks an empty slot, so looking it up would wrongly match an unused channel.
    if (id == 0) {
        return -1;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (slots_[std::size_t(ch)].id == id) {
            return ch;
        }
    }
    return -1;
}

// Takes the first idle channel, or else halts the one with the lowest id. Paused effects count as
// playing and keep their channels.
int SdlAudioEngine::free_channel() {
    int oldest = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
        if (Mix_Playing(ch) == 0) {
            return ch;
        }
        if (slots_[std::size_t(ch)].id < slots_[std::size_t(oldest)].id) {
            oldest = ch;
        }
    }
    Mix_HaltChannel(oldest);
    return oldest;
}

EffectId SdlAudioEngine::start_effect(const std::string& file, bool loop, float pitch, float pan,
                                      float gain) {
    // Zero is reserved for empty slots, so the counter steps over it when it wraps.
    if (++last_id_ == 0) {
        ++last_id_;
    }
    const EffectId id = last_id_;
    if (!ensure_open()) {
        return id;
    }
    Mix_Chunk* chunk = chunk_for(file, pitch);
    if (!chunk) {
        return id;
    }

    const int ch = free_channel();
    // Volume and pan go on before the sound starts, so no sample plays at the old settings.
    Mix_Volume(ch, mix_volume(clamp_volume(gain) * effects_volume_));
    apply_pan(ch, pan);
    if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
        report_once(file, "cannot be played", Mix_GetError());
        slots_[std::size_t(ch)] = {};
        return id;
    }
    // Overwriting the slot ends the previous owner's id. The gain is kept without the effects
    // volume so that set_effects_volume() can scale it afresh: gain 0.5 at volume 0.5 gives mixer
    // level 32 of 128.
    slots_[std::size_t(ch)] = {id, clamp_volume(gain)};
    return id;
}

void SdlAudioEngine::stop_effect(EffectId id) {
    const int ch = channel_of(id);
    if (ch < 0) {
        return;
    }
    Mix_HaltChannel(ch);
    slots_[std::size_t(ch)] = {};
}

void SdlAudioEngine::pause_all_effects() {
    if (open_) {
        Mix_Pause(-1);
    }
}

void SdlAudioEngine::resume_all_effects() {
    if (open_) {
        Mix_Resume(-1);
    }
}

void SdlAudioEngine::stop_all_effects() {
    if (open_) {
        Mix_HaltChannel(-1);
    }
    std::fill(slots_.begin(), slots_.end(), ChannelSlot{});
}

void SdlAudioEngine::set_effects_volume(float volume) {
    effects_volume_ = clamp_volume(volume);
    if (!open_) {
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto& slot = slots_[std::size_t(ch)];
        if (slot.id != 0) {
            Mix_Volume(ch, mix_volume(slot.gain * effects_volume_));
        }
    }
}

bool SdlAudioEngine::is_effect_playing(EffectId id) const {
    const int ch = channel_of(id);
    // A slot keeps its id after its sound runs out, so the mixer has to be asked as well.
    return ch >= 0 && Mix_Playing(ch) != 0;
}

void SdlAudioEngine::preload_effect(const std::string& file) {
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: a sound decodes when it is first played.
    (void)file;
    return;
#endif
    if (!ensure_open() || chunks_.count(file) != 0 || decoding_.count(file) != 0) {
        return;
    }
    const auto path = FileUtils::instance().full_path(file);
    if (!path) {
        report_once(file, "not found", "");
        chunks_.emplace(file, CachedChunk{});
        return;
    }
    // Decoding a spoken line takes tens of milliseconds: more than a frame on the main thread.
    // SDL keeps errors per thread, so the worker's reason is its own.
    decoding_.emplace(file, std::async(std::launch::async, [path = *path] {
                          Decoded decoded;
                          decoded.chunk = decode_effect(path);
                          if (!decoded.chunk) decoded.error = Mix_GetError();
                          return decoded;
                      }));
}

void SdlAudioEngine::end() {
    // Read before shutdown() clears it, so only a device that was really open is opened again
    // later.
    const bool was_open = open_;
    shutdown();
    reopen_on_use_ = was_open;
}

void SdlAudioEngine::shutdown() {
    if (!open_) {
        return;
    }
    drop_decoding();
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) {
        Mix_FreeMusic(music_);
    }
    music_ = nullptr;
    music_file_.clear();
    for (auto& [name, entry] : chunks_) {
        if (entry.chunk) {
            Mix_FreeChunk(entry.chunk);
        }
    }
    chunks_.clear();
    std::fill(slots_.begin(), slots_.end(), ChannelSlot{});
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

}  // namespace engine
