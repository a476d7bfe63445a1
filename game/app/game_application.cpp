/*
 * Starts the game and follows the host between background and foreground. The launch settles the
 * sizes first, then the stored settings, then the language, and runs the first scene last, so the
 * globals and the store are filled by the time a scene exists. The view may come from the host, be
 * created here or be missing altogether; the launch goes on in each case. Settings writes are
 * committed by an explicit flush.
 */
#include "game/app/game_application.h"

#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/settings_store.h"
#include "game/bridge/host_activity.h"
#include "game/levels/level_registry.h"
#include "game/state/level_table.h"
#include "game/screens/splash_screen.h"
#include "game/state/globals.h"
#include "game/state/language.h"
#include "game/state/settings_keys.h"

namespace {

constexpr engine::Size kDesignSize{1024, 768};

// Sizes match width first: 1136 by 640 is wide, 640 by 1136 is not, and neither is a wide size
// missing from the list.
bool is_wide_screen(engine::Size window) {
    constexpr engine::Size kWide[] = {{1136, 640}, {1920, 1080}, {1334, 750}};
    for (const engine::Size& wide : kWide) {
        if (window == wide) return true;
    }
    return false;
}

engine::SettingsStore& store() {
    return engine::SettingsStore::instance();
}

void store_int(const std::string& key, int value) {
    store().set_int(key, value);
    store().flush();
}

}  // namespace

GameApplication::~GameApplication() {
    engine::audio().end();
}

bool GameApplication::on_launch() {
    for (const std::string& problem : level_registry_problems()) {
        engine::log_line("levels", "%s", problem.c_str());
    }
    auto& director = engine::Director::instance();
    engine::View* view = engine::current_view();

    // Read before a view is created below, so without a host view this is the size the director
    // already holds.
    CurscreenSize = view != nullptr ? view->frame_size() : director.frame_size();
    Is_Iphone5 = is_wide_screen(CurscreenSize);

    if (view == nullptr) {
        view = engine::create_view(kViewName);
        if (view != nullptr) director.set_frame_size(view->frame_size());
    }

    if (view != nullptr) view->set_frame_statistics(false);
    director.set_animation_interval(1.0 / 60.0);

    screenSize = kDesignSize;
    director.set_design_size(kDesignSize);
    if (view != nullptr) {
        view->set_design_resolution(kDesignSize);
        view->set_content_scale_factor(1.0f);
    }

    store().set_float(settings_keys::kAdScaleRatio, 1.0f);
    store().flush();

    // Despite its name the flag is stored as true once the first launch has run, so false means a
    // first start.
    if (!store().get_bool(settings_keys::kIsGameLaunchFirstTime)) {
        // One flush, so one transaction: a start killed half-way leaves all of these or none,
        // never the flag without the switches.
        store().set_bool(settings_keys::kIsGameLaunchFirstTime, true);
        store().set_bool(settings_keys::kIsMusicOn, true);
        store().set_bool(settings_keys::kIsSoundOn, true);
        store().set_int(settings_keys::kIsReviewCancle, 0);
        for (int level = 1; level <= level_count(); ++level) {
            store().set_int(settings_keys::level_open(level), 0);
        }
        store().flush();
    }

    // A 2 left by an earlier run goes back to 0 here; other values are kept.
    if (store().get_int(settings_keys::kIsReviewCancle) == 2) {
        store_int(settings_keys::kIsReviewCancle, 0);
    }

    // A switch that is missing or unreadable is on, as on a first start.
    isMusicOn = store().get_bool(settings_keys::kIsMusicOn, true);
    setMusicStatus(isMusicOn);
    isSoundOn = store().get_bool(settings_keys::kIsSoundOn, true);
    setSoundStatus(isSoundOn);
    // Off when missing, unlike the two switches above, and not among the first-launch values, so
    // this default counts until something stores the key.
    isReducedMotion = store().get_bool(settings_keys::kIsReducedMotion, false);

    // Before the first scene: every picture, voice and word after this is in that language.
    HostActivity* host = host_activity();
    language::start(host != nullptr ? host->getLocale() : "");

    director.run_with_scene(SplashScreen::createScene());
    return true;
}

void GameApplication::on_background() {
    engine::Director::instance().pause();
    engine::audio().pause_background_music();
    engine::audio().pause_all_effects();
}

void GameApplication::on_foreground() {
    engine::Director::instance().resume();
    engine::audio().resume_background_music();
    engine::audio().resume_all_effects();
}
