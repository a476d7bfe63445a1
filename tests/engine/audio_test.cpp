/*
 * Checks the length computed for MP3 data, then the audio engines that start, pause, stop and log
 * sounds. Small silent MP3 streams are built byte by byte, given straight to the duration reader
 * or written to a temporary folder where the engines find them by bare name. The recording engine
 * takes its time from a step counter the test assigns, so ends are exact at 60 steps a second,
 * while the SDL engine runs on a dummy device. Search paths, variant folder, installed engine,
 * play observer and log switch outlive a single test, so tests that change them put them back.
 */
#include "engine/services/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/backend/headless/recording_audio.h"
#include "engine/backend/sdl/sdl_audio.h"
#include "engine/base/log.h"
#include "engine/services/files.h"
#include "engine/services/mp3_info.h"

namespace {

namespace fs = std::filesystem;
using engine::AudioCall;
using engine::MusicState;
using engine::RecordingAudioEngine;

// Layer III frames whose side information and main data are all zero: valid frames that
// decode to silence. `b2`/`b3` are header bytes 2 and 3 (bitrate, rate, padding; channel mode).
std::string frames(unsigned char b1, unsigned char b2, unsigned char b3, int size, int count) {
    // Only the four header bytes are set afterwards, so size must be at least 4. It must also
    // match the length the header implies, or the next header is not where a reader looks for it.
    std::string one(std::size_t(size), '\0');
    one[0] = char(0xFF);
    one[1] = char(b1);
    one[2] = char(b2);
    one[3] = char(b3);
    std::string out;
    for (int i = 0; i < count; ++i) out += one;
    return out;
}

// MPEG-1, 48 kHz, 128 kbit/s, mono: 384-byte frames of 24 ms each.
std::string mpeg1_48k(int count) {
    // 0xFB says MPEG-1, layer III, no checksum; 0x94 picks 128 kbit/s and 48 kHz; 0xC0 is mono.
    // The size follows as 144 * 128000 / 48000 = 384 bytes, and 1152 samples at 48 kHz last 24 ms.
    return frames(0xFB, 0x94, 0xC0, 384, count);
}

// Builds a ten-byte ID3v2 header and a body of exactly the given size. The size field holds seven
// bits per byte with the top bit clear, so it can't look like a frame sync: 800 is 6 * 128 + 32
// and is stored as 0, 0, 6, 32.
std::string id3v2_tag(std::size_t body) {
    std::string tag = "ID3";
    tag += char(4);
    tag += char(0);
    tag += char(0);
    tag += char((body >> 21) & 0x7F);
    tag += char((body >> 14) & 0x7F);
    tag += char((body >> 7) & 0x7F);
    tag += char(body & 0x7F);
    // Frames inside the tag must not be counted.
    std::string content = mpeg1_48k(2);
    // Two frames take 768 bytes, so a body of 800 gets 32 bytes of filler. A body under 768 would
    // cut the frames short and weaken the check.
    content.resize(body, 'x');
    return tag + content;
}

// Writes the highest byte first: 1000 is 0x3E8 and becomes 00 00 03 E8. The string must already
// reach at + 4, since bytes are overwritten and not appended.
void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}

// An MPEG-1 44.1 kHz stereo Xing/Info frame announcing `count` frames, optionally with a LAME
// tag giving encoder delay and padding, followed by `count` audio frames.
std::string xing_stream(const char* magic, std::uint32_t count, int delay, int padding) {
    // The size is 144 * 128000 / 44100 = 417.96 rounded down, because the padding bit is clear.
    std::string first = frames(0xFB, 0x90, 0x00, 417, 1);  // 128 kbit/s, no padding
    // The Xing block follows the 4 header bytes and the 32 bytes of side information of an MPEG-1
    // stereo frame. Mono has a shorter side information block, so this offset holds for stereo
    // only.
    const std::size_t x = 4 + 32;
    first.replace(x, 4, magic);
    put_be32(first, x + 4, 1);  // flags: frame count only
    put_be32(first, x + 8, count);
    // A negative delay leaves the LAME tag out, and the announced frames then count in full. With
    // only the frame count flagged, the tag starts right after the magic, flags and count, 12
    // bytes on.
    if (delay >= 0) {
        const std::size_t t = x + 12;
        first.replace(t, 9, "LAME3.100");
        // Delay and padding are 12 bits each, packed into three bytes. For 576 (0x240) and 1566
        // (0x61E) they are 24 06 1E. Either value above 4095 would not fit.
        first[t + 21] = char(delay >> 4);
        first[t + 22] = char(((delay & 0x0F) << 4) | (padding >> 8));
        first[t + 23] = char(padding & 0xFF);
    }
    // The announcing frame comes on top of the count and holds no sound of its own, so a reader
    // must not add it to the length.
    return first + frames(0xFB, 0x90, 0x00, 417, int(count));
}

