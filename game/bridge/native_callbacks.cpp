// The host activity's native callbacks. The host calls them on whatever thread it likes, while
// the bridge, the settings store writes and the running scene belong to the main thread: each
// callback is queued and applied there at the start of the next logic step.

#include <functional>

#include "build_settings.h"
#include "engine/director/director.h"
#include "game/bridge/comman_bridge.h"
#include "game/state/globals.h"

namespace {

void on_main_thread(std::function<void(CommanBridge&)> work) {
    engine::Director::instance().post_to_main_thread(
        [work = std::move(work)] { work(*CommanBridge::getInstance()); });
}

class QueuedHostCallbacks final : public HostCallbacks {
public:
    void resetviewscale(float banner_height_px) override {
        on_main_thread([banner_height_px](CommanBridge& bridge) {
            if (CurscreenSize.height <= 0) return;  // before launch there is no window to share
            bridge.setViewScaleRatio(1.0f - banner_height_px / CurscreenSize.height, 2);
        });
    }
    void resetviewscale1() override {
        on_main_thread([](CommanBridge& bridge) { bridge.setViewScaleRatio(1.0f, 2); });
    }
    void initscale(const std::string& package_name) override {
        on_main_thread([package_name](CommanBridge&) { CUR_PACKAGE_NAME = package_name; });
    }
    void initscale1(const std::string& applovin_id) override {
        on_main_thread([applovin_id](CommanBridge&) { CUR_APLOVIN_ID = applovin_id; });
    }
    // Constants: answered at once, on the caller's thread.
    std::string initScaleVal() override { return build_settings::kAppLovinKey; }
    std::string initStartApp() override { return build_settings::kStartAppId; }
    void rewardAdSuccessCallback() override {
        on_main_thread([](CommanBridge& bridge) { bridge.rewardAdSuccess(); });
    }
    void rewardAdFailedCallback() override {
        on_main_thread([](CommanBridge& bridge) { bridge.rewardAdFailed(); });
    }
    void volumeOff() override {
        on_main_thread([](CommanBridge& bridge) { bridge.volumeOff(); });
    }
    void volumeOn() override {
        on_main_thread([](CommanBridge& bridge) { bridge.volumeOn(); });
    }
    void saveShareCallback() override {
        on_main_thread([](CommanBridge& bridge) { bridge.shareDone(); });
    }
};

}  // namespace

HostCallbacks* bridge_host_callbacks() {
    static QueuedHostCallbacks callbacks;
    return &callbacks;
}
