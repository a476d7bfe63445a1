/*
 * Drives the input system end to end: the harness queues touches, keys and tilts, a step delivers
 * them, and listeners hung on nodes record what they hear. The fixture keeps one layer in a
 * running scene and one shared string log, so a test that compares the log in two phases clears it
 * in between. Where whole vectors are compared, an extra call, a missing call or a changed order
 * each fails the test.
 */
#include <gtest/gtest.h>

#include "engine/director/director.h"
#include "engine/input/events.h"
#include "engine/scene/node.h"
#include "support/harness.h"

using namespace engine;

namespace {

// The handlers capture this, so a Probe has to stay at one address for as long as events can reach
// its listeners; as a fixture member it does.
struct Probe {
    std::vector<std::string> log;
    Ptr<TouchAllAtOnceListener> all(Node* n, const std::string& name) {
        auto l = TouchAllAtOnceListener::create();
        l->on_touches_began = [this, name](const std::vector<Touch*>& t) {
            log.push_back(name + " began " + std::to_string(t.size()));
        };
        l->on_touches_moved = [this, name](const std::vector<Touch*>&) { log.push_back(name + " moved"); };
        l->on_touches_ended = [this, name](const std::vector<Touch*>&) { log.push_back(name + " ended"); };
        n->add_listener(l);
        return l;
    }
    // The claim value becomes the began handler's return value. A listener that returns false gets
    // no later ended call for that touch, which is why a name can appear in the log with "began"
    // alone.
    Ptr<TouchOneByOneListener> one(Node* n, const std::string& name, bool claim, bool swallow) {
        auto l = TouchOneByOneListener::create();
        l->set_swallow_touches(swallow);
        l->on_touch_began = [this, name, claim](Touch*) {
            log.push_back(name + " began");
            return claim;
        };
        l->on_touch_ended = [this, name](Touch*) { log.push_back(name + " ended"); };
        n->add_listener(l);
        return l;
    }
};

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        layer = Layer::create();
        // Listeners are heard only while their node is in the running scene, so the layer goes in
        // before a test adds to it.
        h.run_layer(layer);
    }
    test::Harness h;
    Ptr<Layer> layer;
    Probe p;
};

}  // namespace

TEST_F(Input, EventsAreQueuedAndDeliveredAtTheStartOfAStep) {
    p.all(layer.get(), "layer");
    h.down(0, 10, 10);
    EXPECT_TRUE(p.log.empty());
    h.steps(1);
    EXPECT_EQ(p.log, (std::vector<std::string>{"layer began 1"}));
}

TEST_F(Input, TouchPointsAndMultiTouch) {
    std::vector<Vec2> seen;
    std::vector<int> ids;
    auto l = TouchAllAtOnceListener::create();
    // Two presses queued in one step must arrive as two calls. Were they handed over as one batch
    // of two, reading t[0] alone would leave ids at {0}.
    l->on_touches_began = [&](const std::vector<Touch*>& t) {
        seen.push_back(t[0]->location());
        ids.push_back(t[0]->id());
    };
    l->on_touches_moved = [&](const std::vector<Touch*>& t) {
        seen.push_back(t[0]->previous_location());
        seen.push_back(t[0]->location());
    };
    layer->add_listener(l);
    h.down(0, 1, 2);
    h.down(3, 5, 6);
    h.move(3, 7, 8);
    h.steps(1);
    EXPECT_EQ(ids, (std::vector<int>{0, 3}));
    // The first two points are the presses. The move then adds its previous point, which has to be
    // finger 3's own {5, 6} and not finger 0's {1, 2}, followed by the new point {7, 8}.
    EXPECT_EQ(seen, (std::vector<Vec2>{{1, 2}, {5, 6}, {5, 6}, {7, 8}}));
}

TEST_F(Input, TopmostNodeFirstAndSwallowing) {
    auto below = make<Node>(), above = make<Node>(), global = make<Node>();
    layer->add_child(below, 1);
    layer->add_child(above, 2);
    auto inner = make<Node>();
    below->add_child(inner);
    inner->add_child(global);
    // This node sits two levels under "below", the lower of the layer's children, yet the global z
    // of 100 puts it first in line for touches.
    global->set_global_z_order(100);
    p.all(layer.get(), "layer");
    p.one(below.get(), "below", true, false);
    p.one(above.get(), "above", true, false);
    p.one(global.get(), "global", false, false);
    h.tap(0, 0);
    // The one-by-one listeners run front to back before the all-at-once listener on the layer.
    // "global" did not claim the touch, so it has no "ended" entry.
    EXPECT_EQ(p.log, (std::vector<std::string>{"global began", "above began", "below began",
                                               "layer began 1", "above ended", "below ended",
                                               "layer ended"}));

    p.log.clear();
    // The listeners of the first tap are still attached, so "below" and "layer" would show up
    // again if the swallow did not hold for both the press and the release.
    auto swallower = p.one(above.get(), "menu", true, true);
    h.tap(0, 0);
    // "menu" was added after "above" on the same node; both run, then menu's swallow stops the rest.
    EXPECT_EQ(p.log, (std::vector<std::string>{"global began", "above began", "menu began",
                                               "above ended", "menu ended"}));
}