// Each case gives a stream whose length can be worked out by hand as frames times samples per
// frame over the sample rate. The tolerance of 1e-9 leaves no room for an estimate from file size
// and bitrate.
TEST(Mp3Duration, ReadsFrameHeaders) {
    struct Case {
        const char* what;
        std::string bytes;
        double seconds;
    };
    std::string junk = "junk";
    // This header sits at offset 4 and claims 384 bytes, so its successor would be at 388. The
    // real frames start at 17, which puts 388 among the zeros of the first one, and the reader has
    // to go on searching.
    junk += "\xFF\xFB\x94\xC0";  // a header whose successor is not a frame
    junk += "more junk";
    std::string id3v1 = "TAG";
    id3v1.resize(128, ' ');
    // In the last case 21 * 1152 = 24192 samples, less 576 of delay and 1566 of padding, leave
    // 22050, which is 0.5 s at 44.1 kHz. In the cut-short case the 200 trailing bytes add nothing
    // to the ten whole frames.
    const Case cases[] = {
        {"MPEG-1 frames", mpeg1_48k(25), 0.6},
        // MPEG-2, 24 kHz, 64 kbit/s, stereo: 192-byte frames of 576 samples.
        {"ID3v2 tag, then MPEG-2", id3v2_tag(800) + frames(0xF3, 0x84, 0x00, 192, 10), 0.24},
        // MPEG-2.5, 8 kHz, 8 kbit/s, mono: 72-byte frames of 72 ms.
        {"MPEG-2.5", frames(0xE3, 0x18, 0xC0, 72, 5), 0.36},
        {"junk before, ID3v1 after", junk + mpeg1_48k(10) + id3v1, 0.24},
        {"last frame cut short", mpeg1_48k(10) + mpeg1_48k(1).substr(0, 200), 0.24},
        {"padded frames", frames(0xFB, 0x96, 0xC0, 385, 4), 0.096},
        {"Xing frame count", xing_stream("Xing", 1000, -1, 0), 1000 * 1152 / 44100.0},
        {"Info with LAME delay and padding", xing_stream("Info", 21, 576, 1566), 0.5},
    };
    for (const auto& c : cases) {
        auto d = engine::mp3_duration_seconds(c.bytes);
        ASSERT_TRUE(d.has_value()) << c.what;
        EXPECT_NEAR(*d, c.seconds, 1e-9) << c.what;
    }
}

// No length at all is the answer here, not a length of zero. The tag on its own matters most: the
// valid frames inside it must be skipped even when nothing follows.
TEST(Mp3Duration, RejectsDataWithoutLayerThreeFrames) {
    const std::string cases[] = {
        "",
        "plain text, no audio at all",
        id3v2_tag(800),
        frames(0xFD, 0x94, 0xC0, 384, 5),  // layer II
        frames(0xFB, 0x04, 0xC0, 384, 5),  // free format: no frame size
        frames(0xFB, 0x9C, 0xC0, 384, 5),  // reserved sample rate
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(engine::mp3_duration_seconds(bytes).has_value()) << bytes.size() << " bytes";
    }
}

