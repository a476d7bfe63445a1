// The desktop host: identifiers through the natives, the in-game exit confirmation, the loading
// indicator, the share sheet into the pictures folder, and the command line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "game/bridge/comman_bridge.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"
#include "host/desktop/desktop_ad_kit.h"
#include "host/desktop/desktop_host.h"
#include "host/desktop/options.h"
#include "host/desktop/overlay.h"
#include "host/desktop/runner.h"
#include "host/desktop/share_sheet.h"
#include "support/game_harness.h"
#include "tests/game/screens_support.h"
#include "game/state/level_table.h"

namespace {

namespace fs = std::filesystem;

// A fixed local time that makes the names of saved pictures predictable. tm counts years from 1900
// and months from 0, so 11 is December; tm_isdst of -1 lets mktime work out daylight saving
// itself.
std::time_t noon() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 23;
    t.tm_hour = 12;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void write_file(const fs::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so a missing picture shows up as a
    // failed comparison and not as an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before the change, because the pointer from getenv may no longer
        // be valid after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again, since setting it to an empty text
        // would not be the same as leaving it unset.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopHostTest : public test::GameTest {
protected:
    void SetUp() override {
        pictures = game.data_dir() + "/pictures";
        set_host_activity(&host);
        screenSize = {1024, 768};
        game.run(engine::Scene::create());
    }

    std::string pictures;
    // The host is built before SetUp fills in the folder. That works because the first function
    // reads the member when it is called, not when it is created. The second replaces the clock
    // with the fixed time.
    desktop::DesktopHostActivity host{mindloft_host_callbacks(),
                                      [this] { return std::optional<std::string>(pictures); },
                                      [] { return noon(); }};
};

TEST_F(DesktopHostTest, CheckAppReportsThePackageAndTheAppLovinKey) {
    game.bridge().setPackageName();
    // The answers are only queued by the call, so the globals stay empty until the next step
    // delivers them. Code that needs the identifiers must let a step pass first.
    EXPECT_TRUE(CUR_PACKAGE_NAME.empty()) << "the answers come through the queued natives";
    game.steps(1);
    EXPECT_EQ(CUR_PACKAGE_NAME, build_settings::kPackageName);
    EXPECT_EQ(CUR_APLOVIN_ID, build_settings::kAppLovinKey);
    EXPECT_TRUE(CommanBridge::checkAdmobDisplay());
    EXPECT_TRUE(CommanBridge::checkApplovinDisplay());
    EXPECT_TRUE(CommanBridge::checkStartAppDisplay());
}

TEST_F(DesktopHostTest, NoNetworkEverShowsAnAdOrABanner) {
    desktop::DesktopAdKit kit;
    set_ad_kit(&kit);
    game.bridge().setPackageName();
    game.steps(1);
    game.bridge().initQuorvel();
    game.bridge().loadQuorvel();
    // Three requests take a fresh counter from 7 to 10, one short of the request that goes to the
    // rate popup, so all three are real ad attempts.
    for (int i = 0; i < 3; ++i) game.bridge().showFullAd();
    EXPECT_FALSE(kit.isAvailable("home"));
    EXPECT_FALSE(kit.isAvailable("gameover"));
    EXPECT_EQ(kit.bannerHeight(""), 0);
    EXPECT_FALSE(host.showApplovinFullAd());
    EXPECT_FLOAT_EQ(game.store().get_float("AdScaleRatio", 1.0f), 1.0f);
    EXPECT_EQ(game.scene()->child_by_name("RatePopup"), nullptr);
    // The local plug-in dies with this test, so the harness's own one is put back before the
    // global pointer could dangle.
    set_ad_kit(&game.ad_kit);
}

TEST_F(DesktopHostTest, WithoutAWindowTheExitQuestionIsAskedInTheGame) {
    struct Case {
        bool yes;
    };
    // "No" comes first because "Yes" ends the director, and nothing could be asked after that.
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.yes);
        game.bridge().showExitDialog();
        game.bridge().showExitDialog();  // a second back press asks once only
        int confirmations = 0;
        // The children are counted because a lookup by name returns a single node and would hide a
        // second box.
        for (const auto& child : game.scene()->children()) {
            confirmations += child->name() == desktop::DesktopHostActivity::kExitConfirmationName;
        }
        ASSERT_EQ(confirmations, 1);
        auto* confirmation = dynamic_cast<desktop::Confirmation*>(
            game.scene()->child_by_name(desktop::DesktopHostActivity::kExitConfirmationName));
        ASSERT_NE(confirmation, nullptr);
        engine::MenuItem* button = c.yes ? confirmation->yesButton() : confirmation->noButton();
        const engine::Vec2 at = test::Harness::screen_centre(*button);
        // The answer is given as a touch at the button's place on the screen, so the box's layout
        // and its touch handling are tested along with the action.
        game.tap(at.x, at.y);
        EXPECT_EQ(game.scene()->child_by_name(desktop::DesktopHostActivity::kExitConfirmationName),
                  nullptr);
        EXPECT_EQ(game.director().has_ended(), c.yes);
    }
}

