#pragma once
// The host activity of the desktop program: exit dialog, loading indicator and share sheet done
// here, no banner and no full-screen ads. Its answers reach the game through the same native
// callbacks the Android host uses.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/bridge/host_activity.h"

namespace desktop {

class DesktopHostActivity final : public HostActivity {
public:
    /// Where the share sheet puts pictures (the user's pictures folder unless a test says else).
    using FolderFinder = std::function<std::optional<std::string>()>;
    /// The clock the share sheet names pictures by.
    using Clock = std::function<std::time_t()>;

    /// Steps (2 s) after which the loading indicator goes away by itself.
    static constexpr std::uint64_t kLoadingSteps = 120;
    /// Node name of the in-game exit confirmation.
    static constexpr const char* kExitConfirmationName = "DesktopExitConfirmation";

    /// `natives` receives the host's answers (the game's native callbacks); not owned.
    explicit DesktopHostActivity(HostCallbacks* natives, FolderFinder pictures = {},
                                 Clock clock = {});

    /// Reports the package identifier and the AppLovin key through initscale and initscale1.
    void checkAPP() override;
    /// No banner on the desktop.
    void BannerLoad() override {}
    void BannerUnLoad() override {}
    /// No full-screen ads on the desktop: false.
    bool showApplovinFullAd() override { return false; }
    bool showStartAppFullAd() override { return false; }
    void Ads_No_Display() override {}
    /// The exit question in the game's own style over the running scene; Yes ends the frame
    /// loop, No and Escape (the back key) go back to the game. Nothing underneath hears a touch
    /// or a key while it is up.
    void showExitPop() override;
    /// Says in the window title (and the log) that a picture is being prepared, until the share
    /// sheet takes over or 2 s have passed.
    void showLoadingBar() override;
    /// Copies the picture into the pictures folder, tells the player where it went (on screen and
    /// in the log), then calls saveShareCallback.
    void sharePhoto(const std::string& path) override;
    /// The desktop's own: LANGUAGE, LC_ALL, LC_MESSAGES, LANG (language::desktop_locales).
    std::string getLocale() override;

    /// True while the loading indicator is up.
    bool loadingShown() const { return loading_->shown; }

private:
    // Shared with the pending time-out, which may outlive this object.
    struct Loading {
        bool shown = false;
        std::uint64_t generation = 0;
    };
    static void hideLoading(Loading& loading);

    HostCallbacks* natives_;
    FolderFinder pictures_;
    Clock clock_;
    std::shared_ptr<Loading> loading_ = std::make_shared<Loading>();
};

/// Runs fn on the main thread at the start of the step `steps` steps from now (1: the next one).
void after_steps(std::uint64_t steps, std::function<void()> fn);

}  // namespace desktop