// A temporary asset folder at the front of the search path.
class AudioFiles : public ::testing::Test {
  protected:
    // The search paths are saved before the new folder is put in front, so TearDown can restore
    // the exact list. Being first, the folder wins over an asset of the same name elsewhere.
    void SetUp() override {
        char tmpl[] = "/tmp/mindloft-audio-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_paths_ = engine::FileUtils::instance().search_paths();
        engine::FileUtils::instance().prepend_search_path(dir_.string());
        write("beep.mp3", mpeg1_48k(25));  // 0.6 s = 36 steps
    }
    // Resets the variant folder too, in case a test left early on a failed ASSERT before clearing
    // it. The error_code form of remove_all reports a failure without throwing.
    void TearDown() override {
        engine::FileUtils::instance().set_search_paths(saved_paths_);
        engine::FileUtils::instance().set_variant_folder("");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read on the next line. A subfolder in the name must exist already.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    fs::path dir_;
    std::vector<std::string> saved_paths_;
};

// Gives each test a recording engine on a clock the test controls: assigning step moves time, and
// nothing has to wait.
class RecordingAudio : public AudioFiles {
  protected:
    // Declared before the engine, so it is initialised before anything can read it through the
    // lambda. The lambda reads it at call time and sees every later assignment.
    std::uint64_t step = 0;
    RecordingAudioEngine audio{[this] { return step; }};
};

TEST_F(RecordingAudio, ALanguagesCopyOfASoundIsPlayedWhereThereIsOne) {
    fs::create_directory(dir_ / "xx");
    write("xx/beep.mp3", mpeg1_48k(50));  // 1.2 s = 72 steps
    write("plain.mp3", mpeg1_48k(25));
    auto& files = engine::FileUtils::instance();
    files.set_variant_folder("xx");
    const auto own = audio.play_effect("beep.mp3");
    const auto plain = audio.play_effect("plain.mp3");
    audio.play_background_music("beep.mp3");
    // The folder is switched back while the first sounds still run. They keep the copy chosen when
    // they started, as the check at step 40 shows.
    files.set_variant_folder("");
    const auto english = audio.play_effect("beep.mp3");

    const auto& plays = audio.plays();
    ASSERT_EQ(plays.size(), 4u);
    EXPECT_EQ(plays[0].file, "xx/beep.mp3");
    EXPECT_EQ(plays[1].file, "plain.mp3") << "a sound the language lacks stays the plain one";
    EXPECT_EQ(plays[2].file, "xx/beep.mp3");
    EXPECT_EQ(plays[3].file, "beep.mp3");
    // Step 40 lies between the two lengths: the 36-step files are over and the 72-step copy is
    // not.
    step = 40;
    EXPECT_TRUE(audio.is_effect_playing(own)) << "the language's longer copy plays";
    EXPECT_FALSE(audio.is_effect_playing(plain));
    EXPECT_FALSE(audio.is_effect_playing(english));
}

TEST_F(RecordingAudio, RecordsEveryCallWithItsStep) {
    step = 5;
    audio.set_background_music_volume(0.5f);
    audio.play_background_music("beep.mp3");
    step = 7;
    const auto a = audio.play_effect("beep.mp3", false, 1.f, -0.5f, 0.8f);
    const auto b = audio.play_effect("beep.mp3");
    step = 9;
    audio.stop_effect(a);
    audio.pause_background_music();

    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);

    const auto& calls = audio.calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].kind, AudioCall::set_background_music_volume);
    EXPECT_FLOAT_EQ(calls[0].volume, 0.5f);
    EXPECT_STREQ(calls[1].name(), "play_background_music");
    EXPECT_EQ(calls[1].step, 5u);
    // The call gave no loop argument, so music repeats by default.
    EXPECT_TRUE(calls[1].loop);
    EXPECT_EQ(calls[1].file, "beep.mp3");
    EXPECT_EQ(calls[2].kind, AudioCall::play_effect);
    EXPECT_EQ(calls[2].step, 7u);
    EXPECT_EQ(calls[2].id, a);
    EXPECT_FLOAT_EQ(calls[2].pan, -0.5f);
    EXPECT_FLOAT_EQ(calls[2].gain, 0.8f);
    EXPECT_FALSE(calls[2].loop);
    EXPECT_EQ(calls[4].kind, AudioCall::stop_effect);
    EXPECT_EQ(calls[4].id, a);
    EXPECT_EQ(calls[4].step, 9u);
    EXPECT_STREQ(calls[5].name(), "pause_background_music");

    const auto& plays = audio.plays();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0].kind, "music");
    EXPECT_EQ(plays[0].step, 5u);
    EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
    EXPECT_EQ(plays[1].kind, "effect");
    EXPECT_EQ(plays[1].id, a);
    // The play holds the resulting loudness: gain 0.8 with the effects volume left alone. The
    // music play above likewise took the 0.5 set before it started.
    EXPECT_FLOAT_EQ(plays[1].volume, 0.8f);
    EXPECT_EQ(plays[2].id, b);

    EXPECT_EQ(audio.music_state(), MusicState::paused);
    // Paused music still counts as playing; music_state is what tells the two apart.
    EXPECT_TRUE(audio.is_background_music_playing());
    EXPECT_FALSE(audio.is_effect_playing(a));
    ASSERT_EQ(audio.active_effects().size(), 1u);
    EXPECT_EQ(audio.active_effects()[0].id, b);
    EXPECT_EQ(audio.active_effects()[0].start_step, 7u);

    audio.clear();
    EXPECT_TRUE(audio.calls().empty());
    EXPECT_TRUE(audio.plays().empty());
    EXPECT_TRUE(audio.is_effect_playing(b));  // clearing the record keeps the state
}

