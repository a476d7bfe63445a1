// The host bridge: network checks, start-up of the ad plug-in, banner room, the full-screen ad
// rhythm and attempts, sound around ads, rewards and the relays to the host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "game/bridge/comman_bridge.h"
#include "game/state/globals.h"
#include "support/game_harness.h"
#include "support/gate_support.h"

namespace {

// The bridge on an empty running scene, with every key of a launched game in the store.
class BridgeTest : public test::GameTest {
protected:
    void SetUp() override {
        // These are the keys the bridge reads: a scale ratio of 1 means no banner room, and 0 in
        // isReviewCancle means the player has not rated yet. Flushing leaves the store clean, so
        // the later dirty() checks see only what the bridge wrote.
        game.store().set_float("AdScaleRatio", 1.0f);
        game.store().set_int("isReviewCancle", 0);
        game.store().flush();
        // The height of 768 is the divisor behind the ratios expected below: a banner of 96 gives
        // 1 - 96/768 = 0.875.
        CurscreenSize = {1024, 768};
        screenSize = {1024, 768};
        set_host_activity(&game.host);
        game.run(engine::Scene::create());
    }
    CommanBridge& bridge() { return game.bridge(); }

    // Makes each network's check pass or fail by setting the global identifier it compares. A
    // network that is off gets a value differing from its build setting, so the check fails
    // without touching the bridge.
    void networks(bool admob, bool applovin, bool startapp) {
        CUR_PACKAGE_NAME = admob ? build_settings::kPackageName : "com.example.other";
        CUR_APLOVIN_ID = applovin ? build_settings::kAppLovinKey : "";
        CUR_STARTAPP_ID = startapp ? build_settings::kStartAppId : "123";
    }
    bool popup_up() { return game.scene()->child_by_name("RatePopup") != nullptr; }
};

TEST_F(BridgeTest, ChecksCompareTheReportedIdentifiersWithTheBuildSettings) {
    const std::string package = build_settings::kPackageName;
    struct Case {
        std::string value;
        bool expected;
    };
    // The comparison must be exact. An empty value, a trailing space and a missing first character
    // all fail, so neither trimming nor a partial match would pass here.
    const Case cases[] = {{package, true}, {"", false}, {package + " ", false},
                          {package.substr(1), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CUR_PACKAGE_NAME = c.value;
        // Each check has its own expected identifier, so the passing case hands out the three real
        // ones, while a failing case gives the same wrong text to all three.
        CUR_APLOVIN_ID = c.value == package ? build_settings::kAppLovinKey : c.value;
        CUR_STARTAPP_ID = c.value == package ? build_settings::kStartAppId : c.value;
        EXPECT_EQ(CommanBridge::checkAdmobDisplay(), c.expected);
        EXPECT_EQ(CommanBridge::checkApplovinDisplay(), c.expected);
        EXPECT_EQ(CommanBridge::checkStartAppDisplay(), c.expected);
    }
}

// The start value decides when the rate popup first comes: from 7, three requests lead to 8, 9 and
// 10, and the fourth finds 10 and starts over.
TEST_F(BridgeTest, OneInstanceStartsWithTheCounterAtSeven) {
    EXPECT_EQ(CommanBridge::getInstance(), CommanBridge::getInstance());
    EXPECT_EQ(bridge().adRequestCounter(), 7);
}

// The StartApp identifier is set by the bridge itself, with no answer from the host needed. The
// package name and the AppLovin key arrive later, as the host's reply to checkAPP.
TEST_F(BridgeTest, SetPackageNameStoresTheStartAppIdAndAsksTheHost) {
    bridge().setPackageName();
    EXPECT_EQ(CUR_STARTAPP_ID, build_settings::kStartAppId);
    EXPECT_EQ(game.host.call_names(), std::vector<std::string>{"checkAPP"});
}

TEST_F(BridgeTest, AdPlugInStartsForTheNetworkThatPassesItsCheck) {
    struct Case {
        bool admob, applovin;
        std::vector<std::string> kit_calls;
        std::vector<std::string> host_calls;
    };
    // AdMob has precedence: with both checks passing, only the plug-in is started and the host
    // gets no BannerLoad. AppLovin's banner is requested when AdMob's check fails, and with
    // neither network nothing is called.
    const Case cases[] = {
        {true, true, {"initialise", "setListener", "cache:gameover", "cache:home"}, {}},
        {true, false, {"initialise", "setListener", "cache:gameover", "cache:home"}, {}},
        {false, true, {}, {"BannerLoad"}},
        {false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "admob " << c.admob << " applovin " << c.applovin);
        game.ad_kit.calls.clear();
        game.host.clear();
        networks(c.admob, c.applovin, false);
        bridge().initQuorvel();
        bridge().loadQuorvel();
        EXPECT_EQ(game.ad_kit.calls, c.kit_calls);
        EXPECT_EQ(game.host.call_names(), c.host_calls);
        // The loop clears the recorded calls but not the listener, which may still be set from an
        // earlier case, so it is compared only where this case must have set it.
        if (c.admob) {
            EXPECT_EQ(game.ad_kit.listener, &bridge());
        }
    }
}

TEST_F(BridgeTest, HostBannerHeightsShrinkTheViewUnlessTheAdMobBannerIsThere) {
    struct Case {
        const char* what;
        float stored_before;
        bool admob_home_available;
        float banner_height;  // through resetviewscale; < 0: resetviewscale1
        float expected_stored;
        bool scales;
        int banner_unloads;
    };
    // The ratio is 1 - height/768, so 96 gives 0.875 and 5 gives about 0.993. The second lies
    // above the 0.99 limit, so with an AdMob banner ready it does not even unload the host's
    // banner. A negative height here is just the table's way to choose the call without a height.
    const Case cases[] = {
        {"height 0 gives ratio 1, equal to the stored one", 1.0f, false, 0, 1.0f, false, 0},
        {"a banner shrinks the view", 1.0f, false, 96, 0.875f, true, 0},
        {"the same ratio again starts nothing", 0.875f, false, 96, 0.875f, false, 0},
        {"no banner any more", 0.875f, false, -1, 1.0f, true, 0},
        {"AdMob wins: the host's banner goes", 1.0f, true, 96, 1.0f, false, 1},
        {"AdMob there, ratio above 0.99: nothing", 1.0f, true, 5, 1.0f, false, 0},
        {"AdMob there, no banner request: nothing", 0.9f, true, -1, 0.9f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene starts at scale 1 with no running actions, so neither the scale nor the
        // action left by the previous case can be counted in this one.
        game.run(engine::Scene::create());
        game.host.clear();
        networks(true, true, false);
        game.store().set_float("AdScaleRatio", c.stored_before);
        game.ad_kit.available.clear();
        if (c.admob_home_available) game.ad_kit.available.insert("home");

        HostCallbacks* natives = bridge_host_callbacks();
        if (c.banner_height < 0) {
            natives->resetviewscale1();
        } else {
            natives->resetviewscale(c.banner_height);
        }
        // The natives only queue their work for the game, so nothing is stored or scaled until a
        // step has run.
        game.steps(1);
        EXPECT_FLOAT_EQ(game.store().get_float("AdScaleRatio"), c.expected_stored);
        // One running action is the scaling itself. It starts only when the new ratio differs from
        // the stored one, which is why a repeated height of 96 on a stored 0.875 leaves the scene
        // alone.
        EXPECT_EQ(game.scene()->number_of_running_actions(), c.scales ? 1u : 0u);
        EXPECT_EQ(game.host.count("BannerUnLoad"), c.banner_unloads);
        game.advance(1.1);
        EXPECT_FLOAT_EQ(game.scene()->scale_x(), 1.0f);
        // The width is never scaled; the room for the banner comes from the height alone. Where no
        // scaling started, the scene keeps 1 even if the store holds another ratio, as in the last
        // case with 0.9.
        EXPECT_FLOAT_EQ(game.scene()->scale_y(), c.scales ? c.expected_stored : 1.0f);
    }
}

// The arrival of the "home" placement runs the whole chain: show it, ask its height, unload the
// host's banner, store the ratio and scale the scene. With a height of 128 the ratio is 1 -
// 128/768, about 0.833.
TEST_F(BridgeTest, AdMobBannerArrivalTakesItsRoomAndDropsTheHostBanner) {
    networks(true, true, false);
    game.ad_kit.banner_height = 128;
    game.ad_kit.available = {"home"};
    bridge().onAdReceived("gameover");
    EXPECT_TRUE(game.ad_kit.calls.empty()) << "only the banner placement acts";

    bridge().onAdReceived("home");
    EXPECT_EQ(game.ad_kit.calls, (std::vector<std::string>{"show:home", "bannerHeight:"}));
    EXPECT_EQ(game.host.call_names(), std::vector<std::string>{"BannerUnLoad"});
    EXPECT_FLOAT_EQ(game.store().get_float("AdScaleRatio"), 1.0f - 128.0f / 768.0f);
    game.advance(1.0);
    EXPECT_FLOAT_EQ(game.scene()->scale_y(), 1.0f - 128.0f / 768.0f);

    // A failed banner load falls back to the host's own banner.
    game.host.clear();
    // With AdMob's check failing and AppLovin's passing, the fallback has a network to ask. A
    // failed "gameover" load is no reason for a banner, so it must leave the host alone.
    networks(false, true, false);
    bridge().onAdFailedToLoad("gameover", "no fill");
    EXPECT_TRUE(game.host.calls().empty());
    bridge().onAdFailedToLoad("home", "no fill");
    EXPECT_EQ(game.host.call_names(), std::vector<std::string>{"BannerLoad"});
}

// The ratio is read from the store and applied to the scene on screen at that moment. A scene run
// afterwards starts at full height, so it needs its own call to make room for a banner.
TEST_F(BridgeTest, ResetViewScaleOnlyScalesTheSceneRunningNow) {
    game.store().set_float("AdScaleRatio", 0.75f);
    bridge().resetViewScale();
    game.advance(1.0);
    EXPECT_FLOAT_EQ(game.scene()->scale_y(), 0.75f);
    game.run(engine::Scene::create());
    EXPECT_FLOAT_EQ(game.scene()->scale_y(), 1.0f);
}

// Requests 1..30; returns the numbers of those that asked for the rate popup. The popup never
// comes over the scene that asked (a level): it waits for the level select, shown here after
// each request (and closed again).
std::vector<int> thirty_requests(test::GameHarness& game, CommanBridge& bridge,
                                 std::vector<int>& counters) {
    std::vector<int> popups;
    for (int request = 1; request <= 30; ++request) {
        bridge.showFullAd();
        // The counter is read after the request, so the list holds the value each request leaves
        // behind, not the one it found.
        counters.push_back(bridge.adRequestCounter());
        EXPECT_EQ(game.scene()->child_by_name("RatePopup"), nullptr) << "request " << request;
        if (bridge.reviewPending()) {
            popups.push_back(request);
            bridge.showPendingReviewPopUp();
            EXPECT_NE(game.scene()->child_by_name("RatePopup"), nullptr);
            EXPECT_FALSE(bridge.reviewPending()) << "shown once";
            bridge.Remove_ReviewPopUP();
            // Closing the popup clears isReviewRunning only after 0.3 s. Waiting 0.4 s lets that
            // finish, so the next request does not start with the review still marked as running.
            game.advance(0.4);
        }
    }
    return popups;
}

TEST_F(BridgeTest, TheRatePopupTakesTheFourthRequestAndEveryTenthAfterIt) {
    networks(false, true, false);
    std::vector<int> counters;
    EXPECT_EQ(thirty_requests(game, bridge(), counters), (std::vector<int>{4, 14, 24}));
    // A request that goes to the popup makes no ad attempt, so the three popups leave 30 - 3 = 27
    // attempts.
    EXPECT_EQ(game.host.count("showApplovinFullAd"), 27);
    EXPECT_TRUE(isFullAdDisplay);
    // The counter climbs from 7 to 10 in three requests; the fourth finds 10, asks for the popup
    // and sets it to 1. Nine more requests bring it back to 10, which gives the spacing of ten.
    const std::vector<int> expected_counters = {8, 9,  10, 1, 2, 3, 4, 5, 6,  7,
                                                8, 9,  10, 1, 2, 3, 4, 5, 6,  7,
                                                8, 9,  10, 1, 2, 3, 4, 5, 6,  7};
    EXPECT_EQ(counters, expected_counters);
}

TEST_F(BridgeTest, AfterRatingEveryRequestIsAnAdAttempt) {
    networks(false, true, false);
    game.store().set_int("isReviewCancle", 1);
    std::vector<int> counters;
    EXPECT_TRUE(thirty_requests(game, bridge(), counters).empty());
    EXPECT_EQ(game.host.count("showApplovinFullAd"), 30);
    // The skipped popup still restarts the count, one further on for the attempt made instead.
    EXPECT_EQ(std::vector<int>(counters.begin(), counters.begin() + 5),
              (std::vector<int>{8, 9, 10, 2, 3}));
}

TEST_F(BridgeTest, AnAdAttemptTriesTheNetworksInOrderAndStopsAtTheFirstThatShows) {
    struct Case {
        const char* what;
        bool admob, applovin, startapp;
        bool applovin_shows, gameover_ready;
        std::vector<std::string> host_calls;
        std::vector<std::string> kit_calls;
    };
    // The order is AppLovin, AdMob, StartApp. In the last two cases an AdMob ad is ready, yet it
    // is not shown because the package check fails: being ready is not enough without a passing
    // identifier.
    const Case cases[] = {
        {"AppLovin shows", true, true, true, true, true, {"showApplovinFullAd"}, {}},
        {"AppLovin has none, AdMob shows", true, true, true, false, true,
         {"showApplovinFullAd"}, {"show:gameover"}},
        {"AdMob not ready, StartApp asked", true, true, true, false, false,
         {"showApplovinFullAd", "showStartAppFullAd"}, {}},
        {"only StartApp", false, false, true, false, true, {"showStartAppFullAd"}, {}},
        {"no network", false, false, false, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh instance puts the counter back to 7. Without it the fourth case would be the
        // fourth request, which goes to the rate popup and makes no ad attempt at all.
        CommanBridge::resetInstance();
        game.host.clear();
        game.ad_kit.calls.clear();
        networks(c.admob, c.applovin, c.startapp);
        game.host.set_result("showApplovinFullAd", c.applovin_shows);
        game.ad_kit.available.clear();
        if (c.gameover_ready) game.ad_kit.available.insert("gameover");
        testing::internal::CaptureStderr();
        bridge().showFullAd();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(game.host.call_names(), c.host_calls);
        EXPECT_EQ(game.ad_kit.calls, c.kit_calls);
        // The log line must appear exactly when the plug-in was told to show an ad, so it is
        // compared with the recorded calls and not with the readiness flag.
        EXPECT_EQ(log.find("Show AdMob FullAd") != std::string::npos, !c.kit_calls.empty()) << log;
    }
}

// With no host, AppLovin's attempt counts as not shown and the search goes on to AdMob, which does
// not need the host. The reward outcome is likewise still stored, though there is nobody to tell.
TEST_F(BridgeTest, WithoutAHostEveryCallIsSkippedAndCountsAsNoAd) {
    set_host_activity(nullptr);
    networks(true, true, true);
    game.ad_kit.available = {"gameover"};
    bridge().showFullAd();
    EXPECT_EQ(game.ad_kit.calls, std::vector<std::string>{"show:gameover"});
    bridge().setPackageName();
    bridge().showExitDialog();
    bridge().rewardAdFailed();
    EXPECT_EQ(game.store().get_int("isRecievedVideoAd"), 2);
}

TEST_F(BridgeTest, AFullScreenAdSilencesTheGameAndItsEndRestoresWhatTheSwitchesAllow) {
    struct Case {
        bool music, sound;
        float music_after, effects_after;
    };
    // Music comes back at the fixed level 0.3, not at the 0.5 it had before the ad, and effects
    // come back at 1. A switch that is off keeps its volume at 0.
    const Case cases[] = {
        {true, true, 0.3f, 1.0f},
        {false, true, 0.0f, 1.0f},
        {true, false, 0.3f, 0.0f},
        {false, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "music " << c.music << " sound " << c.sound);
        isMusicOn = c.music;
        isSoundOn = c.sound;
        game.audio().set_background_music_volume(c.music ? 0.5f : 0.0f);
        game.audio().set_effects_volume(c.sound ? 1.0f : 0.0f);
        // Erasing the key makes sure that the 1 read at the end comes from this case's dismissal
        // and not from the previous one.
        game.store().erase("isRecievedVideoAd");

        bridge().onFullScreenAdWillPresent("home");
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), c.music ? 0.5f : 0.0f);
        bridge().onFullScreenAdWillPresent("gameover");
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), 0.0f);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), 0.0f);
        // The silence has to last until the ad is really gone: neither the announcement of the
        // dismissal nor leaving the application brings the sound back.
        bridge().onFullScreenAdWillDismiss("gameover");
        bridge().onLeaveApplication("gameover");
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), 0.0f);

        bridge().onFullScreenAdDismissed("gameover");
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), c.music_after);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), c.effects_after);
        EXPECT_EQ(game.store().get_int("isRecievedVideoAd"), 1) << "a dismissed ad is a reward";
    }
}

