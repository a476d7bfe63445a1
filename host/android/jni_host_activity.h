#pragma once
// The host activity reached through JNI: each method is a static call on the host activity class.

#include <jni.h>

#include <string>

#include "game/bridge/host_activity.h"

/// Calls the host activity's static methods from any thread. A thread that is not attached to the
/// VM is attached for the call and detached again; threads attached by others stay attached.
/// A method (or class) that cannot be found is skipped without a message, a Java exception thrown
/// by a method is logged and cleared, and in both cases a boolean result counts as false. No JNI
/// exception is left pending and no local reference outlives a call.
class JniHostActivity final : public HostActivity {
public:
    /// `class_path` in JNI form ("com/example/AppActivity"). The class is resolved here and kept:
    /// construct it where the application's class loader is in reach (JNI_OnLoad, or any Java
    /// thread), because FindClass on a thread attached by native code only sees system classes.
    /// When the class is not found now, each call looks it up again.
    JniHostActivity(JavaVM* vm, std::string class_path);
    ~JniHostActivity() override;
    JniHostActivity(const JniHostActivity&) = delete;
    JniHostActivity& operator=(const JniHostActivity&) = delete;

    void checkAPP() override;
    void BannerLoad() override;
    void BannerUnLoad() override;
    bool showApplovinFullAd() override;
    bool showStartAppFullAd() override;
    void Ads_No_Display() override;
    void showExitPop() override;
    void showLoadingBar() override;
    void sharePhoto(const std::string& path) override;
    std::string getLocale() override;
    /// The Android host opens addresses: the game's native init makes openURL its opener.
    bool opens_addresses() const override { return true; }
    bool openURL(const std::string& url) override;

private:
    // Runs `call(env, class, method)` when the static method is found; false when it was not
    // found or threw, else what `call` returned.
    template <class Call>
    bool invoke(const char* name, const char* signature, Call&& call);
    void call_void(const char* name);
    bool call_boolean(const char* name);

    JavaVM* vm_;
    std::string class_path_;
    jclass class_ = nullptr;  // global reference, set once in the constructor
};
