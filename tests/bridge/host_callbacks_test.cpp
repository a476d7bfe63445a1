// The host activity's native callbacks: queued from any thread, applied on the main thread at
// the start of the next step.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "game/bridge/comman_bridge.h"
#include "game/state/globals.h"
#include "support/game_harness.h"

namespace {

// Checks that what the host's callbacks change becomes visible only after the next game step. The
// table test makes each call from the main thread and looks at the settings store, the audio
// volumes, a global or the host's call count just before and just after one step. The thread test
// makes the same kinds of call from four threads while the main thread keeps stepping, then checks
// where they were applied and what state was left. Two getters are the exception: they answer
// straight away, without a step.
class HostCallbacksTest : public test::GameTest {
protected:
    // Every value set here differs from what the first case to test it expects, so a callback that
    // did nothing could not pass by luck. Background music starts at 0.5, for example, while
    // volumeOn is expected to leave 0.3.
    void SetUp() override {
        game.store().set_float("AdScaleRatio", 1.0f);
        game.store().flush();
        CurscreenSize = {1024, 768};
        screenSize = {1024, 768};
        set_host_activity(&game.host);
        game.run(engine::Scene::create());
        game.audio().set_background_music_volume(0.5f);
        game.audio().set_effects_volume(1.0f);
    }
    HostCallbacks& natives() { return *mindloft_host_callbacks(); }
};

TEST_F(HostCallbacksTest, EachCallbackWaitsForTheNextStepThenReachesTheBridge) {
    struct Case {
        const char* name;
        std::function<void(HostCallbacks&)> call;
        std::function<bool(test::GameHarness&)> applied;
    };
    // The order matters, since state carries over from case to case. resetviewscale(192) leaves
    // the ratio at 0.75 (192 is a quarter of the 768 height), which is what makes the 1.0 expected
    // of resetviewscale1 a visible change.
    const Case cases[] = {
        {"resetviewscale", [](HostCallbacks& n) { n.resetviewscale(192); },
         [](test::GameHarness& g) { return g.store().get_float("AdScaleRatio") == 0.75f; }},
        {"resetviewscale1", [](HostCallbacks& n) { n.resetviewscale1(); },
         [](test::GameHarness& g) { return g.store().get_float("AdScaleRatio") == 1.0f; }},
        {"initscale", [](HostCallbacks& n) { n.initscale("com.example.ü"); },
         [](test::GameHarness&) { return CUR_PACKAGE_NAME == "com.example.ü"; }},
        {"initscale1", [](HostCallbacks& n) { n.initscale1("key-1"); },
         [](test::GameHarness&) { return CUR_APLOVIN_ID == "key-1"; }},
        {"rewardAdSuccessCallback", [](HostCallbacks& n) { n.rewardAdSuccessCallback(); },
         [](test::GameHarness& g) { return g.store().get_int("isRecievedVideoAd") == 1; }},
        {"rewardAdFailedCallback", [](HostCallbacks& n) { n.rewardAdFailedCallback(); },
         [](test::GameHarness& g) {
             return g.store().get_int("isRecievedVideoAd") == 2 &&
                    g.host.count("Ads_No_Display") == 1;
         }},
        {"volumeOff", [](HostCallbacks& n) { n.volumeOff(); },
         [](test::GameHarness& g) {
             return g.audio().background_music_volume() == 0 && g.audio().effects_volume() == 0;
         }},
        {"volumeOn", [](HostCallbacks& n) { n.volumeOn(); },
         [](test::GameHarness& g) {
             return g.audio().background_music_volume() == 0.3f &&
                    g.audio().effects_volume() == 1.0f;
         }},
        {"saveShareCallback", [](HostCallbacks& n) { n.saveShareCallback(); },
         [](test::GameHarness&) { return !isShareRunning; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case looks at this flag. Without it set, saveShareCallback would seem
        // applied before it was called.
        isShareRunning = true;
        c.call(natives());
        // This guards in two ways: the call must not act at once, and the condition must not
        // already hold from an earlier case.
        EXPECT_FALSE(c.applied(game)) << "applied before the step";
        game.steps(1);
        EXPECT_TRUE(c.applied(game)) << "not applied at the next step";
    }
}

TEST_F(HostCallbacksTest, ConstantsAreAnsweredAtOnce) {
    EXPECT_EQ(natives().initScaleVal(), build_settings::kAppLovinKey);
    EXPECT_EQ(natives().initStartApp(), build_settings::kStartAppId);
}

TEST_F(HostCallbacksTest, CallbacksFromManyThreadsAreAllAppliedOnTheMainThread) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    const std::thread::id main_thread = std::this_thread::get_id();
    std::mutex seen_mutex;
    std::set<std::thread::id> applied_on;
    // The handler runs on whichever thread makes the host call, so the set of ids shows where the
    // queue was emptied. The lock keeps the set sound even if that turns out to be several
    // threads.
    game.host.on_call("Ads_No_Display", [&] {
        std::lock_guard lock(seen_mutex);
        applied_on.insert(std::this_thread::get_id());
    });

    std::atomic<int> running{kThreads};
    std::atomic<int> wrong_constants{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            HostCallbacks& n = *mindloft_host_callbacks();
            for (int i = 0; i < kRounds; ++i) {
                // Cycles through 0, 64 and 128, so the scale keeps changing between steps.
                n.resetviewscale(static_cast<float>((t + i) % 3) * 64.0f);
                n.initscale("package-" + std::to_string(t));
                n.initscale1("key-" + std::to_string(t));
                n.rewardAdFailedCallback();
                n.volumeOff();
                n.volumeOn();
                n.saveShareCallback();
                // Being the last scale call of a round, this fixes the final ratio. Whichever
                // thread queues last, its last scale call is this one; volumeOn after volumeOff
                // settles the volume in the same way.
                n.resetviewscale1();
                if (n.initScaleVal() != build_settings::kAppLovinKey) ++wrong_constants;
            }
            // Counted down after the thread's last call, so at zero everything has been queued.
            --running;
        });
    }
    // The main thread keeps stepping (and the scene keeps scaling) while the calls pour in.
    while (running > 0) game.steps(1);
    for (std::thread& thread : threads) thread.join();
    // Calls queued after the last step of the loop had begun are still waiting, and this step
    // applies them.
    game.steps(1);

    EXPECT_EQ(wrong_constants, 0);
    // 4 threads of 150 rounds make 600 failed-ad calls, and none may be lost or merged.
    EXPECT_EQ(game.host.count("Ads_No_Display"), kThreads * kRounds);
    EXPECT_EQ(applied_on, std::set<std::thread::id>{main_thread});
    // Which thread writes last is not fixed, so only the prefix can be checked.
    EXPECT_EQ(CUR_PACKAGE_NAME.rfind("package-", 0), 0u);
    EXPECT_EQ(CUR_APLOVIN_ID.rfind("key-", 0), 0u);
    EXPECT_FLOAT_EQ(game.store().get_float("AdScaleRatio"), 1.0f) << "each thread ends with 1.0";
    EXPECT_FLOAT_EQ(game.audio().effects_volume(), 1.0f);
    EXPECT_EQ(game.store().get_int("isRecievedVideoAd"), 2);
}

}  // namespace