TEST_F(BridgeTest, RewardKeysRecordTheOutcomeAndFailureTellsTheHostOnlyWithoutARequest) {
    bridge().rewardAdFailed();
    EXPECT_EQ(game.store().get_int(REWARD_AD), 2);
    EXPECT_EQ(game.host.count("Ads_No_Display"), 1);
    // A clean store shows that the outcome was already committed by the call itself, so it would
    // survive the game being closed right after the ad.
    EXPECT_FALSE(game.store().dirty());

    bridge().rewardAdSuccess();
    EXPECT_EQ(game.store().get_int("isRecievedVideoAd"), 1);
    EXPECT_FALSE(game.store().dirty());

    // The request started here changes only the message to the host: a later failure no longer
    // sends Ads_No_Display, but the outcome 2 is recorded all the same.
    bridge().showFullAd();  // a request is now in progress
    game.host.clear();
    bridge().rewardAdFailed();
    EXPECT_EQ(game.host.count("Ads_No_Display"), 0);
    EXPECT_EQ(game.store().get_int("isRecievedVideoAd"), 2);
}

TEST_F(BridgeTest, OnlyTheUnityAdsFinishEventActs) {
    bridge().onUnityAdsClicked("video");
    bridge().onUnityAdsPlacementStateChanged("video", 0, 1);
    bridge().onUnityAdsReady("video");
    bridge().onUnityAdsError(3, "broken");
    bridge().onUnityAdsStart("video");
    // The key must be absent, not merely 0: an error or a start event may not leave any outcome
    // behind.
    EXPECT_FALSE(game.store().has("isRecievedVideoAd"));
    bridge().onUnityAdsFinish("video", 2);
    EXPECT_EQ(game.store().get_int("isRecievedVideoAd"), 1);
}

