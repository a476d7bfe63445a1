#include "host/desktop/runner.h"

#include <SDL.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/headless/recording_audio.h"
#include "engine/backend/sdl/sdl_audio.h"
#include "engine/backend/sdl/sdl_window.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/device.h"
#include "engine/services/files.h"
#include "engine/services/settings_store.h"
#include "engine/services/texture_cache.h"
#include "game/app/game_application.h"
#include "game/app/native_hook.h"
#include "game/bridge/ad_kit.h"
#include "game/bridge/host_activity.h"
#include "game/state/settings_keys.h"
#include "host/desktop/asset_folder.h"
#include "host/desktop/cli_session.h"
#include "host/desktop/desktop_ad_kit.h"
#include "host/desktop/desktop_host.h"

namespace desktop {

namespace {

// Length of a headless run that nothing else ends: 10 minutes of game time.
constexpr std::uint64_t kIdleHeadlessSteps = 36000;

// The drawing surface the game asks for; SDL takes it when it makes the window's context, and it
// can only be asked for once SDL video is up.
void request_surface() {
    engine::prepare_window_sdl();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;  // the window says why
    constexpr SurfaceAttributes a = GameApplication::kSurfaceAttributes;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
}

}  // namespace

int run_game(const Options& options, std::string& error) {
    const std::optional<autoplay::SessionOptions> session_wanted = session_options(options, error);
    if (!session_wanted) return 2;
    autoplay::Session session(*session_wanted);

    auto& files = engine::FileUtils::instance();
    // Without its assets the game would be a silent run of placeholders: refuse to start.
    const AssetFolder assets = find_asset_folder(program_path());
    if (assets.found.empty()) {
        std::string where;
        for (const std::string& dir : assets.looked_in) {
            where += (where.empty() ? "" : " or ") + dir;
        }
        error = "the game's pictures and sounds are missing: no assets in " +
                (where.empty() ? std::string("any folder (the program cannot tell where it is)")
                               : where) +
                "; set MINDLOFT_ASSET_DIR to the folder that holds them";
        return 1;
    }
    const auto& paths = files.search_paths();
    if (std::find(paths.begin(), paths.end(), assets.found) == paths.end()) {
        files.prepend_search_path(assets.found);
    }
    if (!options.data_dir.empty()) {
        if (!engine::make_dirs(options.data_dir)) {
            error = "cannot use the data folder '" + options.data_dir + "'";
            return 2;
        }
        files.set_writable_path(options.data_dir);
    }
    const std::string store_path = files.writable_path() + settings_keys::kStoreFile;
    // Every output is checked before the first one is opened, so a refused run leaves none.
    if (auto problem = output_problem(options, store_path)) {
        error = *problem;
        return 2;
    }

    auto& director = engine::Director::instance();
    const engine::Size window{static_cast<float>(options.width),
                              static_cast<float>(options.height)};
    director.set_frame_size(window);

    // Headless runs open no sound device and bring up no GL, and decode a picture only when a
    // shot first draws it.
    engine::TextureCache::instance().set_decode_on_first_use(options.headless);
    if (options.headless) {
        engine::prepare_headless_sdl();
        engine::set_view_factory(engine::offscreen_view_factory(window));
        engine::set_audio(std::make_unique<engine::RecordingAudioEngine>(
            [] { return engine::Director::instance().step_count(); }));
    } else {
        engine::set_audio(std::make_unique<engine::SdlAudioEngine>());
    }

    auto& store = engine::SettingsStore::instance();
    store.set_sync_each_commit(!options.headless);
    if (!store.open(store_path)) {
        if (!options.data_dir.empty()) {
            engine::set_audio(nullptr);
            error = "cannot keep settings in '" + store_path + "'";
            return 2;
        }
        engine::log_line("main", "settings are kept in memory only: cannot use %s",
                         store_path.c_str());
    }

    if (auto problem = session.prepare()) {
        store.close();
        engine::set_audio(nullptr);
        error = *problem;
        return 2;
    }

    DesktopAdKit ad_kit;
    set_ad_kit(&ad_kit);
    // The monkey presses every button a child finds: addresses it opens are only counted, and
    // shared pictures go nowhere, so that a long run opens no browser and fills no folder.
    std::uint64_t addresses_opened = 0;
    const bool monkey = options.monkey > 0;
    if (monkey) {
        engine::set_url_opener([&addresses_opened](const std::string&) {
            ++addresses_opened;
            return true;
        });
    }
    DesktopHostActivity host(mindloft_host_callbacks(),
                             monkey ? DesktopHostActivity::FolderFinder(
                                          [] { return std::optional<std::string>(); })
                                    : DesktopHostActivity::FolderFinder());
    mindloft_native_init(&host);

    // The session opens the start level right after the launch handler.
    const std::unique_ptr<engine::Application> app = session.wrap(*game_application());
    int code = 0;
    if (options.headless) {
        engine::HeadlessLoopOptions loop;
        // Autoplay and replays end by themselves; a run with nobody playing would never end.
        std::optional<std::uint64_t> frames = options.frames;
        if (!frames && !options.autoplay && options.replay_file.empty() && !monkey &&
            !options.chaos_seconds) {
            frames = kIdleHeadlessSteps;
            engine::log_line("main",
                             "headless without --frames, --autoplay or --replay: stopping "
                             "after %llu steps (10 minutes of game time)",
                             static_cast<unsigned long long>(kIdleHeadlessSteps));
        }
        loop.steps = frames.value_or(std::numeric_limits<std::uint64_t>::max());
        engine::run_headless_loop(*app, loop);
    } else {
        if (options.frames) {
            after_steps(*options.frames, [] { engine::Director::instance().end(); });
        }
        request_surface();
        engine::WindowOptions window_options;
        window_options.width = options.width;
        window_options.height = options.height;
        window_options.fullscreen = options.fullscreen;
        window_options.frame_log = options.frame_log;
        code = engine::run_window_loop(*app, window_options);
    }
    if (auto problem = session.finish()) {
        error = *problem;
        code = 2;
    }
    if (auto outcome = session.hand_over_outcome()) {
        std::FILE* out = options.report_file == "-" ? stderr : stdout;
        std::fprintf(out, "%s\n", outcome->c_str());
        if (!session.hand_over_holds() && code == 0) code = kHandOverUnfinished;
    }
    if (monkey) {
        // Beside a JSON report on standard output the monkey's own report goes to the log.
        std::FILE* out = options.report_file == "-" ? stderr : stdout;
        std::fprintf(out, "%smonkey: addresses opened %llu\n", session.monkey_report().c_str(),
                     static_cast<unsigned long long>(addresses_opened));
        if (session.monkey_problems() > 0 && code == 0) code = kMonkeyFoundProblems;
        engine::set_url_opener({});
    }

    // The application shuts the sound down; everything it used goes after it.
    release_game_application();
    director.reset();
    set_host_activity(nullptr);
    set_ad_kit(nullptr);
    store.close();
    engine::set_audio(nullptr);
    engine::set_current_view(nullptr);
    engine::set_view_factory({});
    if (!options.headless) SDL_Quit();
    return code;
}

}  // namespace desktop