TEST_F(RecordingAudio, IdsStayUniqueAcrossManyPlays) {
    std::set<engine::EffectId> ids;
    for (int i = 0; i < 500; ++i) {
        step = std::uint64_t(i);
        ids.insert(audio.play_effect("beep.mp3"));
    }
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_EQ(ids.count(0u), 0u);
    // Ended effects are forgotten, the live ones are still known.
    EXPECT_EQ(audio.active_effects().size(), 36u);
}

// Volumes are held to the range 0 to 1, and NaN becomes 0. NaN needs its own care because
// comparisons with it are false, so a plain clamp would let it through.
TEST_F(RecordingAudio, VolumesClampAndNeverStopPlaying) {
    const struct {
        float in, out;
    } cases[] = {{-1.f, 0.f}, {0.f, 0.f}, {0.3f, 0.3f},
                 {1.f, 1.f},  {7.f, 1.f}, {std::numeric_limits<float>::quiet_NaN(), 0.f}};
    engine::NullAudioEngine null_engine;
    for (const auto& c : cases) {
        // The casts give both list elements the same pointer type, which the loop needs to deduce
        // the list.
        for (engine::AudioEngine* e : {static_cast<engine::AudioEngine*>(&audio),
                                       static_cast<engine::AudioEngine*>(&null_engine)}) {
            e->set_background_music_volume(c.in);
            e->set_effects_volume(c.in);
            EXPECT_FLOAT_EQ(e->background_music_volume(), c.out) << c.in;
            EXPECT_FLOAT_EQ(e->effects_volume(), c.out) << c.in;
        }
        // The effects volume was set last, so it is the call looked at here. The record holds the
        // clamped value: 1 for an input of 7.
        EXPECT_FLOAT_EQ(audio.calls().back().volume, c.out);
    }

    // Sound switched off: everything is still started and runs its length.
    audio.set_effects_volume(0.f);
    audio.set_background_music_volume(0.f);
    audio.play_background_music("beep.mp3");
    const auto id = audio.play_effect("beep.mp3");
    EXPECT_TRUE(audio.is_effect_playing(id));
    EXPECT_TRUE(audio.is_background_music_playing());
    EXPECT_FLOAT_EQ(audio.plays().back().volume, 0.f);
}

// The end step is exclusive: a 36-step sound started at 100 plays at 135 and is over at 136.
// Nothing polls the engine in between, so the end must follow from the clock alone.
TEST_F(RecordingAudio, EffectEndsAfterItsLength) {
    step = 100;
    const auto once = audio.play_effect("beep.mp3");
    const auto looped = audio.play_effect("beep.mp3", true);
    audio.play_background_music("beep.mp3", false);
    step = 135;
    EXPECT_TRUE(audio.is_effect_playing(once));
    EXPECT_TRUE(audio.is_background_music_playing());
    step = 136;  // 36 steps = 0.6 s, the file's length
    EXPECT_FALSE(audio.is_effect_playing(once));
    EXPECT_FALSE(audio.is_background_music_playing());
    EXPECT_EQ(audio.music_state(), MusicState::stopped);
    step = 10000;
    EXPECT_TRUE(audio.is_effect_playing(looped));
    ASSERT_EQ(audio.active_effects().size(), 1u);
    EXPECT_TRUE(audio.active_effects()[0].loop);
    // A loop reports the length of one pass, not the time it has been running.
    EXPECT_NEAR(audio.active_effects()[0].length_seconds, 0.6, 1e-9);
    audio.stop_effect(looped);
    EXPECT_FALSE(audio.is_effect_playing(looped));
    audio.stop_effect(looped);  // twice, and ids never issued, are harmless
    audio.stop_effect(0);
    audio.stop_effect(987654);
}

