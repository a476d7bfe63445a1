// Start-up: the launch handler's settings, volumes and window sizes, background and foreground,
// the two switches and the native initialisation hook.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/services/settings_store.h"
#include "game/app/game_application.h"
#include "game/screens/splash_screen.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"
#include "support/game_harness.h"
#include "game/state/level_table.h"

namespace {

using engine::SettingEntry;
using engine::SettingValue;

// Builds the exact list of keys and values that a launch on an empty store must leave behind. The
// tests compare it whole, so a key that launch adds or drops without a change here makes them
// fail.
std::vector<SettingEntry> first_launch_store() {
    std::vector<SettingEntry> expected = {
        {"AdScaleRatio", SettingValue(1.0f)}, {"isGameLaunchFirstTime", SettingValue(true)},
        {"isMusicOn", SettingValue(true)},    {"isReviewCancle", SettingValue(0)},
        {"isSoundOn", SettingValue(true)},
    };
    // Levels count from 1 and each one gets its own key with value 0, so the list grows with the
    // level table.
    for (int n = 1; n <= level_count(); ++n)
        expected.push_back({settings_keys::level_open(n), SettingValue(0)});
    // Vector equality depends on order, so the list is put in plain string order of the keys.
    // Capitals come before small letters there: AdScaleRatio, then keys such as Level_1_open, then
    // isGameLaunchFirstTime.
    std::sort(expected.begin(), expected.end(),
              [](const SettingEntry& a, const SettingEntry& b) { return a.key < b.key; });
    return expected;
}

// What another process would find in the file.
std::vector<SettingEntry> on_disk(const std::string& path) {
    // A second store opened on the same path sees only what was written out, not values still held
    // in memory by the game's store. A failed open is recorded as a test failure, but the function
    // still returns what the reader holds.
    engine::SettingsStore reader;
    EXPECT_TRUE(reader.open(path));
    return reader.entries();
}

using LaunchTest = test::GameTest;

TEST_F(LaunchTest, FreshInstallWritesTheFirstLaunchStoreAndVolumes) {
    game.launch();
    EXPECT_EQ(game.store().entries(), first_launch_store());
    EXPECT_EQ(on_disk(game.store_path()), first_launch_store()) << "every write is flushed";
    EXPECT_FALSE(game.store().dirty());

    EXPECT_FLOAT_EQ(game.audio().background_music_volume(), 0.5f);
    EXPECT_FLOAT_EQ(game.audio().effects_volume(), 1.0f);
    EXPECT_TRUE(isMusicOn);
    EXPECT_TRUE(isSoundOn);

    EXPECT_EQ(screenSize, engine::Size(1024, 768));
    EXPECT_EQ(CurscreenSize, engine::Size(1024, 768));
    EXPECT_EQ(game.director().design_size(), engine::Size(1024, 768));
    ASSERT_NE(engine::current_view(), nullptr);
    EXPECT_EQ(engine::current_view()->name(), "Tarnwickgala");
    EXPECT_EQ(engine::current_view()->design_resolution(), engine::Size(1024, 768));
    EXPECT_FLOAT_EQ(engine::current_view()->content_scale_factor(), 1.0f);
    EXPECT_DOUBLE_EQ(game.director().animation_interval(), 1.0 / 60.0);

    ASSERT_NE(game.scene(), nullptr);
    ASSERT_FALSE(game.scene()->children().empty());
    EXPECT_NE(dynamic_cast<SplashScreen*>(game.scene()->children().front().get()), nullptr)
        << "the splash is the first scene";
}

// Each case runs two launches: one on an emptied store to get the first-launch values, then one
// over values changed by hand. The second launch must keep switches and level progress, turn a
// stored isReviewCancle of 2 into 0 while leaving 0 and 1 alone, and put AdScaleRatio back to 1.
TEST_F(LaunchTest, LaterLaunchesKeepWhatWasStored) {
    struct Case {
        const char* what;
        bool music, sound;
        int review_cancle;
        float ad_scale;
        int expected_review_cancle;
    };
    const Case cases[] = {
        {"music off", false, true, 0, 1.0f, 0},
        {"sound off", true, false, 1, 0.8f, 1},
        {"both off, review 2 reset", false, false, 2, 0.9f, 0},
        {"review 1 stays", true, true, 1, 1.0f, 1},
        {"review 2 becomes 0", true, true, 2, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.restart_process();
        // The cases share one fixture, so the store is emptied on disk too before the launch;
        // otherwise the last case's values would count as an earlier run.
        game.store().clear();
        game.store().flush();
        game.launch();
        // The player's history between the two launches.
        game.store().set_bool("isMusicOn", c.music);
        game.store().set_bool("isSoundOn", c.sound);
        game.store().set_int("isReviewCancle", c.review_cancle);
        game.store().set_float("AdScaleRatio", c.ad_scale);
        game.store().set_int("Level_1_open", 1);
        game.store().set_int("Level_6_open", 1);
        // This key is not among those a first launch writes; it shows that launch also leaves
        // entries outside that set in place.
        game.store().set_int("Level_11_open_only_once", 1);
        ASSERT_TRUE(game.store().flush());

        game.restart_process();
        game.launch();
        // The fallback is the opposite of the expected value, so a missing key fails the check
        // instead of passing by its default.
        EXPECT_EQ(game.store().get_bool("isMusicOn", !c.music), c.music);
        EXPECT_EQ(game.store().get_bool("isSoundOn", !c.sound), c.sound);
        EXPECT_EQ(isMusicOn, c.music);
        EXPECT_EQ(isSoundOn, c.sound);
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), c.music ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), c.sound ? 1.0f : 0.0f);
        EXPECT_EQ(game.store().get_int("isReviewCancle", -1), c.expected_review_cancle);
        // The stored ratio does not survive a launch: 0.8 and 0.9 both come back as 1.
        EXPECT_FLOAT_EQ(game.store().get_float("AdScaleRatio"), 1.0f);
        EXPECT_EQ(game.store().get_int("Level_1_open"), 1);
        EXPECT_EQ(game.store().get_int("Level_6_open"), 1);
        // Level 7 was written as 0 by the first launch and never opened. The fallback of -1 tells
        // that stored 0 from a lost key.
        EXPECT_EQ(game.store().get_int("Level_7_open", -1), 0);
        EXPECT_EQ(game.store().get_int("Level_11_open_only_once"), 1);
        // The flag reads true after first and later launches alike, so its value does not tell
        // them apart.
        EXPECT_TRUE(game.store().get_bool("isGameLaunchFirstTime"));
        EXPECT_EQ(on_disk(game.store_path()), game.store().entries());
    }
}

