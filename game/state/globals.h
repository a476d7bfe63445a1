#pragma once
// Process-wide game state shared by the screens, the levels and the host bridge. Everything here
// is touched on the main thread only (host callbacks are queued onto it first).

#include <cstdint>
#include <string>

#include "engine/base/geometry.h"

class helper_class;

/// Number (1 to 20) of the level being played.
extern std::int32_t Current_Level;
/// Background music switched on.
extern bool isMusicOn;
/// Sound effects switched on.
extern bool isSoundOn;
/// The parents' corner's "reduced motion": no full-screen bursts, gentler animations.
extern bool isReducedMotion;
/// The window had one of the wide-screen sizes at launch (1136x640, 1920x1080, 1334x750).
extern bool Is_Iphone5;
/// The design size, 1024 x 768 after launch.
extern engine::Size screenSize;
/// The window size in pixels at launch.
extern engine::Size CurscreenSize;
/// Vertical scale of the game view that leaves room for the banner.
extern float viewScaleRatio;
/// The rate popup is on screen.
extern bool isReviewRunning;
/// A share sheet is open.
extern bool isShareRunning;
/// A full-screen ad request is in progress.
extern bool isFullAdDisplay;
/// Name of the stored key for the rewarded-video result.
extern const char* REWARD_AD;
/// Class path (JNI form) of the host activity; every host method is looked up on it.
extern const char* AppActivityClassName;
/// Identifiers reported by or for the host.
extern std::string CUR_PACKAGE_NAME;
extern std::string CUR_APLOVIN_ID;
extern std::string CUR_STARTAPP_ID;

// Effects objects of the scenes. They do not own their object: it is a child of its scene and
// dies with it. The level 6 and 13 class shares help_level_6, so there is no help_level_13.
extern helper_class* help_main;
extern helper_class* help_level_1;
extern helper_class* help_level_2;
extern helper_class* help_level_3;
extern helper_class* help_level_4;
extern helper_class* help_level_5;
extern helper_class* help_level_6;
extern helper_class* help_level_7;
extern helper_class* help_level_8;
extern helper_class* help_level_9;
extern helper_class* help_level_10;
extern helper_class* help_level_11;
extern helper_class* help_level_12;
extern helper_class* help_level_14;
extern helper_class* help_level_15;
extern helper_class* help_level_16;
extern helper_class* help_level_17;
extern helper_class* help_level_18;
extern helper_class* help_level_19;
extern helper_class* help_level_20;

/// Puts every global above back to its initial value (a fresh process). Test fixtures use it
/// between games booted in one process.
void reset_game_globals();
