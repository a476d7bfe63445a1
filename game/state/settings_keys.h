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

/// int "Level_%d_open" for level n (1 to 20): 1 unlocked, anything else locked.
inline std::string level_open(int n) { return "Level_" + std::to_string(n) + "_open"; }

}  // namespace settings_keys
