#include "host/desktop/desktop_host.h"

#include <SDL.h>

#include "build_settings.h"
#include "engine/backend/sdl/input_pump.h"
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

SDL_Window* game_window() {
    auto* view = dynamic_cast<engine::WindowView*>(engine::current_view());
    return view != nullptr ? view->window() : nullptr;
}

// Yes/No over the window; true for Yes. nullopt when the box could not be shown.
std::optional<bool> ask_in_message_box(SDL_Window* window, const char* question) {
    const std::string no = language::text("exit.no"), yes = language::text("exit.yes");
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, no.c_str()},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, yes.c_str()},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, window, kTitle, question,
                                    SDL_arraysize(buttons), buttons, nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return std::nullopt;
    return pressed == 1;
}

}  // namespace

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
                                         Clock clock, ExitDialog dialog)
    : natives_(natives),
      pictures_(pictures ? std::move(pictures) : FolderFinder([] { return pictures_folder(); })),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })),
      dialog_(dialog ? std::move(dialog) : ExitDialog([](const char* question) {
          SDL_Window* window = game_window();
          if (window == nullptr) return std::optional<bool>();
          auto answer = ask_in_message_box(window, question);
          if (!answer) {
              engine::log_line("host", "no message box (%s); asking in the game", SDL_GetError());
          }
          return answer;
      })) {}

void DesktopHostActivity::checkAPP() {
    if (natives_ == nullptr) return;
    natives_->initscale(build_settings::kPackageName);
    natives_->initscale1(build_settings::kAppLovinKey);
}

void DesktopHostActivity::showExitPop() {
    const std::string text = language::text("exit.question");
    const char* question = text.c_str();
    engine::Scene* scene = engine::Director::instance().running_scene();
    // Asked already: the in-game box answers the back key itself.
    if (scene != nullptr && scene->child_by_name(kExitConfirmationName) != nullptr) return;
    if (auto yes = dialog_(question)) {
        // The game stood still behind the box; taps and keys meant for the box stay there.
        engine::drop_pending_input();
        engine::Director::instance().dispatcher().forget_touches();
        if (*yes) engine::Director::instance().end();
        return;
    }
    if (scene == nullptr) return;
    auto confirmation = Confirmation::create(question, [](bool yes) {
        if (yes) engine::Director::instance().end();
    });
    scene->add_child(confirmation, 0, kExitConfirmationName);
}

void DesktopHostActivity::showLoadingBar() {
    loading_->shown = true;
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
        saved = save_to_pictures(path, *pictures, clock_());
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
    if (natives_ != nullptr) natives_->saveShareCallback();
}

}  // namespace desktop