// A store an interrupted start of an older build left behind (the flag without the switches), or
// one whose switches cannot be read, starts with music and sound on, not silenced for good.
TEST_F(LaunchTest, MissingOrUnreadableSwitchesAreOn) {
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "switches stored as 'yes'" : "switches missing");
        game.restart_process();
        game.store().clear();
        game.store().set_bool("isGameLaunchFirstTime", true);
        game.store().set_int("Level_2_open", 1);
        ASSERT_TRUE(game.store().flush());
        // The store lets go of the file before sqlite writes to it directly below.
        game.store().close();
        if (unreadable) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(game.store_path().c_str(), &db), SQLITE_OK);
            // Raw SQL is used because set_bool takes a bool and so cannot store the text 'yes'
            // under the type 'bool'.
            ASSERT_EQ(sqlite3_exec(db,
                                   "INSERT INTO settings VALUES ('isMusicOn', 'bool', 'yes'),"
                                   "('isSoundOn', 'bool', 'yes');",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        // Logging is off only for this restart and launch. No fatal assertion stands between the
        // two calls, so it is always switched on again for the tests that follow.
        engine::set_log_enabled(false);
        game.restart_process();
        game.launch();
        engine::set_log_enabled(true);
        EXPECT_TRUE(isMusicOn);
        EXPECT_TRUE(isSoundOn);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), 1.0f);
        EXPECT_TRUE(on_disk(game.store_path()) == game.store().entries());
        EXPECT_TRUE(game.store().get_bool("isSoundOn"));
        // Still 1, so launch did not take this store for a fresh install, which would have written
        // 0 for every level.
        EXPECT_EQ(game.store().get_int("Level_2_open"), 1);
    }
}

TEST_F(LaunchTest, MusicSwitchedOffPlaysOnSilentlyOnTheMainScreen) {
    game.launch();
    // Switching music off sets its volume to zero and does not stop it: after the restart the main
    // screen still starts the track, only unheard.
    GameApplication::setMusicStatus(0);
    game.restart_process();
    game.launch();
    game.pass_splash();
    EXPECT_TRUE(game.audio().is_background_music_playing());
    EXPECT_FLOAT_EQ(game.audio().background_music_volume(), 0.0f);
}

TEST(LaunchWindowTest, OnlyTheThreeWideScreenSizesSetIsIphone5) {
    struct Case {
        engine::Size window;
        bool wide;
    };
    // The match is on exact width and height, not on shape: 1280 x 720 has the same 16:9 ratio as
    // 1920 x 1080 yet is not wide, nor is 1136 x 641 or the upright 640 x 1136.
    const Case cases[] = {
        {{1136, 640}, true},  {{1920, 1080}, true}, {{1334, 750}, true},  {{640, 1136}, false},
        {{1280, 720}, false}, {{1024, 768}, false}, {{1136, 641}, false}, {{2048, 1536}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height);
        // The window size is given to the harness when it is built, so each case needs a harness
        // of its own instead of the shared fixture.
        test::GameHarness game(c.window);
        game.launch();
        EXPECT_EQ(Is_Iphone5, c.wide);
        EXPECT_EQ(CurscreenSize, c.window);
        EXPECT_EQ(screenSize, engine::Size(1024, 768)) << "the design area is fixed";
    }
}

