#pragma once
// The ad plug-in kit the bridge talks to: AdMob placements (banner "home", interstitial
// "gameover") and the Unity Ads listener events. The kit calls its listeners on the main thread.

#include <string>

/// AdMob events, each with the placement name.
class AdMobListener {
public:
    virtual ~AdMobListener() = default;
    virtual void onAdReceived(const std::string& name) = 0;
    virtual void onAdFailedToLoad(const std::string& name, const std::string& message) = 0;
    /// A full-screen ad is about to cover the game.
    virtual void onFullScreenAdWillPresent(const std::string& name) = 0;
    /// A full-screen ad is gone.
    virtual void onFullScreenAdDismissed(const std::string& name) = 0;
    virtual void onFullScreenAdWillDismiss(const std::string& name) = 0;
    /// The player left the application through an ad.
    virtual void onLeaveApplication(const std::string& name) = 0;
};

/// Unity Ads events.
class UnityAdsListener {
public:
    virtual ~UnityAdsListener() = default;
    virtual void onUnityAdsClicked(const std::string& placement) = 0;
    virtual void onUnityAdsPlacementStateChanged(const std::string& placement, int old_state,
                                                 int new_state) = 0;
    virtual void onUnityAdsReady(const std::string& placement) = 0;
    virtual void onUnityAdsError(int error, const std::string& message) = 0;
    virtual void onUnityAdsStart(const std::string& placement) = 0;
    /// A video ended; `state` says how (the game treats every end alike).
    virtual void onUnityAdsFinish(const std::string& placement, int state) = 0;
};

/// The AdMob side of the kit. Placement names are the kit's configuration names.
class AdMobKit {
public:
    virtual ~AdMobKit() = default;
    /// Starts the plug-in.
    virtual void initialise() = 0;
    /// Receiver of the events (null: none).
    virtual void setListener(AdMobListener* listener) = 0;
    /// Starts loading a placement.
    virtual void cache(const std::string& name) = 0;
    /// True when the placement is loaded and can be shown.
    virtual bool isAvailable(const std::string& name) = 0;
    virtual void show(const std::string& name) = 0;
    virtual void hide(const std::string& name) = 0;
    /// Height in pixels of a banner; an empty name asks for the banner shown now.
    virtual int bannerHeight(const std::string& name) = 0;
};

/// Installs the kit the bridge uses (not owned; it must outlive its use). Null, the default,
/// means no kit: no placement is ever available and nothing is loaded or shown.
void set_ad_kit(AdMobKit* kit);
AdMobKit* ad_kit();
