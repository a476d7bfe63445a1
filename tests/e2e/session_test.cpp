// Whole sessions in one process: the built-in player, recording, replaying and the report.

#include "host/desktop/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/director/director.h"
#include "game/levels/level_registry.h"
#include "game/state/level_table.h"
#include "support/game_harness.h"
#include "tests/levels/level_support.h"

namespace {

using autoplay::ReplayScript;
using autoplay::Session;
using autoplay::SessionOptions;

// Far more than any session here needs; a run that gets there has hung.
constexpr std::uint64_t kStepCap = 60 * 60 * 60;

struct Outcome {
    autoplay::SessionReport report;
    std::string json;
    std::string recording;  // the replay file written, when one was asked for
    std::string autoplay;   // why the player stopped
    bool ended_by_itself = false;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs one session in a fresh game process with its own data folder.
Outcome run(SessionOptions options) {
    test::GameHarness game;
    Outcome out;
    const bool record = options.record_path == "record";
    if (record) options.record_path = game.data_dir() + "/session.replay";
    options.end_by_itself = true;
    EXPECT_FALSE(Session::check(options));
    {
        Session session(options);
        const auto problem = session.prepare();
        EXPECT_FALSE(problem) << *problem;
        game.launch();
        session.start();
        auto& director = game.director();
        while (!director.has_ended() && director.step_count() < kStepCap) director.step();
        out.ended_by_itself = director.has_ended();
        EXPECT_FALSE(session.finish());
        out.report = session.report();
        out.json = autoplay::report_json(out.report);
        out.autoplay = session.autoplay_outcome();
    }
    if (record) out.recording = read_file(options.record_path);
    return out;
}

SessionOptions autoplay_level(int level) {
    SessionOptions o;
    o.start_level = level;
    o.autoplay = true;
    return o;
}

SessionOptions replay_of(const std::string& recording) {
    SessionOptions o;
    o.replay = autoplay::parse_replay_text(recording);
    return o;
}

int results_for(const autoplay::SessionReport& r, int level, bool success) {
    int n = 0;
    for (const auto& e : r.results) n += e.level == level && e.success == success;
    return n;
}

TEST(Session, Level7PlayedRecordedAndReplayedGivesTheSameReport) {
    ASSERT_TRUE(level_is_built(7));
    SessionOptions o = autoplay_level(7);
    o.record_path = "record";
    const Outcome played = run(o);
    ASSERT_TRUE(played.ended_by_itself);
    EXPECT_EQ(played.autoplay, "level 7 solved");
    ASSERT_EQ(played.report.results.size(), 1u);
    EXPECT_TRUE(played.report.results[0].success);
    ASSERT_EQ(played.report.scenes.size(), 1u);
    EXPECT_EQ(played.report.scenes[0].scene, "level_7");
    EXPECT_NE(played.recording.find("\nstart level 7\n"), std::string::npos) << played.recording;

    const Outcome replayed = run(replay_of(played.recording));
    ASSERT_TRUE(replayed.ended_by_itself);
    EXPECT_EQ(replayed.json, played.json);

    // The layout seed matters: the same taps on another shuffle do not solve the level.
    ReplayScript other = autoplay::parse_replay_text(played.recording);
    other.seed = *other.seed + 1;
    SessionOptions o2;
    o2.replay = other;
    const Outcome diverged = run(o2);
    EXPECT_EQ(results_for(diverged.report, 7, true), 0) << diverged.json;
}

// The popup a level opens is its one result: a success reached after the time-out's failure
// adds none.
TEST(Session, TheResultPopupIsReportedOnce) {
    test::GameHarness game;
    SessionOptions o;
    Session session(o);
    ASSERT_FALSE(session.prepare());
    game.launch();
    session.start();
    Current_Level = 6;
    game.director().replace_scene(LevelFrame::create_scene<test::ProbeLevel>(6));
    auto* level = test::find_type<test::ProbeLevel>(game);
    ASSERT_NE(level, nullptr);
    const std::uint64_t opened = game.step_count();
    game.advance(121);
    level->solve();
    game.advance(5);
    const std::vector<autoplay::ResultEntry> results = session.report().results;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (autoplay::ResultEntry{opened + 7199, 6, false}));
}

TEST(Session, RecordingAReplayWritesTheSameFile) {
    SessionOptions o = autoplay_level(1);
    o.record_path = "record";
    o.seed = 1700000000;
    o.voice_seed = 99;
    const Outcome played = run(o);
    EXPECT_NE(played.recording.find("\nseed 1700000000\nvoice-seed 99\n"), std::string::npos);
    SessionOptions again = replay_of(played.recording);
    again.record_path = "record";
    const Outcome replayed = run(again);
    EXPECT_EQ(replayed.recording, played.recording);
    EXPECT_EQ(replayed.json, played.json);
}

TEST(Session, RunsEndTenSecondsAfterTheLastInput) {
    const Outcome played = run(autoplay_level(1));
    ASSERT_EQ(results_for(played.report, 1, true), 1) << played.json;
    // The player's last input is the release of its sixteenth tap; the popup follows 0.75 s
    // after the find, and the run goes on for 10 s after that release.
    const std::uint64_t popup = played.report.results[0].step;
    EXPECT_GT(played.report.steps, popup + 500);
    EXPECT_LE(played.report.steps, popup + autoplay::kTailSteps);

    SessionOptions empty;
    empty.replay = autoplay::parse_replay_text("mindloft-replay 1\n");
    EXPECT_EQ(run(empty).report.steps, autoplay::kTailSteps);
    empty.replay = autoplay::parse_replay_text("mindloft-replay 1\n1000 down 0 5 5\n");
    EXPECT_EQ(run(empty).report.steps, 1000 + autoplay::kTailSteps);
}

TEST(Session, TheWholeGameGoesThroughTheMenusToEveryLevelItCanPlay) {
    SessionOptions o;
    o.autoplay = true;
    o.record_path = "record";
    const Outcome played = run(o);
    ASSERT_TRUE(played.ended_by_itself);
    const auto& scenes = played.report.scenes;
    ASSERT_GE(scenes.size(), 4u) << played.json;
    EXPECT_EQ(scenes[0].scene, "SplashScreen");
    EXPECT_EQ(scenes[1].scene, "Main_Screen");
    EXPECT_EQ(scenes[2].scene, "Level_Screen");
    EXPECT_EQ(scenes[3].scene, "level_1");
    EXPECT_EQ(scenes[3].level, 1);
    // Every level is won once, in order, up to the first that is not built yet (the one after
    // it stays locked); each win stores the next level's key.
    int reachable = 0;
    while (reachable < level_count() && level_is_built(reachable + 1)) ++reachable;
    std::vector<autoplay::ResultEntry> results = played.report.results;
    ASSERT_EQ(results.size(), std::size_t(reachable)) << played.json;
    for (int n = 1; n <= reachable; ++n) {
        EXPECT_EQ(results[std::size_t(n - 1)].level, n) << played.json;
        EXPECT_TRUE(results[std::size_t(n - 1)].success) << "level " << n;
        const LevelInfo* info = level_info(n);
        if (info->unlock_key.empty()) continue;
        const auto key = std::find_if(played.report.store.begin(), played.report.store.end(),
                                      [&](const auto& e) { return e.key == info->unlock_key; });
        ASSERT_NE(key, played.report.store.end()) << info->unlock_key;
        EXPECT_EQ(key->value, engine::SettingValue(1)) << info->unlock_key;
    }
    if (reachable == level_count()) {
        EXPECT_EQ(played.autoplay, "every level solved");
        EXPECT_EQ(scenes.back().scene, "Level_Screen") << "the last level's button leads there";
        // Next leads from each level to the following one: after the first, no level is opened
        // from the level select.
        for (std::size_t i = 1; i < scenes.size(); ++i) {
            if (scenes[i].level > 1) {
                EXPECT_EQ(scenes[i - 1].level, scenes[i].level - 1) << "level " << scenes[i].level;
            }
        }
    } else {
        EXPECT_NE(played.autoplay.find("not built yet"), std::string::npos) << played.autoplay;
        EXPECT_EQ(scenes.back().scene, "Level_Screen");
    }
    const Outcome replayed = run(replay_of(played.recording));
    EXPECT_EQ(replayed.json, played.json);
}

TEST(Session, OptionsThatDoNotFitAreRefused) {
    SessionOptions both = replay_of("mindloft-replay 1\n");
    both.autoplay = true;
    EXPECT_TRUE(Session::check(both));

    SessionOptions seeds = replay_of("mindloft-replay 1\nseed 5\n");
    seeds.seed = 5;
    EXPECT_FALSE(Session::check(seeds));
    seeds.seed = 6;
    ASSERT_TRUE(Session::check(seeds));
    EXPECT_NE(Session::check(seeds)->find("seed 5"), std::string::npos);

    SessionOptions level = replay_of("mindloft-replay 1\n");
    level.start_level = 1;
    EXPECT_TRUE(Session::check(level)) << "the replay starts at the splash";

    SessionOptions range;
    range.start_level = level_count() + 1;
    EXPECT_TRUE(Session::check(range));
    for (int n = 1; n <= level_count(); ++n) {
        range.start_level = n;
        EXPECT_EQ(Session::check(range).has_value(), !level_is_built(n)) << "level " << n;
    }
}

// Every recorded level win under tests/e2e/data ("level-<n>.replay", made with --record from the
// built-in player) replays to a win of its level and to the same report as the built-in player
// gives today with the recorded seeds. A level change that breaks an old recording shows here.
std::vector<std::string> recorded_wins() {
    std::vector<std::string> files;
    const std::filesystem::path dir = std::filesystem::path(MINDLOFT_SOURCE_DIR) / "tests/e2e/data";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("level-", 0) == 0 && entry.path().extension() == ".replay") {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class RecordedWin : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedWin, ReplaysToTheSameReportAsThePlayer) {
    const std::string recording =
        read_file(std::string(MINDLOFT_SOURCE_DIR) + "/tests/e2e/data/" + GetParam());
    const ReplayScript script = autoplay::parse_replay_text(recording);
    ASSERT_TRUE(script.start_level.has_value()) << "a level recording starts in its level";
    ASSERT_TRUE(script.seed.has_value());
    ASSERT_TRUE(script.voice_seed.has_value());
    const int level = *script.start_level;

    const Outcome replayed = run(replay_of(recording));
    ASSERT_TRUE(replayed.ended_by_itself);
    EXPECT_EQ(results_for(replayed.report, level, true), 1) << replayed.json;
    EXPECT_EQ(replayed.report.results.size(), 1u) << replayed.json;

    SessionOptions live = autoplay_level(level);
    live.seed = script.seed;
    live.voice_seed = script.voice_seed;
    const Outcome played = run(live);
    EXPECT_EQ(played.autoplay, "level " + std::to_string(level) + " solved");
    EXPECT_EQ(replayed.json, played.json);
}

// The recording of the built-in player going through the whole game from the splash: every level
// won once, in order, and back at the level select after the last level.
TEST(Session, TheWholeGameRecordingWinsEveryLevelAsThePlayerDoes) {
    const std::string recording =
        read_file(std::string(MINDLOFT_SOURCE_DIR) + "/tests/e2e/data/whole-game.replay");
    const ReplayScript script = autoplay::parse_replay_text(recording);
    ASSERT_FALSE(script.start_level.has_value()) << "the whole game starts at the splash";
    ASSERT_TRUE(script.seed.has_value());
    ASSERT_TRUE(script.voice_seed.has_value());

    const Outcome replayed = run(replay_of(recording));
    ASSERT_TRUE(replayed.ended_by_itself);
    // A recording holds the taps of the levels there were when it was made: adding a level
    // means recording the whole game again.
    ASSERT_EQ(replayed.report.results.size(), std::size_t(level_count())) << replayed.json;
    for (int n = 1; n <= level_count(); ++n) {
        EXPECT_EQ(replayed.report.results[std::size_t(n - 1)].level, n);
        EXPECT_TRUE(replayed.report.results[std::size_t(n - 1)].success) << "level " << n;
    }
    EXPECT_EQ(replayed.report.scenes.back().scene, "Level_Screen");

    SessionOptions live;
    live.autoplay = true;
    live.seed = script.seed;
    live.voice_seed = script.voice_seed;
    const Outcome played = run(live);
    EXPECT_EQ(played.autoplay, "every level solved");
    EXPECT_EQ(replayed.json, played.json);
}

INSTANTIATE_TEST_SUITE_P(LevelWins, RecordedWin, ::testing::ValuesIn(recorded_wins()),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
