#pragma once
// The game's single point of contact with the host activity and the ad plug-in kit: ad networks,
// banner room, the full-screen ad rhythm, sound during ads, exit dialog, loading bar, share sheet,
// and the rate popup that the ad rhythm sometimes shows instead of an ad.
//
// Main thread only. The host's native callbacks reach it through bridge_host_callbacks(), which
// queues them onto the main thread.

#include <string>

#include "engine/scene/node.h"
#include "engine/services/device.h"
#include "game/bridge/ad_kit.h"
#include "game/bridge/host_activity.h"

class CommanBridge : public engine::Layer, public AdMobListener, public UnityAdsListener {
public:
    /// AdMob placement of the bottom banner.
    static constexpr const char* kBannerPlacement = "home";
    /// AdMob placement of the full-screen interstitial.
    static constexpr const char* kFullAdPlacement = "gameover";
    /// Node name of the rate popup in the running scene.
    static constexpr const char* kRatePopupName = "RatePopup";
    /// z-order of the rate popup in the running scene.
    static constexpr int kRatePopupZ = 5000;
    /// The ad request counter after init: the fourth request after launch shows the popup.
    static constexpr int kFirstAdCounter = 7;

    /// The single instance, created (and initialised) on first use and kept until the process ends.
    static CommanBridge* getInstance();
    /// Drops the instance so the next getInstance makes a fresh one. Only test fixtures use it:
    /// the game keeps its bridge for the life of the process.
    static void resetInstance();

    CommanBridge();

    /// Sets the ad request counter to 7.
    virtual bool init();

    // AdMob listener events.
    void onAdReceived(const std::string& name) override;
    void onAdFailedToLoad(const std::string& name, const std::string& message) override;
    void onFullScreenAdWillPresent(const std::string& name) override;
    void onFullScreenAdDismissed(const std::string& name) override;
    void onFullScreenAdWillDismiss(const std::string& name) override;
    void onLeaveApplication(const std::string& name) override;

    // Unity Ads listener events; only "finished" acts.
    void onUnityAdsClicked(const std::string& placement) override;
    void onUnityAdsPlacementStateChanged(const std::string& placement, int old_state,
                                         int new_state) override;
    void onUnityAdsReady(const std::string& placement) override;
    void onUnityAdsError(int error, const std::string& message) override;
    void onUnityAdsStart(const std::string& placement) override;
    void onUnityAdsFinish(const std::string& placement, int state) override;

    /// CUR_PACKAGE_NAME equals the package identifier.
    static bool checkAdmobDisplay();
    /// CUR_APLOVIN_ID equals the AppLovin key.
    static bool checkApplovinDisplay();
    /// CUR_STARTAPP_ID equals the StartApp id.
    static bool checkStartAppDisplay();

    /// Stores the StartApp id in CUR_STARTAPP_ID, then asks the host for "checkAPP".
    void setPackageName();
    /// Starts the AdMob plug-in when the AdMob check passes.
    void initQuorvel();
    /// AdMob check: listen and cache "gameover" then "home"; else the AppLovin banner.
    void loadQuorvel();
    /// Asks the host for its AppLovin banner when the AppLovin check passes.
    void loadBanner();
    /// Re-applies the current view scale from the host's side, then drops the host's banner.
    void hideBannerAd();
    /// Shrinks the game view to `ratio` of its height; source 1 is AdMob, 2 the host.
    void setViewScaleRatio(float ratio, int source);
    /// The running scene scales in 1 s to x 1.0 and y = stored "AdScaleRatio".
    void resetViewScale();
    /// One full-screen ad request (the rate popup every tenth time, kept for the next visit to
    /// the level select: it never covers a level).
    void showFullAd();
    /// Adds the rate popup to the running scene while "isReviewCancle" is 0.
    void showReviewPopUp();
    /// Shows the rate popup a level asked for (see showFullAd) over the running scene, once.
    void showPendingReviewPopUp();
    /// A level asked for the rate popup and the level select has not shown it yet.
    bool reviewPending() const { return review_pending_; }
    /// Removes the rate popup; isReviewRunning falls back to 0 after 0.3 s.
    void Remove_ReviewPopUP();
    /// Opens the store page; only when it opened, closes the popup and stores "isReviewCancle" 1.
    void giveRate(const engine::GatePass& pass);
    /// Opens the review mail, else the store page; when one opened, as giveRate.
    void contactUs(const engine::GatePass& pass);
    /// Silences music and effects (a full-screen ad is up).
    void volumeOff();
    /// Restores the volumes the switches allow (music 0.3, effects 1.0).
    void volumeOn();
    /// Stores 1 under "isRecievedVideoAd".
    void rewardAdSuccess();
    /// Tells the host when no ad was shown; stores 2 under "isRecievedVideoAd".
    void rewardAdFailed();
    /// The host's exit dialog.
    void showExitDialog();
    /// The host's loading indicator.
    void showLoadingBar();
    /// The host's share sheet for a saved screenshot.
    void openShareSheet(const engine::GatePass& pass, const std::string& path);
    /// The share sheet closed: isShareRunning = 0.
    void shareDone();

    /// The ad request counter (7 after init).
    int adRequestCounter() const { return ad_counter_; }

    /// The review mail link: "mailto:" + address + percent-encoded "?subject=" and "&body=".
    static std::string reviewMailLink();

private:
    void adAttempt();
    void closeAfterLink();

    int ad_counter_ = 0;
    bool review_pending_ = false;
};

/// Receiver of the host activity's native callbacks. Callable from any thread: each callback is
/// queued and applied to the bridge on the main thread at the start of the next logic step, except
/// initScaleVal and initStartApp, which answer at once with build settings.
HostCallbacks* bridge_host_callbacks();

/// Percent-encodes every byte outside the unreserved set (letters, digits, "-._~").
std::string percent_encode(const std::string& text);
