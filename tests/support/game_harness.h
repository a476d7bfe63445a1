#pragma once
// Boots the whole game headless for tests: a fresh director, a temporary data directory with the
// settings store opened in it, the recording audio engine on the director's step counter, a view
// of a fixed size, a recording host activity, a scriptable ad kit and a url opener that records
// (and can refuse) addresses. Input, time and scene queries come from test::Harness.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/headless/recording_audio.h"
#include "engine/director/application.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/device.h"
#include "engine/services/files.h"
#include "engine/services/settings_store.h"
#include "game/app/game_application.h"
#include "game/app/native_hook.h"
#include "game/bridge/ad_kit.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/host_activity.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"
#include "support/harness.h"

namespace test {

/// A view of a fixed pixel size that draws nowhere.
class FixedView : public engine::View {
public:
    FixedView(const std::string& name, engine::Size frame) : View(name), frame_(frame) {}
    engine::Size frame_size() const override { return frame_; }
    bool capture_png(const std::string& path) override {
        return engine::capture_running_scene_png(frame_, path);
    }

private:
    engine::Size frame_;
};

/// Host activity that records every static call. Thread-safe, so tests may call it from threads.
class FakeHostActivity : public HostActivity {
public:
    struct Call {
        std::string name;
        std::string argument;  // sharePhoto's path
    };

