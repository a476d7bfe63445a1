#pragma once
// The two faces of the platform host: the static methods the game calls on the host activity,
// and the native callbacks the host calls back into the game.

#include <string>

/// The host activity's static methods. On Android each is a JNI static call on the class named by
/// the host activity build setting; on the desktop a native implementation stands in.
class HostActivity {
public:
    virtual ~HostActivity() = default;
    /// "checkAPP" ()V: the host reports its package name and AppLovin key via initscale/initscale1.
    virtual void checkAPP() = 0;
    /// "BannerLoad" ()V: load and show the host's banner, report its height via resetviewscale.
    virtual void BannerLoad() = 0;
    /// "BannerUnLoad" ()V: remove the host's banner.
    virtual void BannerUnLoad() = 0;
    /// "showApplovinFullAd" ()Z: true when an interstitial was shown. False when unreachable.
    virtual bool showApplovinFullAd() = 0;
    /// "showStartAppFullAd" ()Z: result is not used by the game.
    virtual bool showStartAppFullAd() = 0;
    /// "Ads_No_Display" ()V.
    virtual void Ads_No_Display() = 0;
    /// "showExitPop" ()V: the host's own exit dialog.
    virtual void showExitPop() = 0;
    /// "showLoadingBar" ()V: a loading indicator.
    virtual void showLoadingBar() = 0;
    /// "sharePhoto" (Ljava/lang/String;)V: open the share sheet for the file; the host later calls
    /// saveShareCallback.
    virtual void sharePhoto(const std::string& path) = 0;
    /// "getLocale" ()Ljava/lang/String;: the system's languages, most wanted first, ':'-separated
    /// locale names or tags ("it_IT:en", "it-IT"). Empty when unknown or unreachable.
    virtual std::string getLocale() = 0;
    /// True when this host opens web and mail addresses itself (openURL); false leaves them to
    /// the platform's own opener (SDL on the desktop).
    virtual bool opens_addresses() const { return false; }
    /// "openURL" (Ljava/lang/String;)Z: open a web or mail address; true when it opened. The game
    /// reaches it only through engine::open_url, which asks for a pass from the parents' gate.
    virtual bool openURL(const std::string&) { return false; }
};

/// The native callbacks of the host activity class. They may arrive on any thread; the receiver is
/// responsible for handing the work to the main thread.
class HostCallbacks {
public:
    virtual ~HostCallbacks() = default;
    virtual void resetviewscale(float banner_height_px) = 0;
    virtual void resetviewscale1() = 0;
    virtual void initscale(const std::string& package_name) = 0;
    virtual void initscale1(const std::string& applovin_id) = 0;
    virtual std::string initScaleVal() = 0;
    virtual std::string initStartApp() = 0;
    virtual void rewardAdSuccessCallback() = 0;
    virtual void rewardAdFailedCallback() = 0;
    virtual void volumeOff() = 0;
    virtual void volumeOn() = 0;
    virtual void saveShareCallback() = 0;
};

/// The host the game calls (not owned; set by the native initialisation). While none is set every
/// call is skipped and a boolean result counts as false, as for a method the host lacks.
void set_host_activity(HostActivity* host);
HostActivity* host_activity();