// A pause at step 20 leaves 16 of the 36 steps. Resumed at 556, both sounds must end at 572,
// however long the pause was.
TEST_F(RecordingAudio, PauseFreezesTheRemainingTime) {
    const auto id = audio.play_effect("beep.mp3");
    audio.play_background_music("beep.mp3", false);
    step = 20;
    audio.pause_all_effects();
    audio.pause_background_music();
    step = 520;  // in the background a long time
    EXPECT_TRUE(audio.is_effect_playing(id));
    ASSERT_EQ(audio.active_effects().size(), 1u);
    EXPECT_TRUE(audio.active_effects()[0].paused);
    EXPECT_EQ(audio.music_state(), MusicState::paused);
    // An effect started while paused runs at once.
    const auto fresh = audio.play_effect("beep.mp3");
    // 520 + 36: the fresh effect has run its full length while the older one is still paused.
    step = 556;
    EXPECT_FALSE(audio.is_effect_playing(fresh));
    audio.resume_all_effects();
    audio.resume_background_music();
    audio.resume_all_effects();  // resuming twice must not restart the clock
    EXPECT_EQ(audio.music_state(), MusicState::playing);
    step = 571;  // 20 + 15 steps played
    EXPECT_TRUE(audio.is_effect_playing(id));
    EXPECT_TRUE(audio.is_background_music_playing());
    step = 572;
    EXPECT_FALSE(audio.is_effect_playing(id));
    EXPECT_FALSE(audio.is_background_music_playing());
}

TEST_F(RecordingAudio, StopAllEndsEveryEffect) {
    const auto a = audio.play_effect("beep.mp3");
    const auto b = audio.play_effect("beep.mp3", true);
    // Pausing here and starting c afterwards gives the stop three kinds to end: a paused effect, a
    // paused loop and a running effect.
    audio.pause_all_effects();
    const auto c = audio.play_effect("beep.mp3");
    audio.stop_all_effects();
    EXPECT_FALSE(audio.is_effect_playing(a));
    EXPECT_FALSE(audio.is_effect_playing(b));
    EXPECT_FALSE(audio.is_effect_playing(c));
    EXPECT_TRUE(audio.active_effects().empty());
    // Resuming after the stop must not bring back the loop that was paused when it was stopped.
    audio.resume_all_effects();
    EXPECT_FALSE(audio.is_effect_playing(b));

    audio.play_background_music("beep.mp3");
    audio.play_effect("beep.mp3");
    audio.end();
    EXPECT_FALSE(audio.is_background_music_playing());
    EXPECT_TRUE(audio.active_effects().empty());
    EXPECT_EQ(audio.calls().back().kind, AudioCall::end);
}