    /// Result of the boolean methods ("showApplovinFullAd", "showStartAppFullAd"); false if unset.
    void set_result(const std::string& method, bool result) {
        std::lock_guard lock(mutex_);
        results_[method] = result;
    }
    /// Runs after each recorded call of `method` (e.g. to call the natives back).
    void on_call(const std::string& method, std::function<void()> reaction) {
        std::lock_guard lock(mutex_);
        reactions_[method] = std::move(reaction);
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> call_names() const {
        std::vector<std::string> names;
        for (const Call& c : calls()) names.push_back(c.name);
        return names;
    }
    int count(const std::string& method) const {
        int n = 0;
        for (const Call& c : calls()) n += c.name == method;
        return n;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    void checkAPP() override { record("checkAPP"); }
    void BannerLoad() override { record("BannerLoad"); }
    void BannerUnLoad() override { record("BannerUnLoad"); }
    bool showApplovinFullAd() override { return record("showApplovinFullAd"); }
    bool showStartAppFullAd() override { return record("showStartAppFullAd"); }
    void Ads_No_Display() override { record("Ads_No_Display"); }
    void showExitPop() override { record("showExitPop"); }
    void showLoadingBar() override { record("showLoadingBar"); }
    void sharePhoto(const std::string& path) override { record("sharePhoto", path); }
    /// The system's languages as the host reports them; set before booting the game.
    std::string locale;
    std::string getLocale() override { return locale; }

private:
    bool record(const std::string& name, const std::string& argument = {}) {
        std::function<void()> reaction;
        bool result = false;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({name, argument});
            if (auto it = results_.find(name); it != results_.end()) result = it->second;
            if (auto it = reactions_.find(name); it != reactions_.end()) reaction = it->second;
        }
        if (reaction) reaction();
        return result;
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, bool> results_;
    std::map<std::string, std::function<void()>> reactions_;
};

/// Ad kit whose placements are available when a test says so; records every call and lets the
/// test fire the listener's events.
class FakeAdKit : public AdMobKit {
public:
    std::set<std::string> available;
    int banner_height = 0;
    std::vector<std::string> calls;  // "initialise", "cache:home", "show:gameover", ...
    AdMobListener* listener = nullptr;

    void initialise() override { calls.push_back("initialise"); }
    void setListener(AdMobListener* l) override {
        listener = l;
        calls.push_back(l ? "setListener" : "setListener:null");
    }
    void cache(const std::string& name) override { calls.push_back("cache:" + name); }
    bool isAvailable(const std::string& name) override { return available.count(name) > 0; }
    void show(const std::string& name) override { calls.push_back("show:" + name); }
    void hide(const std::string& name) override { calls.push_back("hide:" + name); }
    int bannerHeight(const std::string& name) override {
        calls.push_back("bannerHeight:" + name);
        return banner_height;
    }
};

/// The whole game booted headless. One per test; everything it installs is undone at the end.
class GameHarness : public Harness {
public:
    /// `window`: the pixel size of the window the host reports at launch.
    explicit GameHarness(engine::Size window = {1024, 768}) : window_(window) {
        char pattern[] = "/tmp/mindloft-game-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) throw std::runtime_error("cannot make a temporary data directory");
        data_dir_ = made;
        engine::FileUtils::instance().set_writable_path(data_dir_);
        boot_process();
    }

    ~GameHarness() {
        shut_down_process();
        std::error_code ec;
        std::filesystem::remove_all(data_dir_, ec);
    }

    /// Starts the game as the host does: the native initialisation hook, then the launch handler.
    void launch() {
        mindloft_native_init(&host);
        ASSERT_NE(game_application(), nullptr);
        ASSERT_TRUE(game_application()->on_launch());
    }

    /// Ends the process and starts a new one on the same data directory (a later launch); the
    /// game is not launched yet, so a test can edit the store in between. The window size may
    /// change.
    void restart_process() {
        shut_down_process();
        boot_process();
    }
    void restart_process(engine::Size window) {
        window_ = window;
        restart_process();
    }

    /// Runs the splash scene until the main screen has replaced it (the ad plug-in is started).
    void pass_splash() { advance(2.6); }

    engine::RecordingAudioEngine& audio() { return *audio_; }
    engine::SettingsStore& store() { return engine::SettingsStore::instance(); }
    CommanBridge& bridge() { return *CommanBridge::getInstance(); }
    /// The settings store's file.
    std::string store_path() const { return data_dir_ + "/" + settings_keys::kStoreFile; }
    const std::string& data_dir() const { return data_dir_; }
    engine::Size window() const { return window_; }

    /// Addresses given to the platform, in order (refused ones too).
    std::vector<std::string> opened_urls() const {
        std::lock_guard lock(url_mutex_);
        return opened_urls_;
    }
    /// Decides whether the platform accepts an address (default: every address).
    void set_url_acceptor(std::function<bool(const std::string&)> accepts) {
        std::lock_guard lock(url_mutex_);
        accepts_ = std::move(accepts);
    }
    void refuse_all_urls() {
        set_url_acceptor([](const std::string&) { return false; });
    }

    FakeHostActivity host;
    FakeAdKit ad_kit;

private:
    void boot_process() {
        director().reset();
        reset_game_globals();
        CommanBridge::resetInstance();
        director().set_frame_size(window_);
        engine::set_current_view(nullptr);
        const engine::Size frame = window_;
        engine::set_view_factory([frame](const std::string& name) {
            return std::make_unique<FixedView>(name, frame);
        });
        auto audio = std::make_unique<engine::RecordingAudioEngine>(
            [] { return engine::Director::instance().step_count(); });
        audio_ = audio.get();
        engine::set_audio(std::move(audio));
        store().open(store_path());
        set_ad_kit(&ad_kit);
        engine::set_url_opener([this](const std::string& url) {
            std::lock_guard lock(url_mutex_);
            opened_urls_.push_back(url);
            return accepts_ ? accepts_(url) : true;
        });
    }

    void shut_down_process() {
        // The application shuts the audio engine down as it goes, so it goes first.
        release_game_application();
        director().reset();
        CommanBridge::resetInstance();
        engine::set_url_opener({});
        set_ad_kit(nullptr);
        set_host_activity(nullptr);
        store().close();
        engine::set_audio(nullptr);
        audio_ = nullptr;
        engine::set_view_factory({});
        engine::set_current_view(nullptr);
        reset_game_globals();
    }

    engine::Size window_;
    std::string data_dir_;
    engine::RecordingAudioEngine* audio_ = nullptr;
    mutable std::mutex url_mutex_;
    std::vector<std::string> opened_urls_;
    std::function<bool(const std::string&)> accepts_;
};

/// GoogleTest fixture with a default 1024 x 768 game (not launched yet).
class GameTest : public ::testing::Test {
protected:
    GameHarness game;
};

}  // namespace test
