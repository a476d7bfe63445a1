/*
 * Checks the scene tree that everything else hangs on: transforms and space conversion, opacity,
 * child order, draw order, lookup, removal and the counted pointers. Geometry is tested on
 * free-standing nodes, while anything that depends on time or on a running scene goes through the
 * harness, which steps the director. Float results are compared with a small tolerance, and order
 * is checked by collecting tags or names and comparing the whole list.
 */
#include "engine/scene/node.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "engine/actions/action.h"
#include "engine/scene/label.h"
#include "engine/scene/renderer.h"
#include "engine/scene/sprite.h"
#include "support/harness.h"

using namespace engine;

namespace {

Ptr<Node> box(float w, float h, Vec2 anchor = {0.5f, 0.5f}) {
    auto n = make<Node>();
    n->set_content_size({w, h});
    n->set_anchor_point(anchor);
    return n;
}

// The tolerance is there because rotation goes through float sines and cosines, which do not give
// exact corners.
void expect_rect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.min_x(), x, 1e-3);
    EXPECT_NEAR(r.min_y(), y, 1e-3);
    EXPECT_NEAR(r.size.width, w, 1e-3);
    EXPECT_NEAR(r.size.height, h, 1e-3);
}

}  // namespace

TEST(Node, BoundingBoxFollowsTransform) {
    struct Case {
        const char* what;
        Vec2 pos, anchor;
        float sx, sy, rot;
        Rect expected;
    };
    // Every case uses a 40 by 20 box. Scaled by 2 and 0.5 it is 80 by 10, so centred on (100, 50)
    // it starts at (60, 45). Turned by 45 degrees, half its extent is (20 + 10) * 0.7071 =
    // 21.2132. The last case fixes the order: scaling first gives 80 by 20, and the turn makes
    // that 20 by 80. A negative scale still has to give a positive size.
    const Case cases[] = {
        {"centre anchor", {100, 50}, {0.5f, 0.5f}, 1, 1, 0, {80, 40, 40, 20}},
        {"corner anchor", {100, 50}, {0, 0}, 1, 1, 0, {100, 50, 40, 20}},
        {"scaled", {100, 50}, {0.5f, 0.5f}, 2, 0.5f, 0, {60, 45, 80, 10}},
        {"negative scale", {0, 0}, {0, 0}, -1, 1, 0, {-40, 0, 40, 20}},
        {"rotated 90 cw", {0, 0}, {0.5f, 0.5f}, 1, 1, 90, {-10, -20, 20, 40}},
        {"rotated 45", {0, 0}, {0.5f, 0.5f}, 1, 1, 45, {-21.2132f, -21.2132f, 42.4264f, 42.4264f}},
        {"rotated and non-uniform", {10, 10}, {0.5f, 0.5f}, 2, 1, 90, {0, -30, 20, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = box(40, 20, c.anchor);
        n->set_position(c.pos);
        n->set_scale(c.sx, c.sy);
        n->set_rotation(c.rot);
        expect_rect(n->bounding_box(), c.expected.min_x(), c.expected.min_y(), c.expected.size.width,
                    c.expected.size.height);
    }
}

TEST(Node, RotationIsClockwise) {
    // The corner anchor makes the node's origin the pivot, so the turned point needs no offset.
    auto n = box(10, 10, {0, 0});
    n->set_rotation(90);
    // A point to the right of the origin ends up below it on a y-up screen.
    Vec2 p = n->convert_to_world_space({10, 0});
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, -10, 1e-4);
}

TEST(Node, SpaceConversionThroughSqueezedLayer) {
    test::Harness h;
    auto layer = Layer::create();
    layer->set_scale_x(0.85f);
    auto child = box(100, 100);
    child->set_position(212, 300);
    layer->add_child(child);
    h.run_layer(layer);

    // The layer scales about its centre (512, 384).
    Vec2 world = child->convert_to_world_space({50, 50});
    // (50, 50) is the centre and anchor of the child, so it sits at the child's position, x = 212.
    // Squeezed about 512 that is 512 - 300 * 0.85 = 257. Only x is scaled, so y stays 300.
    EXPECT_NEAR(world.x, 512 + (212 - 512) * 0.85f, 1e-3);
    EXPECT_NEAR(world.y, 300, 1e-3);
    // The way back: the layer's left edge shows on screen at 512 - 435.2 = 76.8, and converting
    // that point must return 0.
    Vec2 in_layer = layer->convert_to_node_space({512 + (0 - 512) * 0.85f, 100});
    EXPECT_NEAR(in_layer.x, 0, 1e-3);
    EXPECT_NEAR(in_layer.y, 100, 1e-3);
    // Round trip from any screen point.
    Vec2 back = child->convert_to_world_space(child->convert_to_node_space({333, 444}));
    EXPECT_NEAR(back.x, 333, 1e-3);
    EXPECT_NEAR(back.y, 444, 1e-3);
}

TEST(Node, OpacityReadsBackExactlyAndMultipliesDown) {
    auto parent = make<Node>();
    auto child = make<Node>();
    parent->add_child(child);
    child->set_opacity(254);
    EXPECT_EQ(child->opacity(), 254);
    EXPECT_EQ(child->displayed_opacity(), 254);
    parent->set_opacity(128);
    EXPECT_EQ(child->opacity(), 254);
    // Integer arithmetic: 254 * 128 / 255 gives 127. The child's own value stays at 254, so the
    // parent's fade can be undone without loss.
    EXPECT_EQ(child->displayed_opacity(), 254 * 128 / 255);
}

TEST(Node, ChildrenSortByLocalZThenArrival) {
    auto parent = make<Node>();
    auto a = make<Node>(), b = make<Node>(), c = make<Node>(), d = make<Node>();
    parent->add_child(a, 1, 1);
    parent->add_child(b, 0, 2);
    parent->add_child(c, 1, 3);
    parent->add_child(d, -1, 4);
    std::vector<int> order;
    for (auto& n : parent->children()) order.push_back(n->tag());
    // Tags stand for a = 1, b = 2, c = 3, d = 4. The node with z -1 comes first, then z 0, and the
    // two with z 1 keep the order in which they were added.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3}));
    c->set_local_z_order(0);
    order.clear();
    for (auto& n : parent->children()) order.push_back(n->tag());
    // c now ties with b at z 0 and goes behind it because b was added earlier.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 1}));

    // Added without a z, a node keeps the z it was given before.
    auto e = make<Node>();
    e->set_tag(5);
    e->set_local_z_order(-2);
    parent->add_child(e);
    EXPECT_EQ(e->local_z_order(), -2);
    // The kept z of -2 is lower than d's -1, so the newcomer is in front of all the others
    // although it arrived last.
    EXPECT_EQ(parent->children().front()->tag(), 5);
}

TEST(Node, DrawOrderPutsGlobalZAboveEverything) {
    // Nodes that note their name when the director draws them.
    struct Drawn : Node {
        // The node only borrows the log, so the vector has to exist whenever the node is drawn.
        explicit Drawn(std::vector<std::string>* log) : log_(log) {}
        void draw(Renderer&, const AffineTransform&, std::uint8_t) override {
            log_->push_back(name());
        }
        std::vector<std::string>* log_;
    };
    // The director needs a renderer to draw into; this one ignores everything, as only the order
    // of the draw calls counts here.
    struct NoPixels : Renderer {
        void draw_texture(Texture&, const Rect&, const Size&, const AffineTransform&, Color4B,
                          BlendMode) override {}
        void fill_rect(const Size&, const AffineTransform&, Color4B) override {}
        void draw_segment(Vec2, Vec2, float, const AffineTransform&, Color4B) override {}
    };
    test::Harness h;
    std::vector<std::string> names;
    auto node = [&](const char* name) {
        auto n = make<Drawn>(&names);
        n->set_name(name);
        return n;
    };
    auto layer = Layer::create();
    auto low = node("low"), top = node("top"), high = node("high"), behind = node("behind");
    high->set_global_z_order(100);
    auto inner = node("inner");
    inner->add_child(high);
    // A negative z puts a child before its own parent, so "behind" is drawn ahead of "inner".
    // "high" is a child of the lowest branch and still comes last because of its global z.
    inner->add_child(behind, -1);
    layer->add_child(inner, 0);
    layer->add_child(low, 5);
    layer->add_child(top, 10);
    h.run_layer(layer);
    NoPixels r;
    h.director().draw(r);
    EXPECT_EQ(names, (std::vector<std::string>{"behind", "inner", "low", "top", "high"}));
}

TEST(Node, ChildLookupAndRemovalWithCleanup) {
    test::Harness h;
    auto layer = Layer::create();
    auto child = make<Node>();
    layer->add_child(child, 0, "kid");
    child->set_tag(7);
    h.run_layer(layer);
    EXPECT_EQ(layer->child_by_tag(7), child.get());
    EXPECT_EQ(layer->child_by_name("kid"), child.get());
    EXPECT_EQ(layer->child_by_tag(8), nullptr);

    int fired = 0;
    child->run_action(MoveBy::create(1, {10, 0}));
    child->schedule_once([&] { ++fired; }, 0.1f, "k");
    EXPECT_EQ(child->number_of_running_actions(), 1u);
    // The test's own Ptr keeps the child alive after the removal, so its actions and timers can
    // still be asked for.
    layer->remove_child(child.get(), true);
    EXPECT_FALSE(child->is_running());
    EXPECT_EQ(child->number_of_running_actions(), 0u);
    EXPECT_FALSE(child->is_scheduled("k"));
    // Goes well past the 0.1 s delay, so a timer that survived the cleanup would have fired by
    // now.
    h.advance(0.5);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(child->parent(), nullptr);
}

TEST(Node, RemovalWithoutCleanupPausesAndResumes) {
    test::Harness h;
    auto layer = Layer::create();
    auto child = make<Node>();
    layer->add_child(child);
    h.run_layer(layer);
    child->run_action(MoveBy::create(1, {60, 0}));
    h.steps(30);
    layer->remove_child(child.get(), false);
    h.steps(30);
    // The action moves 60 in 60 steps, one per step. An action that ran on outside the scene would
    // already be at 60, and one that was dropped would never get from 30 to 60 below.
    EXPECT_NEAR(child->position().x, 30, 1e-3);  // paused while out of the scene
    layer->add_child(child);
    h.steps(30);
    EXPECT_NEAR(child->position().x, 60, 1e-3);
}

// A Ptr converts by itself only where the raw pointer would; downcasts go through ptr_cast.
static_assert(std::is_convertible_v<Ptr<Sprite>, Ptr<Node>>);
// is_constructible covers explicit construction too, so a downcast cannot be written even on
// purpose without ptr_cast.
static_assert(!std::is_constructible_v<Ptr<Sprite>, Ptr<Node>>);
static_assert(!std::is_constructible_v<Ptr<Sprite>, Ptr<Label>>);
static_assert(!std::is_constructible_v<Ptr<MoveBy>, Ptr<Action>>);

TEST(Node, PtrCastKeepsOneCountedReference) {
    Ptr<Node> as_node = make<Sprite>();
    Ptr<Sprite> as_sprite = ptr_cast<Sprite>(as_node);
    EXPECT_EQ(as_sprite.get(), as_node.get());
    // One reference for each of the two pointers. A count of 3 would mean that the conversion from
    // Ptr<Sprite> or the cast had leaked one, and the node would never be freed.
    EXPECT_EQ(as_node->reference_count(), 2);
    as_node = nullptr;
    EXPECT_EQ(as_sprite->reference_count(), 1);
    EXPECT_EQ(ptr_cast<Sprite>(Ptr<Node>()).get(), nullptr);
}