TEST_F(DesktopHostTest, TheConfirmationKeepsTouchesFromTheSceneBelow) {
    int below = 0;
    auto layer = engine::Layer::create();
    auto listener = engine::TouchAllAtOnceListener::create();
    listener->on_touches_began = [&](const std::vector<engine::Touch*>&) { ++below; };
    layer->add_listener(listener);
    game.scene()->add_child(layer);
    game.tap(100, 100);
    // This first tap proves that the layer does receive touches at this point; without it, the
    // unchanged count after the box opens would prove nothing.
    EXPECT_EQ(below, 1);
    host.showExitPop();
    game.tap(100, 100);
    EXPECT_EQ(below, 1);
    EXPECT_FALSE(game.director().has_ended());
}

TEST_F(DesktopHostTest, EscapeAnswersTheInGameQuestionNoAndReachesNothingBelow) {
    int keys_below = 0;
    auto layer = engine::Layer::create();
    auto keys = engine::KeyboardListener::create();
    // Press and release share one counter, so a single back key that gets through adds 2.
    keys->on_key_pressed = keys->on_key_released = [&](int) { ++keys_below; };
    layer->add_listener(keys);
    game.scene()->add_child(layer);
    host.showExitPop();
    ASSERT_NE(game.scene()->child_by_name(desktop::DesktopHostActivity::kExitConfirmationName),
              nullptr);
    game.back();
    EXPECT_EQ(game.scene()->child_by_name(desktop::DesktopHostActivity::kExitConfirmationName),
              nullptr);
    EXPECT_FALSE(game.director().has_ended());
    // The box closes on this very key, yet neither the press nor the release may leak to the layer
    // below, where it could be taken as a second back.
    EXPECT_EQ(keys_below, 0);
    game.back();  // the question is gone: keys reach the game again
    EXPECT_EQ(keys_below, 2);
}

// The main screen goes on moving behind the exit box, dimmed: the title that was still flying in
// when the back key came reaches its place, and Play underneath does not answer.
TEST_F(DesktopHostTest, TheMainScreenSettlesBehindTheExitBox) {
    game.launch();
    // The launch passes through earlier screens, so the test runs on until the main screen is
    // there before it swaps in the desktop host.
    test::run_until_shown<Main_Screen>(game);
    set_host_activity(&host);  // the launch put the recording host in
    game.advance(1.2);  // keys are on; the title is still flying in
    Main_Screen* screen = test::find_node<Main_Screen>(game);
    ASSERT_NE(screen, nullptr);
    // The height in mid-flight is the reference: the title must be lower afterwards, which shows
    // that the actions kept running while the box was open.
    const float flying = screen->title()->position().y;
    game.back();
    ASSERT_NE(game.scene()->child_by_name(desktop::DesktopHostActivity::kExitConfirmationName),
              nullptr);
    game.advance(4.0);
    EXPECT_LT(screen->title()->position().y, flying) << "the title came down";
    // The home height is 574 and the hop adds at most 50; the last 1 is tolerance.
    EXPECT_LE(screen->title()->position().y, 574 + 50 + 1) << "home, hopping at most 50 up";
    const engine::Vec2 play = test::on_screen(*screen->play_button());
    game.tap(play.x, play.y);
    game.advance(0.6);
    EXPECT_EQ(test::find_node<Level_Screen>(game), nullptr) << "the box takes every touch";
    game.back();  // No
    EXPECT_FALSE(game.director().has_ended());
    // The same spot is tapped again with the box gone. That it now opens the level screen proves
    // the first tap was aimed at Play and was held back by the box.
    game.tap(play.x, play.y);
    game.advance(0.6);
    EXPECT_NE(test::find_node<Level_Screen>(game), nullptr);
}