TEST_F(Input, DisabledListenersAndNodesOutsideTheSceneHearNothing) {
    auto l = p.all(layer.get(), "layer");
    l->set_enabled(false);
    auto loose = make<Node>();
    p.all(loose.get(), "loose");
    h.tap(1, 1);
    EXPECT_TRUE(p.log.empty());
    l->set_enabled(true);
    h.tap(1, 1);
    // Two entries are one press and one release from the layer. A sound from the loose node in
    // either tap would raise the count.
    EXPECT_EQ(p.log.size(), 2u);
}

TEST_F(Input, KeysAndAcceleration) {
    std::vector<std::string> log;
    auto k = KeyboardListener::create();
    k->on_key_pressed = [&](int code) { log.push_back("down " + std::to_string(code)); };
    k->on_key_released = [&](int code) { log.push_back("up " + std::to_string(code)); };
    layer->add_listener(k);
    auto a = AccelerationListener::create(
        [&](const Acceleration& acc) { log.push_back("tilt " + std::to_string(int(acc.x * 10))); });
    layer->add_listener(a);
    h.back();
    h.tilt(0.5, -0.2, -1);
    h.steps(1);
    // One back press gives both a down and an up with the same code. The tilt handler logs only x,
    // scaled: 0.5 * 10 = 5.
    EXPECT_EQ(log, (std::vector<std::string>{"down 6", "up 6", "tilt 5"}));
}

TEST_F(Input, HandlerMayRemoveItsNodeOrReplaceTheScene) {
    auto child = make<Node>();
    layer->add_child(child, 5);
    Node* raw = child.get();
    // Gives up the test's own reference, so the handler's remove_from_parent takes away the
    // parent's hold on the node in the middle of delivering a touch to it. From then on raw must
    // not be used.
    child = nullptr;
    auto l = TouchAllAtOnceListener::create();
    l->on_touches_began = [raw](const std::vector<Touch*>&) { raw->remove_from_parent(); };
    raw->add_listener(l);
    p.all(layer.get(), "layer");
    h.tap(0, 0);
    EXPECT_TRUE(layer->children().empty());
    // The layer still hears the touch whose earlier listener changed the tree.
    EXPECT_EQ(p.log.front(), "layer began 1");

    auto next = Scene::create();
    auto r = TouchAllAtOnceListener::create();
    r->on_touches_began = [&](const std::vector<Touch*>&) { Director::instance().replace_scene(next); };
    layer->add_listener(r);
    h.tap(0, 0);
    EXPECT_EQ(h.scene(), next.get());
}

TEST_F(Input, TouchesInFlightDieWithTheirNodeOrScene) {
    // A claim whose end went undelivered (the node had left the scene) covers no later touch.
    auto n = make<Node>();
    layer->add_child(n);
    bool claim = true;
    auto l = TouchOneByOneListener::create();
    l->on_touch_began = [&](Touch*) {
        p.log.push_back("node began");
        return claim;
    };
    l->on_touch_ended = [&](Touch*) { p.log.push_back("node ended"); };
    n->add_listener(l);
    h.down(0, 1, 1);
    h.steps(1);
    // Passing false skips the cleanup, so the listener is still attached when the node comes back,
    // as the second "node began" shows.
    layer->remove_child(n.get(), false);
    h.up(0, 1, 1);
    h.steps(1);
    layer->add_child(n);
    claim = false;
    h.tap(1, 1);
    // The second tap is refused, so it adds only a "began". A claim left over from the first press
    // would add "node ended" at its release.
    EXPECT_EQ(p.log, (std::vector<std::string>{"node began", "node began"}));

    // A finger held through a scene change neither drags nor ends in the new scene.
    p.log.clear();
    h.down(0, 1, 1);
    h.steps(1);
    auto next = Scene::create();
    p.all(next.get(), "next");
    // The finger is still down here. The move and release queued next fall into the first step
    // after the change, where a touch carried over would make "next" log.
    Director::instance().replace_scene(next);
    h.move(0, 2, 2);
    h.up(0, 2, 2);
    h.steps(1);
    EXPECT_EQ(p.log, (std::vector<std::string>{"node began"}));
    h.tap(3, 3);
    EXPECT_EQ(p.log, (std::vector<std::string>{"node began", "next began 1", "next ended"}));
}