// A failed play still returns a fresh nonzero id and is recorded, so callers can treat it like any
// other. The log names each bad file once, however many calls ask for it and whether for effect,
// music or preload.
TEST_F(RecordingAudio, MissingOrBadFileLogsOnceAndPlaysNothing) {
    write("noise.mp3", "this is not an MP3 file");
    testing::internal::CaptureStderr();
    audio.preload_effect("nowhere.mp3");
    const auto a = audio.play_effect("nowhere.mp3");
    const auto b = audio.play_effect("nowhere.mp3", true);
    audio.play_background_music("nowhere.mp3");
    const auto c = audio.play_effect("noise.mp3");
    audio.play_effect("noise.mp3");
    const std::string err = testing::internal::GetCapturedStderr();

    for (auto id : {a, b, c}) {
        EXPECT_NE(id, 0u);
        EXPECT_FALSE(audio.is_effect_playing(id));
        audio.stop_effect(id);
    }
    EXPECT_FALSE(audio.is_background_music_playing());
    // Three starts of the missing file, one of them as music, and two of the bad one. The preload
    // is not a play.
    EXPECT_EQ(audio.plays().size(), 5u);  // still recorded as started
    // Counts occurrences by searching again one character after each hit. The names are passed
    // with their quotes, so a longer path ending in the same name is not counted.
    auto count = [&err](const std::string& what) {
        std::size_t n = 0;
        for (auto pos = err.find(what); pos != std::string::npos; pos = err.find(what, pos + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"nowhere.mp3\""), 1u) << err;
    EXPECT_EQ(count("\"noise.mp3\""), 1u) << err;
    EXPECT_EQ(audio.length_of("nowhere.mp3"), 0.0);

    // A file that turns up later is found then.
    write("nowhere.mp3", mpeg1_48k(5));
    EXPECT_TRUE(audio.is_effect_playing(audio.play_effect("nowhere.mp3")));
}

TEST(AudioAccessor, NullEngineUntilOneIsInstalled) {
    auto previous = engine::set_audio(nullptr);  // whatever an earlier test left
    // The null engine's volume outlives this test, so it is read before being changed and put back
    // at the end.
    const float volume_before = engine::audio().effects_volume();
    engine::audio().set_effects_volume(0.f);
    EXPECT_FLOAT_EQ(engine::audio().effects_volume(), 0.f);
    const auto id = engine::audio().play_effect("tap button.mp3");
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(engine::audio().is_effect_playing(id));

    std::uint64_t step = 3;
    auto rec = std::make_unique<RecordingAudioEngine>([&step] { return step; });
    auto* raw = rec.get();
    // set_audio hands back the engine it replaces, and null when only the built-in null engine was
    // in use.
    EXPECT_EQ(engine::set_audio(std::move(rec)), nullptr);
    EXPECT_EQ(&engine::audio(), raw);
    engine::set_log_enabled(false);
    engine::audio().play_effect("tap button.mp3");
    // Logging goes back on straight after the play, since other tests read messages from stderr.
    engine::set_log_enabled(true);
    ASSERT_EQ(raw->plays().size(), 1u);
    EXPECT_EQ(raw->plays()[0].step, 3u);

    // Taking the engine out returns its ownership, so raw stays valid for the comparison. It also
    // keeps the global from holding an engine whose clock refers to the local step.
    auto back = engine::set_audio(nullptr);
    EXPECT_EQ(back.get(), raw);
    // Must come before the previous engine is reinstalled, or the volume would be set on that one
    // instead.
    engine::audio().set_effects_volume(volume_before);
    engine::set_audio(std::move(previous));
}

TEST(AudioAccessor, PlayObserverHearsEveryStartWhateverEnginePlaysIt) {
    using Heard = std::vector<std::pair<std::string, engine::SoundKind>>;
    Heard heard;
    engine::set_play_observer([&heard](const std::string& file, engine::SoundKind kind) {
        heard.emplace_back(file, kind);
    });
    engine::NullAudioEngine null_engine;
    RecordingAudioEngine recording({});
    engine::set_log_enabled(false);
    for (engine::AudioEngine* audio : {static_cast<engine::AudioEngine*>(&null_engine),
                                       static_cast<engine::AudioEngine*>(&recording)}) {
        audio->play_background_music("music.mp3");
        audio->play_effect("tap button.mp3", true, 1.5f);
        audio->stop_all_effects();
    }
    // The observer refers to the local heard, so it must be cleared before the test ends. The play
    // that follows is recorded by the engine but must not reach heard.
    engine::set_play_observer({});
    recording.play_effect("after.mp3");
    engine::set_log_enabled(true);

    const Heard once{{"music.mp3", engine::SoundKind::music},
                     {"tap button.mp3", engine::SoundKind::effect}};
    Heard twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    // One pair per start and engine, in call order. The stops add nothing.
    EXPECT_EQ(heard, twice);
    // The engine itself still got the calls, arguments included.
    ASSERT_EQ(recording.plays().size(), 3u);
    EXPECT_TRUE(recording.plays()[1].loop);
    EXPECT_EQ(recording.calls()[1].pitch, 1.5f);
}

// These sounds run on the device's time and not on a step counter, so a test has to ask about a
// short effect soon after starting it, or pause or loop it.
class SdlAudio : public AudioFiles {};

TEST_F(SdlAudio, PlaysAndStopsOnTheDummyDevice) {
    // Set before the engine is created, because SDL reads the variable when it opens audio. The
    // last argument overrides a driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A real encoder's file when sox and lame can make one, else our silent frames. lame writes
    // an Info frame whose delay and padding bring the length back to exactly 0.5 s.
    const std::string wav = (dir_ / "tone.wav").string();
    const std::string mp3 = (dir_ / "tone.mp3").string();
    const std::string cmd = "sox -q -n -r 44100 -c 1 '" + wav +
                            "' synth 0.5 sine 440 && lame --quiet '" + wav + "' '" + mp3 + "'";
    std::string effect = "beep.mp3";
    if (std::system((cmd + " 2>/dev/null").c_str()) == 0 && fs::exists(mp3)) {
        effect = "tone.mp3";
        std::ifstream in(mp3, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto d = engine::mp3_duration_seconds(bytes);
        ASSERT_TRUE(d.has_value());
        EXPECT_NEAR(*d, 0.5, 1e-9);
    }

    engine::SdlAudioEngine sdl;
    ASSERT_TRUE(sdl.is_open());
    sdl.set_effects_volume(0.5f);
    const auto id = sdl.play_effect(effect, false, 1.f, 0.7f, 0.8f);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(sdl.is_effect_playing(id));
    const auto pitched = sdl.play_effect(effect, false, 1.5f);
    EXPECT_TRUE(sdl.is_effect_playing(pitched));
    sdl.stop_effect(id);
    EXPECT_FALSE(sdl.is_effect_playing(id));
    EXPECT_TRUE(sdl.is_effect_playing(pitched));
    sdl.pause_all_effects();
    EXPECT_TRUE(sdl.is_effect_playing(pitched));
    sdl.resume_all_effects();
    sdl.stop_all_effects();
    EXPECT_FALSE(sdl.is_effect_playing(pitched));

    // One effect more than there are channels takes over the oldest one's channel.
    std::vector<engine::EffectId> ids;
    // The <= starts one effect more than fits. The stop above freed the channels, so the first
    // start here is the oldest and is the one that loses its place.
    for (int i = 0; i <= engine::SdlAudioEngine::kChannels; ++i)
        ids.push_back(sdl.play_effect(effect));
    EXPECT_FALSE(sdl.is_effect_playing(ids.front()));
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_TRUE(sdl.is_effect_playing(ids[i])) << i;
    sdl.stop_all_effects();

    sdl.set_background_music_volume(0.f);
    sdl.play_background_music(effect);
    EXPECT_TRUE(sdl.is_background_music_playing());
    sdl.pause_background_music();
    EXPECT_TRUE(sdl.is_background_music_playing());
    sdl.resume_background_music();
    sdl.stop_background_music();
    EXPECT_FALSE(sdl.is_background_music_playing());

    testing::internal::CaptureStderr();
    const auto missing = sdl.play_effect("nowhere.mp3");
    sdl.play_effect("nowhere.mp3");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(missing, 0u);
    EXPECT_FALSE(sdl.is_effect_playing(missing));
    sdl.stop_effect(missing);
    // The first and last hits are equal when the name occurs once, but also when it is absent. The
    // next check rules out the second case.
    EXPECT_EQ(err.find("nowhere.mp3"), err.rfind("nowhere.mp3")) << err;
    EXPECT_NE(err.find("nowhere.mp3"), std::string::npos) << err;

    // Shutting down is not for good: a re-created application plays again, with the volumes
    // it had.
    sdl.end();
    EXPECT_FALSE(sdl.is_open());
    EXPECT_FALSE(sdl.is_effect_playing(pitched));
    // Playing is enough to open the device again; no separate call is needed.
    const auto again = sdl.play_effect(effect);
    EXPECT_TRUE(sdl.is_open());
    EXPECT_TRUE(sdl.is_effect_playing(again));
    EXPECT_FLOAT_EQ(sdl.effects_volume(), 0.5f);
}

// Decoded sounds are kept up to a budget: past it the one asked for longest ago goes, never one
// that is sounding, and a sound that went plays again when asked for.
TEST_F(SdlAudio, DecodedSoundsAreKeptUpToABudgetAndSoundingOnesStay) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Equal files decode to equal sizes, so the budget and the totals below can be counted in
    // whole sounds.
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) write(name, mpeg1_48k(25));
    engine::SdlAudioEngine sdl;
    ASSERT_TRUE(sdl.is_open());
    const auto looping = sdl.play_effect("a.mp3", true);
    const std::size_t one = sdl.kept_bytes();
    ASSERT_GT(one, 0u);
    sdl.set_keep_bytes(one);  // room for one sound
    sdl.play_effect("b.mp3");
    EXPECT_EQ(sdl.kept_bytes(), 2 * one);  // a still sounds (it loops), b was just asked for
    // The pause keeps b from running out before c is asked for. A paused sound is protected like a
    // sounding one, so the total may go over the budget.
    sdl.pause_all_effects();
    sdl.play_effect("c.mp3");
    EXPECT_EQ(sdl.kept_bytes(), 3 * one);  // a and b are paused, not gone
    sdl.stop_all_effects();
    EXPECT_FALSE(sdl.is_effect_playing(looping));
    const auto c = sdl.play_effect("c.mp3");
    EXPECT_EQ(sdl.kept_bytes(), one);  // a and b are silent now: only c stays
    EXPECT_TRUE(sdl.is_effect_playing(c));
    const auto again = sdl.play_effect("a.mp3");
    EXPECT_TRUE(sdl.is_effect_playing(again));  // decoded again
    sdl.set_keep_bytes(engine::SdlAudioEngine::kDefaultKeepBytes);
    // This sound was dropped earlier and is decoded again. With the default budget it joins a and
    // c, giving three.
    sdl.play_effect("b.mp3");
    EXPECT_EQ(sdl.kept_bytes(), 3 * one);  // within the budget nothing goes
}

