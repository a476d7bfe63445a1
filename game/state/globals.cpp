/*
 * Holds the single definition of each shared global with its start value, and one function that
 * puts the values back by hand. The start values are thus written twice, and a change to one has
 * to be made in both places.
 */
#include "game/state/globals.h"

#include "build_settings.h"

std::int32_t Current_Level = 1;
bool isMusicOn = true;
bool isSoundOn = true;
bool isReducedMotion = false;
bool Is_Iphone5 = false;
// Both sizes are zero until launch code fills them in, so they must not be divided by before that.
engine::Size screenSize{0, 0};
engine::Size CurscreenSize{0, 0};
float viewScaleRatio = 1.0f;
bool isReviewRunning = false;
bool isShareRunning = false;
bool isFullAdDisplay = false;
const char* REWARD_AD = "isRecievedVideoAd";
const char* AppActivityClassName = build_settings::kHostActivityClass;
std::string CUR_PACKAGE_NAME;
std::string CUR_APLOVIN_ID;
std::string CUR_STARTAPP_ID;

helper_class* help_main = nullptr;
helper_class* help_level_1 = nullptr;
helper_class* help_level_2 = nullptr;
helper_class* help_level_3 = nullptr;
helper_class* help_level_4 = nullptr;
helper_class* help_level_5 = nullptr;
helper_class* help_level_6 = nullptr;
helper_class* help_level_7 = nullptr;
helper_class* help_level_8 = nullptr;
helper_class* help_level_9 = nullptr;
helper_class* help_level_10 = nullptr;
helper_class* help_level_11 = nullptr;
helper_class* help_level_12 = nullptr;
helper_class* help_level_14 = nullptr;
helper_class* help_level_15 = nullptr;
helper_class* help_level_16 = nullptr;
helper_class* help_level_17 = nullptr;
helper_class* help_level_18 = nullptr;
helper_class* help_level_19 = nullptr;
helper_class* help_level_20 = nullptr;

// Works on memory only: settings already written to the store stay there and can be loaded again.
void reset_game_globals() {
    Current_Level = 1;
    isMusicOn = true;
    isSoundOn = true;
    isReducedMotion = false;
    Is_Iphone5 = false;
    screenSize = {0, 0};
    CurscreenSize = {0, 0};
    viewScaleRatio = 1.0f;
    isReviewRunning = false;
    isShareRunning = false;
    isFullAdDisplay = false;
    CUR_PACKAGE_NAME.clear();
    CUR_APLOVIN_ID.clear();
    CUR_STARTAPP_ID.clear();
    // The list holds the addresses of the pointers, so the loop clears the globals themselves and
    // not copies. Nothing is deleted, as the scenes own these objects. A new help pointer has to
    // be added here too.
    for (helper_class** p :
         {&help_main, &help_level_1, &help_level_2, &help_level_3, &help_level_4, &help_level_5,
          &help_level_6, &help_level_7, &help_level_8, &help_level_9, &help_level_10,
          &help_level_11, &help_level_12, &help_level_14, &help_level_15, &help_level_16,
          &help_level_17, &help_level_18, &help_level_19, &help_level_20}) {
        *p = nullptr;
    }
}
