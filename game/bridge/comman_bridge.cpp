/*
 * Chooses an ad network for banners and full-screen ads, makes room for a banner by scaling the
 * running scene, and now and then asks for a rating in place of an ad. The ids held in globals
 * decide which network applies, so setPackageName has to run before the methods that check them.
 * loadQuorvel registers the bridge as the AdMob kit's listener, and the kit's events then come
 * back here to fit the banner, mute the sound and record the reward. The scale ratio, the reward
 * result and the choice not to be asked again live in the settings store, which is flushed after
 * each change.
 */
#include "game/bridge/comman_bridge.h"

#include <functional>

#include "build_settings.h"
#include "engine/actions/action.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/device.h"
#include "engine/services/settings_store.h"
#include "game/bridge/rate_popup.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"

namespace {

// Hands out a reference to the slot itself, so getInstance can fill it and resetInstance can empty
// the same one.
engine::Ptr<CommanBridge>& instance_slot() {
    static engine::Ptr<CommanBridge> bridge;
    return bridge;
}

engine::SettingsStore& store() { return engine::SettingsStore::instance(); }

// Calls the host when one is set; a missing host counts as a method it lacks.
void call_host(const std::function<void(HostActivity&)>& call) {
    if (HostActivity* host = host_activity()) call(*host);
}

// False covers both no host and a host that says no, so adAttempt can move on to the next network
// in either case.
bool ask_host(const std::function<bool(HostActivity&)>& call) {
    HostActivity* host = host_activity();
    return host != nullptr && call(*host);
}

// Subject and body of the review mail.
constexpr const char* kReviewSubject = "Mindloft Game Review";
constexpr const char* kReviewBody = "Write us your valuable review";

// Compares plain ASCII ranges, so the locale has no effect and bytes from 0x80 up are not
// unreserved.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

std::string encode(const std::string& text, const char* keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // The cast comes before the shift: where char is signed, a byte such as 0xC3 would be
        // negative and index outside kHex. As unsigned it gives 12 and 3, written "%C3"; a space,
        // 0x20, becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || (c != 0 && std::string_view(keep).find(ch) != std::string::npos)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string percent_encode(const std::string& text) { return encode(text, ""); }

CommanBridge* CommanBridge::getInstance() {
    auto& bridge = instance_slot();
    if (!bridge) {
        bridge = engine::make<CommanBridge>();
        bridge->init();
    }
    return bridge.get();
}

void CommanBridge::resetInstance() {
    // The kit was given a plain pointer to the bridge in loadQuorvel, so it has to be cleared
    // before the slot lets the bridge go, or a later ad event would reach a destroyed object.
    if (AdMobKit* kit = ad_kit(); kit != nullptr && instance_slot()) kit->setListener(nullptr);
    instance_slot() = nullptr;
}

CommanBridge::CommanBridge() = default;

bool CommanBridge::init() {
    ad_counter_ = kFirstAdCounter;
    return true;
}

// --- Network checks ---------------------------------------------------------------------------

bool CommanBridge::checkAdmobDisplay() { return CUR_PACKAGE_NAME == build_settings::kPackageName; }

bool CommanBridge::checkApplovinDisplay() { return CUR_APLOVIN_ID == build_settings::kAppLovinKey; }

bool CommanBridge::checkStartAppDisplay() { return CUR_STARTAPP_ID == build_settings::kStartAppId; }

// --- Start-up and banner ----------------------------------------------------------------------

void CommanBridge::setPackageName() {
    CUR_STARTAPP_ID = build_settings::kStartAppId;
    // The package name and AppLovin key come back through initscale and initscale1, which queue
    // their writes for a later logic step. A check made right after this call still sees the old
    // values.
    call_host([](HostActivity& h) { h.checkAPP(); });
}

void CommanBridge::initQuorvel() {
    if (!checkAdmobDisplay()) return;
    if (AdMobKit* kit = ad_kit()) kit->initialise();
}

void CommanBridge::loadQuorvel() {
    if (checkAdmobDisplay()) {
        if (AdMobKit* kit = ad_kit()) {
            // The listener is set before the first cache call, so that an event raised during
            // caching already finds the bridge.
            kit->setListener(this);
            kit->cache(kFullAdPlacement);
            kit->cache(kBannerPlacement);
        }
    } else if (checkApplovinDisplay()) {
        loadBanner();
    }
}

void CommanBridge::loadBanner() {
    if (checkApplovinDisplay()) call_host([](HostActivity& h) { h.BannerLoad(); });
}

void CommanBridge::hideBannerAd() {
    setViewScaleRatio(viewScaleRatio, 2);
    if (checkApplovinDisplay()) call_host([](HostActivity& h) { h.BannerUnLoad(); });
}

void CommanBridge::setViewScaleRatio(float ratio, int source) {
    AdMobKit* kit = ad_kit();
    if (kit != nullptr && kit->isAvailable(kBannerPlacement) && source == 2) {
        // The AdMob banner wins: the host's banner goes instead of the game shrinking for it.
        if (ratio < 0.99f) hideBannerAd();
        return;
    }
    // Only a changed ratio is stored and animated; a banner that reports the same height again
    // neither writes settings nor restarts the scaling.
    if (ratio != store().get_float(settings_keys::kAdScaleRatio)) {
        store().set_float(settings_keys::kAdScaleRatio, ratio);
        store().flush();
        resetViewScale();
    }
}

void CommanBridge::resetViewScale() {
    engine::Scene* scene = engine::Director::instance().running_scene();
    // With no running scene the ratio stays in the store, and a later call can still apply it.
    if (scene == nullptr) return;
    scene->run_action(
        engine::ScaleTo::create(1.0f, 1.0f, store().get_float(settings_keys::kAdScaleRatio)));
}

// --- Full-screen ads and the rate popup -------------------------------------------------------

void CommanBridge::showFullAd() {
    // Set on the request itself, before any network has answered; rewardAdFailed reads it and then
    // leaves out Ads_No_Display.
    isFullAdDisplay = true;
    // Starting from 7, three requests raise the counter to 8, 9 and 10, and the fourth enters this
    // branch.
    if (ad_counter_ == 10) {
        ad_counter_ = 0;
        if (store().get_int(settings_keys::kIsReviewCancle) == 0) {
            // Never over a level: the popup waits for the next visit to the level select.
            review_pending_ = true;
        } else {
            adAttempt();
            ++ad_counter_;
        }
    } else {
        adAttempt();
    }
    ++ad_counter_;
}

// Tries the networks in a fixed order: AppLovin, AdMob, StartApp. AppLovin ends the attempt only
// when the host reports an ad shown, and AdMob only when its ad is already cached; otherwise the
// next one gets its turn.
void CommanBridge::adAttempt() {
    if (checkApplovinDisplay() && ask_host([](HostActivity& h) { return h.showApplovinFullAd(); })) {
        return;
    }
    AdMobKit* kit = ad_kit();
    if (checkAdmobDisplay() && kit != nullptr && kit->isAvailable(kFullAdPlacement)) {
        kit->show(kFullAdPlacement);
        engine::log_line("bridge", "Show AdMob FullAd");
        return;
    }
    if (checkStartAppDisplay()) call_host([](HostActivity& h) { h.showStartAppFullAd(); });
}

void CommanBridge::showReviewPopUp() {
    if (store().get_int(settings_keys::kIsReviewCancle) != 0) return;
    engine::Scene* scene = engine::Director::instance().running_scene();
    if (scene == nullptr) return;
    engine::Ptr<RatePopup> popup = RatePopup::create();
    if (!popup) return;
    scene->add_child(popup, kRatePopupZ, kRatePopupName);
}

void CommanBridge::showPendingReviewPopUp() {
    if (!review_pending_) return;
    // Cleared before the popup is tried, so a request that finds no scene or a stored refusal is
    // dropped, not repeated on the next visit.
    review_pending_ = false;
    showReviewPopUp();
}

void CommanBridge::Remove_ReviewPopUP() {
    engine::Scene* scene = engine::Director::instance().running_scene();
    if (scene == nullptr) return;
    RatePopup::close_in(*scene);
}

void CommanBridge::closeAfterLink() {
    Remove_ReviewPopUP();
    // From here on showReviewPopUp returns at once, and showFullAd uses the popup's turn for an
    // ad.
    store().set_int(settings_keys::kIsReviewCancle, 1);
    store().flush();
}

void CommanBridge::giveRate(const engine::GatePass& pass) {
    // When the page does not open, the popup stays up and the flag is untouched, so the player can
    // try again.
    if (engine::open_url(pass, build_settings::kStorePage)) closeAfterLink();
}

void CommanBridge::contactUs(const engine::GatePass& pass) {
    if (engine::open_url(pass, reviewMailLink()) ||
        engine::open_url(pass, build_settings::kStorePage)) {
        closeAfterLink();
    }
}

// The "?", "&" and "=" that separate the parts are added raw, while the texts between them are
// encoded; a "&" inside the subject would otherwise start a new field.
std::string CommanBridge::reviewMailLink() {
    // The address keeps its "@"; everything else outside the unreserved set is encoded.
    return "mailto:" + encode(build_settings::kReviewMail, "@") +
           "?subject=" + percent_encode(kReviewSubject) + "&body=" + percent_encode(kReviewBody);
}

// --- Sound and rewards ------------------------------------------------------------------------

void CommanBridge::volumeOff() {
    engine::audio().set_background_music_volume(0.0f);
    engine::audio().set_effects_volume(0.0f);
}

void CommanBridge::volumeOn() {
    // A switch that is off leaves its volume as it is, so music the player turned off stays silent
    // after an ad.
    if (isMusicOn) engine::audio().set_background_music_volume(0.3f);
    if (isSoundOn) engine::audio().set_effects_volume(1.0f);
}

void CommanBridge::rewardAdSuccess() {
    store().set_int(REWARD_AD, 1);
    store().flush();
}

void CommanBridge::rewardAdFailed() {
    if (!isFullAdDisplay) call_host([](HostActivity& h) { h.Ads_No_Display(); });
    store().set_int(REWARD_AD, 2);
    store().flush();
}

// --- Dialogs and sharing ----------------------------------------------------------------------

void CommanBridge::showExitDialog() {
    call_host([](HostActivity& h) { h.showExitPop(); });
}

void CommanBridge::showLoadingBar() {
    call_host([](HostActivity& h) { h.showLoadingBar(); });
}

// The pass is not read; having to supply one is what ties sharing to the parents' gate.
void CommanBridge::openShareSheet(const engine::GatePass&, const std::string& path) {
    // Capturing the path by reference is fine because call_host runs the function before it
    // returns.
    call_host([&path](HostActivity& h) { h.sharePhoto(path); });
}

void CommanBridge::shareDone() { isShareRunning = false; }

// --- AdMob events -----------------------------------------------------------------------------

void CommanBridge::onAdReceived(const std::string& name) {
    if (name != kBannerPlacement) return;
    AdMobKit* kit = ad_kit();
    if (kit == nullptr) return;
    kit->show(kBannerPlacement);
    const float height = static_cast<float>(kit->bannerHeight(""));
    if (CurscreenSize.height <= 0) return;  // no window size yet: nothing to measure against
    // The share of the window left above the banner: a banner 60 high in a window 600 high gives
    // 0.9.
    const float ratio = 1.0f - height / CurscreenSize.height;
    hideBannerAd();
    // Source 1 passes by the early return meant for the host, so this ratio is stored although the
    // AdMob banner is available. It comes after hideBannerAd so that it is the last ratio applied.
    setViewScaleRatio(ratio, 1);
}

void CommanBridge::onAdFailedToLoad(const std::string& name, const std::string&) {
    // loadBanner repeats the AppLovin check, so a failed AdMob banner is replaced only when that
    // network applies.
    if (name == kBannerPlacement) loadBanner();
}

void CommanBridge::onFullScreenAdWillPresent(const std::string& name) {
    if (name == kFullAdPlacement) volumeOff();
}

void CommanBridge::onFullScreenAdDismissed(const std::string& name) {
    if (name != kFullAdPlacement) return;
    volumeOn();
    rewardAdSuccess();
}

void CommanBridge::onFullScreenAdWillDismiss(const std::string&) {}

void CommanBridge::onLeaveApplication(const std::string&) {}

// --- Unity Ads events -------------------------------------------------------------------------

void CommanBridge::onUnityAdsClicked(const std::string&) {}

void CommanBridge::onUnityAdsPlacementStateChanged(const std::string&, int, int) {}

void CommanBridge::onUnityAdsReady(const std::string&) {}

void CommanBridge::onUnityAdsError(int, const std::string&) {}

void CommanBridge::onUnityAdsStart(const std::string&) {}

void CommanBridge::onUnityAdsFinish(const std::string&, int) { rewardAdSuccess(); }