TEST_F(BridgeTest, DialogsLoadingBarAndShareSheetAreRelayedToTheHost) {
    bridge().showExitDialog();
    bridge().showLoadingBar();
    // openShareSheet takes a gate pass, and the helper hands one to its callback, so the call has
    // to be made inside it.
    test::with_gate_pass(game, [&](const engine::GatePass& pass) {
        bridge().openShareSheet(pass, "/data/Saved_Image.png");
    });
    const auto calls = game.host.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "showExitPop");
    EXPECT_EQ(calls[1].name, "showLoadingBar");
    EXPECT_EQ(calls[2].name, "sharePhoto");
    EXPECT_EQ(calls[2].argument, "/data/Saved_Image.png");

    isShareRunning = true;
    bridge().shareDone();
    EXPECT_FALSE(isShareRunning);
}

TEST_F(BridgeTest, ThePopupIsOfferedOnlyWhileThePlayerHasNotRated) {
    game.store().set_int("isReviewCancle", 1);
    bridge().showReviewPopUp();
    EXPECT_FALSE(popup_up());
    EXPECT_FALSE(isReviewRunning);

    game.store().set_int("isReviewCancle", 0);
    bridge().showReviewPopUp();
    ASSERT_TRUE(popup_up());
    EXPECT_EQ(game.scene()->child_by_name("RatePopup")->local_z_order(), 5000);
    EXPECT_TRUE(isReviewRunning);

    // The node leaves the scene at once, but isReviewRunning stays set for 0.3 s. The checks stand
    // on both sides of that limit, at 0.25 s and 0.35 s.
    bridge().Remove_ReviewPopUP();
    EXPECT_FALSE(popup_up());
    EXPECT_TRUE(isReviewRunning) << "cleared only after 0.3 s";
    game.advance(0.25);
    EXPECT_TRUE(isReviewRunning);
    game.advance(0.1);
    EXPECT_FALSE(isReviewRunning);
    EXPECT_EQ(game.store().get_int("isReviewCancle"), 0) << "closing stores nothing";
}

TEST(ReviewMailTest, TheLinkIsAWellFormedPercentEncodedMailtoAddress) {
    EXPECT_EQ(CommanBridge::reviewMailLink(),
              std::string("mailto:") + build_settings::kReviewMail +
                  "?subject=Mindloft%20Game%20Review&body=Write%20us%20your%20valuable%20review");
    struct Case {
        std::string text, encoded;
    };
    // Letters, digits and - . _ ~ stay as they are; other bytes become % and two upper-case hex
    // digits. Text is encoded byte by byte, so the two UTF-8 bytes of "ü" give %C3%BC. The last
    // case passes its length because a plain C string would end before the zero byte.
    const Case cases[] = {
        {"plain-text_1.2~", "plain-text_1.2~"},
        {"a b&c=d?e#f", "a%20b%26c%3Dd%3Fe%23f"},
        {"100% @home/+", "100%25%20%40home%2F%2B"},
        {"Grüße", "Gr%C3%BC%C3%9Fe"},
        {std::string("\n\0", 2), "%0A%00"},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

}  // namespace