TEST_F(DesktopHostTest, LoadingIndicatorGoesWithTheShareSheetOrAfterTwoSeconds) {
    host.showLoadingBar();
    EXPECT_TRUE(host.loadingShown());
    // The indicator is checked on both sides of its limit: still there one step before
    // kLoadingSteps, gone on the step that reaches it.
    game.steps(desktop::DesktopHostActivity::kLoadingSteps - 1);
    EXPECT_TRUE(host.loadingShown());
    game.steps(1);
    EXPECT_FALSE(host.loadingShown());

    host.showLoadingBar();
    game.steps(60);
    host.showLoadingBar();  // a new request starts its own two seconds
    game.steps(90);
    // By now 150 steps have passed since the first request but only 90 since the second, and the
    // count runs from the second.
    EXPECT_TRUE(host.loadingShown());
    // The picture does not exist, so this share fails; the indicator has to go even then, or it
    // would stay over the failure message.
    host.sharePhoto(game.data_dir() + "/missing.png");
    EXPECT_FALSE(host.loadingShown());
}

TEST_F(DesktopHostTest, ShareCopiesThePictureSaysWhereAndEndsTheShare) {
    const fs::path shot = fs::path(game.data_dir()) / "Saved_Image.png";
    write_file(shot, "picture bytes");
    isShareRunning = true;
    testing::internal::CaptureStderr();
    host.sharePhoto(shot.string());
    // The clock is fixed, so both shares want the same file name. The second has to find a free
    // one, which it does by adding " (2)".
    host.sharePhoto(shot.string());
    const std::string log = testing::internal::GetCapturedStderr();

    const fs::path folder = fs::path(pictures) / "Mindloft Game";
    const fs::path first = folder / "Mindloft Game 2026-12-23 12-05-09.png";
    const fs::path second = folder / "Mindloft Game 2026-12-23 12-05-09 (2).png";
    EXPECT_EQ(read_file(first), "picture bytes");
    EXPECT_EQ(read_file(second), "picture bytes") << "an earlier picture is never overwritten";
    EXPECT_NE(log.find(second.string()), std::string::npos) << log;

    // Two shares were made, but the message found names the second picture, so a new message takes
    // the place of the one before.
    auto* message = dynamic_cast<engine::Label*>(game.scene()->child_by_name(desktop::kMessageName));
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->string().find(second.string()), std::string::npos) << message->string();
    EXPECT_GE(message->global_z_order(), desktop::kOverlayGlobalZ);

    EXPECT_TRUE(isShareRunning) << "saveShareCallback is queued like every native";
    // The end of the share reaches the game through the queue, so the flag drops with the next
    // step and not inside sharePhoto.
    game.steps(1);
    EXPECT_FALSE(isShareRunning);
    game.advance(5);
    EXPECT_EQ(game.scene()->child_by_name(desktop::kMessageName), nullptr) << "the message fades";
}

TEST_F(DesktopHostTest, AFailedShareSaysSoAndStillEndsTheShare) {
    isShareRunning = true;
    host.sharePhoto(game.data_dir() + "/no such file.png");
    auto* message = dynamic_cast<engine::Label*>(game.scene()->child_by_name(desktop::kMessageName));
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->string().find("could not be saved"), std::string::npos);
    // A failed copy may not leave an empty or partial picture under the name it would have used.
    EXPECT_FALSE(fs::exists(fs::path(pictures) / "Mindloft Game" /
                            "Mindloft Game 2026-12-23 12-05-09.png"));
    // The callback is queued on failure too. If it came only on success, isShareRunning would stay
    // set after a failed share.
    game.steps(1);
    EXPECT_FALSE(isShareRunning);
}

