/*
 * Boots the whole game inside one object and takes it down again when that object dies. The
 * constructor fills process-wide slots (files, view factory, audio, settings, ad kit, host) and
 * then launches the application, so the running game is reached through the singletons rather than
 * through this object. Because those slots are shared, two of these objects must not be alive at
 * once: the first one destroyed would empty the slots the other still relies on.
 */
#pragma once
// The whole game headless for the benchmarks, set up as the desktop program sets up a headless
// run: offscreen view, recording audio, a settings store in a fresh folder, the desktop host.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/headless/recording_audio.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/files.h"
#include "engine/services/settings_store.h"
#include "engine/services/texture_cache.h"
#include "game/app/game_application.h"
#include "game/app/native_hook.h"
#include "game/bridge/ad_kit.h"
#include "game/bridge/host_activity.h"
#include "game/levels/level_random.h"
#include "game/levels/level_registry.h"
#include "game/state/settings_keys.h"
#include "host/desktop/desktop_ad_kit.h"
#include "host/desktop/desktop_host.h"

namespace bench {

class HeadlessGame {
public:
    HeadlessGame() {
        dir_ = std::filesystem::temp_directory_path() /
               ("mindloft_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        auto& files = engine::FileUtils::instance();
        files.prepend_search_path(MINDLOFT_BENCH_ASSET_DIR);
        // The trailing slash matters: the settings path below is made by plain concatenation of
        // this folder and the file name.
        files.set_writable_path(dir_.string() + "/");
        engine::prepare_headless_sdl();
        engine::TextureCache::instance().set_decode_on_first_use(true);
        engine::set_view_factory(engine::offscreen_view_factory({1024, 768}));
        engine::set_audio(std::make_unique<engine::RecordingAudioEngine>(
            [] { return engine::Director::instance().step_count(); }));
        engine::SettingsStore::instance().set_sync_each_commit(false);
        engine::SettingsStore::instance().open(files.writable_path() + settings_keys::kStoreFile);
        set_ad_kit(&ad_kit_);
        host_ = std::make_unique<desktop::DesktopHostActivity>(mindloft_host_callbacks());
        mindloft_native_init(host_.get());
        game_application()->on_launch();
    }
    ~HeadlessGame() {
        // This body runs before the members are destroyed, so the application goes first and the
        // host and ad kit slots are emptied while host_ and ad_kit_ still exist.
        release_game_application();
        engine::Director::instance().reset();
        set_host_activity(nullptr);
        set_ad_kit(nullptr);
        engine::SettingsStore::instance().close();
        engine::set_audio(nullptr);
        engine::set_current_view(nullptr);
        engine::set_view_factory({});
        // The error_code overload keeps a failed delete from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    /// Opens level n at once with a fixed layout seed; false when it cannot be built.
    bool open_level(int n, long seed = 1) {
        set_layout_seed_override(seed);
        auto scene = create_level_scene(n);
        if (!scene) return false;
        engine::Director::instance().replace_scene(std::move(scene));
        return true;
    }

    // Null when no view is current or the current one is of another kind.
    engine::OffscreenView* view() {
        return dynamic_cast<engine::OffscreenView*>(engine::current_view());
    }

private:
    std::filesystem::path dir_;
    desktop::DesktopAdKit ad_kit_;
    std::unique_ptr<desktop::DesktopHostActivity> host_;
};

}  // namespace bench