TEST_F(LaunchTest, AViewTheHostMadeIsKeptAndMeasured) {
    // The view has to be in place before launch, which makes its own 1024 x 768 view only when
    // there is none.
    engine::set_current_view(
        std::make_unique<test::FixedView>("host view", engine::Size{1334, 750}));
    game.launch();
    EXPECT_EQ(engine::current_view()->name(), "host view");
    EXPECT_EQ(CurscreenSize, engine::Size(1334, 750));
    EXPECT_TRUE(Is_Iphone5);
}

TEST_F(LaunchTest, BackgroundPausesEverythingAndForegroundResumesIt) {
    game.launch();
    game.audio().play_background_music("bg_music.mp3");
    const engine::EffectId voice = game.audio().play_effect("Mindloft Game.mp3");
    game.steps(5);

    game_application()->on_background();
    EXPECT_TRUE(game.director().is_paused());
    EXPECT_EQ(game.audio().music_state(), engine::MusicState::paused);
    const auto active = game.audio().active_effects();
    // Fatal on a wrong count, because the next lines index the first element.
    ASSERT_EQ(active.size(), 1u);
    // The same id shows that the playing effect itself was paused, not stopped and started anew.
    EXPECT_EQ(active[0].id, voice);
    EXPECT_TRUE(active[0].paused);

    game_application()->on_foreground();
    EXPECT_FALSE(game.director().is_paused());
    EXPECT_EQ(game.audio().music_state(), engine::MusicState::playing);
    // at() throws if the effect has gone, so a lost voice fails the test instead of reading past
    // the end.
    EXPECT_FALSE(game.audio().active_effects().at(0).paused);
}

TEST_F(LaunchTest, SwitchesStoreTheirValueAndSetTheVolume) {
    struct Case {
        float on;
        bool expected;
    };
    // Anything but zero counts as on, and the number is not used as a level: 0.5 gives the same
    // volumes as 1. The zeros in between make each "on" a real change.
    const Case cases[] = {{0.0f, false}, {1.0f, true}, {0.0f, false}, {0.5f, true}};
    game.launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        GameApplication::setMusicStatus(c.on);
        EXPECT_EQ(isMusicOn, c.expected);
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), c.expected ? 0.5f : 0.0f);

        GameApplication::setSoundStatus(c.on);
        EXPECT_EQ(isSoundOn, c.expected);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), c.expected ? 1.0f : 0.0f);

        // A fresh reader each time proves that the switch reached the file without the test
        // calling flush.
        engine::SettingsStore reader;
        ASSERT_TRUE(reader.open(game.store_path()));
        EXPECT_EQ(reader.get_bool("isMusicOn", !c.expected), c.expected);
        EXPECT_EQ(reader.get_bool("isSoundOn", !c.expected), c.expected);
    }
}

TEST_F(LaunchTest, NativeInitLogsUnderMainAndReplacesTheHeldApplication) {
    testing::internal::CaptureStderr();
    mindloft_native_init(&game.host);
    const std::string log = testing::internal::GetCapturedStderr();
    // rfind with start position 0 can match only at the beginning, so this checks that the log
    // starts with the prefix.
    EXPECT_EQ(log.rfind("main: ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // The address is kept as a number because the second init destroys this application, and a
    // pointer to it could then no longer be used.
    const auto first = reinterpret_cast<std::uintptr_t>(game_application());
    ASSERT_NE(first, 0u);
    EXPECT_EQ(engine::Application::instance(), game_application());
    EXPECT_EQ(host_activity(), &game.host);
    EXPECT_EQ(mindloft_host_callbacks(), bridge_host_callbacks());

    // Captured only to keep the second init's log line out of the test output.
    testing::internal::CaptureStderr();
    mindloft_native_init(&game.host);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(game_application()), first);
    // The old application's end must not clear or overwrite the instance that the new one has set.
    EXPECT_EQ(engine::Application::instance(), game_application());
    // The old application shut the sound down as it went.
    ASSERT_FALSE(game.audio().calls().empty());
    // It is the last call recorded, so setting up the new application makes no audio call after
    // the old one's shutdown.
    EXPECT_EQ(game.audio().calls().back().kind, engine::AudioCall::end);
}

}  // namespace
