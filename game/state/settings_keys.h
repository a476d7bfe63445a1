#pragma once
// Every key the game keeps in the settings store. Each write is flushed at once.

#include <string>

namespace settings_keys {

/// File of the settings store in the writable data folder.
inline constexpr const char* kStoreFile = "settings.db";

/// bool: the first-launch defaults were written.
inline constexpr const char* kIsGameLaunchFirstTime = "isGameLaunchFirstTime";
/// bool: the music switch.
inline constexpr const char* kIsMusicOn = "isMusicOn";
/// bool: the sound switch.
inline constexpr const char* kIsSoundOn = "isSoundOn";
/// int: 0 while the rate popup may still be offered, 1 after the player rated or wrote
/// (2 is turned back into 0 at launch).
inline constexpr const char* kIsReviewCancle = "isReviewCancle";
/// int: level 11's one-time unlock of itself.
inline constexpr const char* kLevel11OpenOnlyOnce = "Level_11_open_only_once";
/// float: vertical scale of the game view left by the banner.
inline constexpr const char* kAdScaleRatio = "AdScaleRatio";
/// int: rewarded-video result, 1 finished, 2 failed (its name is also held in REWARD_AD).
inline constexpr const char* kIsRecievedVideoAd = "isRecievedVideoAd";

/// string: the language a parent chose in the parents' corner ("it"); unset, the system's.
inline constexpr const char* kLanguage = "language";

/// bool: the parents' corner's "reduced motion" (no full-screen bursts, gentler animations).
inline constexpr const char* kIsReducedMotion = "isReducedMotion";

/// int "Level_%d_open" for level n (1 to 20): 1 unlocked, anything else locked.
inline std::string level_open(int n) { return "Level_" + std::to_string(n) + "_open"; }
/// int "Level_%d_won" for level n: 1 once it was solved.
inline std::string level_won(int n) { return "Level_" + std::to_string(n) + "_won"; }
/// int "Level_%d_attempts" for level n: how often it was started (a replay counts).
inline std::string level_attempts(int n) { return "Level_" + std::to_string(n) + "_attempts"; }
/// int "Level_%d_failures_in_row" for level n: attempts lost one after the other since its
/// last win; from two on, the next attempt opens with a hint.
inline std::string level_failures_in_row(int n) {
    return "Level_" + std::to_string(n) + "_failures_in_row";
}
/// int "Level_%d_best_seconds" for level n: its quickest win, in whole seconds.
inline std::string level_best_seconds(int n) {
    return "Level_" + std::to_string(n) + "_best_seconds";
}

}  // namespace settings_keys
