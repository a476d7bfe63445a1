/*
 * Answers the game's host requests on the desktop, using SDL for the window title and in-game
 * nodes for the exit question. Results go back through the native callbacks when there are any.
 * The loading indicator is state shared with a delayed time-out: showing it starts the time-out,
 * and sharing a picture or the time-out itself clears it.
 */
#include "host/desktop/desktop_host.h"

#include <SDL.h>

#include "build_settings.h"
#include "engine/backend/sdl/sdl_window.h"
#include "engine/base/log.h"
#include "engine/director/application.h"
#include "engine/director/director.h"
#include "game/state/language.h"
#include "host/desktop/overlay.h"
#include "host/desktop/share_sheet.h"

namespace desktop {

namespace {

constexpr const char* kTitle = "Mindloft Game";

// Null when the current view is not a window view; callers then leave the title alone.
SDL_Window* game_window() {
    auto* view = dynamic_cast<engine::WindowView*>(engine::current_view());
    return view != nullptr ? view->window() : nullptr;
}

}  // namespace

// Each posted task posts the next one, so 3 steps take three posts and fn runs inside the third. A
// count of 0 acts like 1.
void after_steps(std::uint64_t steps, std::function<void()> fn) {
    engine::Director::instance().post_to_main_thread([steps, fn = std::move(fn)]() mutable {
        if (steps <= 1) {
            fn();
        } else {
            after_steps(steps - 1, std::move(fn));
        }
    });
}

DesktopHostActivity::DesktopHostActivity(HostCallbacks* natives, FolderFinder pictures,
                                         Clock clock)
    : natives_(natives),
      pictures_(pictures ? std::move(pictures) : FolderFinder([] { return pictures_folder(); })),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })) {}

void DesktopHostActivity::checkAPP() {
    if (natives_ == nullptr) return;
    natives_->initscale(build_settings::kPackageName);
    natives_->initscale1(build_settings::kAppLovinKey);
}

void DesktopHostActivity::showExitPop() {
    engine::Scene* scene = engine::Director::instance().running_scene();
    // Asked already: the box answers the back key itself.
    if (scene == nullptr || scene->child_by_name(kExitConfirmationName) != nullptr) return;
    // Asked in the game, in its own style: the game goes on moving behind it (a system box would
    // freeze it mid-animation) and the back key answers No.
    auto confirmation = Confirmation::create(language::text("exit.question"), [](bool yes) {
        if (yes) engine::Director::instance().end();
    });
    // The check above finds the box by this name, and so does the monkey, which keeps its own copy
    // of the string.
    scene->add_child(confirmation, 0, kExitConfirmationName);
}

void DesktopHostActivity::showLoadingBar() {
    loading_->shown = true;
    // Showing again makes an earlier time-out stale: if it carries 1 and the count is now 2, it
    // does nothing and the newer one gets its full wait.
    const std::uint64_t generation = ++loading_->generation;
    engine::log_line("host", "preparing the picture...");
    if (SDL_Window* window = game_window()) {
        SDL_SetWindowTitle(window, "Mindloft Game - preparing the picture...");
    }
    after_steps(kLoadingSteps, [weak = std::weak_ptr<Loading>(loading_), generation] {
        auto loading = weak.lock();
        if (loading && loading->generation == generation) hideLoading(*loading);
    });
}

// Static, because the time-out calls it without the activity. The early return lets a late
// time-out after sharePhoto leave the title untouched.
void DesktopHostActivity::hideLoading(Loading& loading) {
    if (!loading.shown) return;
    loading.shown = false;
    if (SDL_Window* window = game_window()) SDL_SetWindowTitle(window, kTitle);
}

std::string DesktopHostActivity::getLocale() { return language::desktop_locales(); }

void DesktopHostActivity::sharePhoto(const std::string& path) {
    hideLoading(*loading_);
    const std::optional<std::string> pictures = pictures_();
    SavedPicture saved;
    if (pictures) {
        saved = save_picture(path, *pictures, clock_());
    } else {
        saved.error = "no pictures folder (HOME is not set)";
    }
    if (saved.ok) {
        engine::log_line("host", "picture saved to %s", saved.path.c_str());
        show_message("Picture saved to " + saved.path);
    } else {
        engine::log_line("host", "picture not saved: %s", saved.error.c_str());
        show_message("The picture could not be saved: " + saved.error);
    }
    // Called after a failed save too, so the game gets its answer either way.
    if (natives_ != nullptr) natives_->saveShareCallback();
}

}  // namespace desktop