TEST(PicturesFolderTest, AsksXdgUserDirAndFallsBackToPicturesInHome) {
    // mkdtemp writes the final name into this array, so it has to be a writable buffer, and it is
    // read as a path only after the call.
    char pattern[] = "/tmp/mindloft-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    // Both variables point into the temporary folder, so the result does not depend on the
    // settings of whoever runs the test. The old values return when the objects go out of scope.
    ScopedEnv home_env("HOME", home.string());
    ScopedEnv config_env("XDG_CONFIG_HOME", (home / "config").string());
    fs::create_directories(home / "config");

    // Nothing configured: xdg-user-dir answers the home folder itself.
    EXPECT_EQ(desktop::pictures_folder(), (home / "Pictures").string());
    // No such program.
    EXPECT_EQ(desktop::pictures_folder("mindloft-no-such-program"), (home / "Pictures").string());

    // The configured line uses $HOME and a name with a space; the answer must have the first
    // expanded and the second kept whole. The folder is never created, so the answer does not
    // depend on its existence.
    write_file(home / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/My Pictures\"\n");
    EXPECT_EQ(desktop::pictures_folder(), (home / "My Pictures").string());
    fs::remove_all(home);
}

TEST(RunProgramTest, PassesArgumentsAsTheyAreAndReportsFailure) {
    // No shell is involved: "$HOME" is not expanded and "; echo no" does not start a command.
    // printf repeats its format for each argument, hence one bar after each of the three.
    EXPECT_EQ(desktop::run_program({"printf", "%s|", "a b", "$HOME", "; echo no"}),
              "a b|$HOME|; echo no|");
    // A program that runs but exits with a failure, one that cannot be found and an empty command
    // all give nullopt, which keeps them apart from a success with empty output.
    EXPECT_EQ(desktop::run_program({"false"}), std::nullopt);
    EXPECT_EQ(desktop::run_program({"mindloft-no-such-program"}), std::nullopt);
    EXPECT_EQ(desktop::run_program({}), std::nullopt);
}

TEST(DesktopOptionsTest, ParsesEveryOptionAndRefusesBadOnes) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        std::string error_part;
    };
    // Values may follow as the next argument or after an equals sign. Zero frames is valid, but a
    // zero or oversized window side is not, and a switch such as --headless refuses a value.
    const Case cases[] = {
        {{}, true, ""},
        {{"--headless", "--frames", "10", "--data-dir", "/tmp/d1"}, true, ""},
        {{"--window=1136x640", "--fullscreen"}, true, ""},
        {{"--frames=0"}, true, ""},
        {{"--bogus"}, false, "unknown option '--bogus'"},
        {{"headless"}, false, "unknown option 'headless'"},
        {{"--frames"}, false, "--frames needs a value N"},
        {{"--frames", "ten"}, false, "'ten'"},
        {{"--frames", "-1"}, false, "'-1'"},
        {{"--window", "1136"}, false, "WIDTHxHEIGHT"},
        {{"--window", "0x640"}, false, "WIDTHxHEIGHT"},
        {{"--window", "99999x640"}, false, "WIDTHxHEIGHT"},
        {{"--headless=yes"}, false, "--headless takes no value"},
        {{"--data-dir="}, false, "--data-dir wants a folder"},
    };
    for (const Case& c : cases) {
        // The first entry stands for the program name, which the parser must skip; otherwise every
        // case would fail on "mindloft" as an unknown option.
        std::vector<const char*> argv = {"mindloft"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        desktop::Options options;
        std::string error;
        const bool ok =
            desktop::parse_options(static_cast<int>(argv.size()), argv.data(), options, error);
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "" : c.args.front());
        if (!c.ok) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }

    const char* argv[] = {"mindloft", "--headless", "--frames", "10", "--data-dir", "/tmp/d1",
                          "--window", "1136x640", "--fullscreen", "--help", "--version"};
    desktop::Options options;
    std::string error;
    ASSERT_TRUE(desktop::parse_options(11, argv, options, error)) << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.frames, 10u);
    EXPECT_EQ(options.data_dir, "/tmp/d1");
    EXPECT_EQ(options.width, 1136);
    EXPECT_EQ(options.height, 640);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.help);
    EXPECT_TRUE(options.version);
    // Goes through the option table itself, so an option added there without appearing in the help
    // text fails here.
    for (const desktop::OptionSpec& entry : desktop::option_table()) {
        EXPECT_NE(desktop::usage_text().find(entry.name), std::string::npos) << entry.name;
    }
}

