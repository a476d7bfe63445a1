/*
 * Drives the director step by step through a harness and checks scene changes, fades, work posted
 * from other threads, pausing, the step count and scene observers. Fades are watched from outside:
 * marker nodes count how often their scene is drawn, and a renderer that paints nothing records
 * the alpha of each filled rectangle, which is the veil. Time passes only through the harness, at
 * 60 steps a second, so the moments checked are exact step counts.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/scene/node.h"
#include "engine/scene/renderer.h"
#include "support/harness.h"

using namespace engine;

namespace {

// Counts what the director asks to draw, to see which scene shows and how dark the fade is.
class CountingRenderer : public Renderer {
public:
    void draw_texture(Texture&, const Rect&, const Size&, const AffineTransform&, Color4B,
                      BlendMode) override {}
    void fill_rect(const Size&, const AffineTransform&, Color4B c) override { fills.push_back(c.a); }
    void draw_segment(Vec2, Vec2, float, const AffineTransform&, Color4B) override {}
    std::vector<int> fills;
};

// Adds one to a counter owned by the test when its scene is drawn; the counter must outlive the
// node.
struct Marker : Node {
    explicit Marker(int* counter) : counter_(counter) {}
    void draw(Renderer&, const AffineTransform&, std::uint8_t) override { ++*counter_; }
    int* counter_;
};

}  // namespace

TEST(Director, ReplaceAtOnceAndWithFade) {
    test::Harness h;
    int old_draws = 0, new_draws = 0;
    auto first = Scene::create();
    first->add_child(make<Marker>(&old_draws));
    h.run(first);
    EXPECT_EQ(h.scene(), first.get());

    auto second = Scene::create();
    second->add_child(make<Marker>(&new_draws));
    int touches = 0;
    auto l = TouchAllAtOnceListener::create();
    l->on_touches_began = [&](const std::vector<Touch*>&) { ++touches; };
    second->add_listener(l);

    Director::instance().replace_scene_with_fade(second);
    // The new scene is current at once and the old one has stopped running, yet the old one is
    // still what gets drawn in the first half of the fade.
    EXPECT_EQ(h.scene(), second.get());
    EXPECT_TRUE(Director::instance().in_transition());
    EXPECT_FALSE(first->is_running());

    CountingRenderer r;
    h.steps(6);  // 0.1 s: the old scene shows under a darkening veil
    Director::instance().draw(r);
    EXPECT_EQ(old_draws, 1);
    EXPECT_EQ(new_draws, 0);
    ASSERT_EQ(r.fills.size(), 1u);
    // After 0.1 s of 0.5 s the fade is 0.2 done. Darkening takes only the first half, so the veil
    // is at 0.2 * 2 = 0.4 of 255, about 102.
    EXPECT_NEAR(r.fills[0], 0.2 * 2 * 255, 2);

    h.tap(5, 5);  // dropped during the fade
    // The tap itself accounts for two steps: 6 + 2 + 16 = 24 steps, or 0.4 s.
    h.steps(16);  // 0.4 s in: the new scene under a lifting veil
    Director::instance().draw(r);
    EXPECT_EQ(new_draws, 1);
    h.steps(5);  // 29 steps
    EXPECT_TRUE(Director::instance().in_transition());
    h.steps(1);  // 30 steps: 0.5 s
    EXPECT_FALSE(Director::instance().in_transition());
    EXPECT_EQ(touches, 0);
    h.tap(5, 5);
    EXPECT_EQ(touches, 1);

    auto third = Scene::create();
    Director::instance().replace_scene(third);
    EXPECT_EQ(h.scene(), third.get());
    EXPECT_FALSE(Director::instance().in_transition());
}

TEST(Director, AFadeOffTheStepGridLastsItsWholeSteps) {
    test::Harness h;
    h.run(Scene::create());
    Director::instance().replace_scene_with_fade(Scene::create(), 0.123f);  // 7.38 steps
    h.steps(7);
    EXPECT_TRUE(Director::instance().in_transition());
    h.steps(1);
    EXPECT_FALSE(Director::instance().in_transition());
}

TEST(Director, PostedWorkRunsOnTheMainThreadAtTheNextStep) {
    test::Harness h;
    h.run(Scene::create());
    std::vector<int> order;
    std::thread other([&] { Director::instance().post_to_main_thread([&] { order.push_back(1); }); });
    other.join();
    // The posting thread has been joined, so an empty list shows the work was queued and not run
    // by the poster.
    EXPECT_TRUE(order.empty());
    h.steps(1);
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST(Director, PauseAndResume) {
    test::Harness h;
    auto& d = Director::instance();
    d.pause();
    EXPECT_TRUE(d.is_paused());
    d.resume();
    EXPECT_FALSE(d.is_paused());
}

TEST(Director, StepCounterAndSceneObservers) {
    test::Harness h;
    std::vector<Scene*> seen;
    Director::instance().add_scene_observer([&](Scene* s) { seen.push_back(s); });
    auto s = Scene::create();
    h.run(s);
    h.steps(3);
    EXPECT_EQ(h.step_count(), 3u);
    // One entry: the observer hears of the scene change, not of the three steps.
    EXPECT_EQ(seen, std::vector<Scene*>{s.get()});
}
