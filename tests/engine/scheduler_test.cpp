/*
 * Drives node timers one fixed step at a time and checks on which step each callback runs. The
 * fixture puts an empty layer in the running scene, and fired_steps() arms a timer, advances the
 * clock and returns the steps that fired. A step is 1/60 s, so 0.5 s is step 30. The later tests
 * step the harness by hand to cover replaced keys, removal and scene changes.
 */
#include <gtest/gtest.h>

#include "engine/director/director.h"
#include "engine/scene/node.h"
#include "support/harness.h"

using namespace engine;

namespace {

class Schedules : public ::testing::Test {
protected:
    void SetUp() override {
        layer = Layer::create();
        h.run_layer(layer);
    }
    // Steps (counted from 1 after scheduling) in which the callback ran.
    std::vector<int> fired_steps(const std::function<void(std::function<void()>)>& arm, int steps) {
        std::vector<int> at;
        int step = 0;
        arm([&] { at.push_back(step); });
        // The callback reads `step` by reference, so it must already hold the number of the step
        // about to run.
        for (step = 1; step <= steps; ++step) h.steps(1);
        return at;
    }
    test::Harness h;
    Ptr<Layer> layer;
};

}  // namespace

TEST_F(Schedules, OneShotFiresWhenElapsedTimeReachesTheDelay) {
    struct Case {
        float delay;
        int step;
    };
    // Off the step grid a delay is rounded up to whole steps, except for a float's last bit.
    for (const auto& c :
         {Case{0, 1}, Case{1.0f / 60, 1}, Case{0.5f, 30}, Case{0.75f, 45}, Case{1.0f, 60},
          Case{2.5f, 150}, Case{120.0f, 7200}, Case{-1.0f, 1}, Case{0.1f, 6}, Case{0.7f, 42},
          Case{0.001f, 1}, Case{0.123f, 8}, Case{2.352f, 142}}) {
        SCOPED_TRACE(c.delay);
        auto at = fired_steps(
            [&](std::function<void()> fn) { layer->schedule_once(fn, c.delay, "once"); },
            c.step + 5);
        EXPECT_EQ(at, std::vector<int>{c.step});
    }
}

TEST_F(Schedules, IntervalWithRepeatAndDelayFiresRepeatPlusOneTimes) {
    auto at = fired_steps(
        [&](std::function<void()> fn) {
            // The first run comes at 2 s (step 120) and 119 repeats follow 60 steps apart, so the
            // last is 120 + 119 * 60 = 7260. The loop runs on to step 7800 to catch an extra run.
            layer->schedule([fn](float) { fn(); }, 1.0f, 119, 2.0f, "tick");
        },
        130 * 60);
    ASSERT_EQ(at.size(), 120u);
    EXPECT_EQ(at.front(), 120);
    EXPECT_EQ(at[1], 180);
    EXPECT_EQ(at.back(), 121 * 60);
}

TEST_F(Schedules, EndlessIntervalFirstFiresAfterOneInterval) {
    auto at = fired_steps(
        [&](std::function<void()> fn) { layer->schedule([fn](float) { fn(); }, 0.5f, "half"); },
        100);
    EXPECT_EQ(at, (std::vector<int>{30, 60, 90}));
}

TEST_F(Schedules, SchedulingAPendingKeyReplacesIt) {
    int a = 0, b = 0;
    layer->schedule_once([&] { ++a; }, 0.5f, "k");
    h.steps(10);
    layer->schedule_once([&] { ++b; }, 0.5f, "k");
    // This reaches step 35, past the first timer's step 30 but short of the second's, which was
    // armed at step 10 and is due at 40.
    h.steps(25);
    EXPECT_EQ(a + b, 0);
    h.steps(10);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(Schedules, UnscheduleByKeyAndPerStepUpdate) {
    int ticks = 0;
    layer->schedule([&](float) { ++ticks; }, 0.0f, "every");
    h.steps(10);
    EXPECT_EQ(ticks, 10);
    layer->unschedule("every");
    EXPECT_FALSE(layer->is_scheduled("every"));
    h.steps(10);
    EXPECT_EQ(ticks, 10);

    struct Updating : Node {
        std::vector<float> dts;
        void update(float dt) override { dts.push_back(dt); }
    };
    auto u = make<Updating>();
    layer->add_child(u);
    u->schedule_update();
    h.steps(3);
    ASSERT_EQ(u->dts.size(), 3u);
    EXPECT_FLOAT_EQ(u->dts[0], 1.0f / 60);
}

TEST_F(Schedules, OnlyWhileInTheRunningSceneAndDieWithIt) {
    int fired = 0;
    auto loose = make<Node>();  // never added to a scene
    loose->schedule_once([&] { ++fired; }, 0, "x");
    h.steps(5);
    EXPECT_EQ(fired, 0);

    auto child = make<Node>();
    child->schedule_once([&] { ++fired; }, 0.1f, "y");  // scheduled before entering
    layer->add_child(child);
    h.steps(6);
    EXPECT_EQ(fired, 1);

    child->schedule([&](float) { ++fired; }, 0.0f, "z");
    Director::instance().replace_scene(Scene::create());
    h.steps(5);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(child->is_scheduled("z"));
}

TEST_F(Schedules, CallbackMayRemoveItsNodeOrReplaceItsOwnKey) {
    auto child = make<Node>();
    Node* raw = child.get();
    layer->add_child(child);
    // The test gives up its own reference here, so the callback removes a node that only the scene
    // side was still holding.
    child = nullptr;
    int again = 0;
    raw->schedule([&, raw](float) {
        ++again;
        raw->remove_from_parent();
    }, 0.0f, "bye");
    h.steps(3);
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(layer->children().empty());

    int second = 0;
    // The inner timer reuses the key of the one now running. It must survive the end of that run
    // and wait for the next step, even with a zero delay.
    layer->schedule_once([&] { layer->schedule_once([&] { ++second; }, 0, "self"); }, 0, "self");
    h.steps(1);
    EXPECT_EQ(second, 0);
    h.steps(1);
    EXPECT_EQ(second, 1);
}