TEST(DesktopRunnerTest, AShortHeadlessRunOnAFreshFolderLeavesTheFirstLaunchStore) {
    struct Case {
        int width, height;
        bool wide;
    };
    // The two sizes stand for the two layouts: 1024/768 is about 1.33 and leaves Is_Iphone5 off,
    // while 1136/640 is about 1.78 and turns it on.
    for (const Case c : {Case{1024, 768, false}, Case{1136, 640, true}}) {
        SCOPED_TRACE(c.width);
        char pattern[] = "/tmp/mindloft-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // This subfolder does not exist yet, so the run has to create it before it can open its
        // store.
        const fs::path data = fs::path(pattern) / "fresh";
        desktop::Options options;
        options.headless = true;
        options.frames = 10;
        options.data_dir = data.string();
        options.width = c.width;
        options.height = c.height;
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_EQ(desktop::run_game(options, error), 0) << error;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Is_Iphone5, c.wide);

        // A separate store object reads the file, so the checks see what really reached the disk
        // and not what the game's own instance holds in memory.
        engine::SettingsStore reader;
        ASSERT_TRUE(reader.open((data / "settings.db").string()));
        // The five fixed keys are the first-launch mark, the music and sound switches,
        // isReviewCancle and AdScaleRatio; the rest is one key per level, numbered from 1.
        EXPECT_EQ(reader.entries().size(), 5u + std::size_t(level_count()));
        EXPECT_TRUE(reader.get_bool("isGameLaunchFirstTime"));
        EXPECT_TRUE(reader.get_bool("isMusicOn"));
        EXPECT_TRUE(reader.get_bool("isSoundOn"));
        EXPECT_EQ(reader.type_of("isReviewCancle"), engine::SettingType::Int);
        // The default of -1 tells a stored 0 from a missing key, which a default of 0 would hide.
        EXPECT_EQ(reader.get_int("isReviewCancle", -1), 0);
        EXPECT_EQ(reader.get_float("AdScaleRatio"), 1.0f);
        for (int n = 1; n <= level_count(); ++n) {
            EXPECT_EQ(reader.type_of(settings_keys::level_open(n)), engine::SettingType::Int);
            EXPECT_EQ(reader.get_int(settings_keys::level_open(n), -1), 0);
        }
        reader.close();
        fs::remove_all(pattern);
        // Globals such as Is_Iphone5 outlive the run and would carry over into the next case or
        // test.
        reset_game_globals();
    }
}

TEST(DesktopRunnerTest, AnUnusableDataFolderIsRefusedWithExitCodeTwo) {
    char pattern[] = "/tmp/mindloft-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path file = fs::path(pattern) / "a file";
    write_file(file, "not a folder");
    desktop::Options options;
    options.headless = true;
    options.frames = 1;
    // The path lies below a regular file, so the folder cannot be created whatever rights the user
    // has. An unwritable folder would not do, since root may write there anyway.
    options.data_dir = (file / "data").string();
    std::string error;
    EXPECT_EQ(desktop::run_game(options, error), 2);
    EXPECT_NE(error.find(options.data_dir), std::string::npos) << error;
    fs::remove_all(pattern);
}

}  // namespace