TEST_F(SdlAudio, PreloadedSoundsPlayAndDamagedOnesAreReportedOnceAtTheirPlay) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // None of these bytes is 0xFF, so no frame header can be found: the file exists but can't be
    // decoded.
    write("damaged.mp3", std::string(4000, '\x55'));
    engine::SdlAudioEngine sdl;
    ASSERT_TRUE(sdl.is_open());
    // Capturing starts before the preloads, so a message there as well as at the play would show
    // up as a second one and fail the count.
    testing::internal::CaptureStderr();
    sdl.preload_effect("beep.mp3");
    sdl.preload_effect("beep.mp3");  // asked twice while it decodes: decoded once
    sdl.preload_effect("damaged.mp3");
    sdl.preload_effect("nowhere.mp3");
    // Played right after the preload, perhaps before decoding is done. The play must still start
    // the sound and not treat it as missing.
    const auto beep = sdl.play_effect("beep.mp3");
    EXPECT_TRUE(sdl.is_effect_playing(beep));
    const auto pitched = sdl.play_effect("beep.mp3", false, 1.5f);
    EXPECT_TRUE(sdl.is_effect_playing(pitched));
    const auto damaged = sdl.play_effect("damaged.mp3");
    sdl.play_effect("damaged.mp3");
    EXPECT_FALSE(sdl.is_effect_playing(damaged));
    EXPECT_FALSE(sdl.is_effect_playing(sdl.play_effect("nowhere.mp3")));
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* name : {"damaged.mp3", "nowhere.mp3"}) {
        EXPECT_NE(err.find(name), std::string::npos) << name << ": " << err;
        EXPECT_EQ(err.find(name), err.rfind(name)) << name << ": " << err;
    }
    // Shut down with a decoding under way: it is waited for and freed, and plays afterwards.
    write("tap.mp3", mpeg1_48k(5));
    sdl.preload_effect("tap.mp3");
    sdl.end();
    // The play follows the shutdown, so it also has to reopen the device. The file lasts just 0.12
    // s, which is why the question is asked in the same statement.
    EXPECT_TRUE(sdl.is_effect_playing(sdl.play_effect("tap.mp3")));
}

}  // namespace
