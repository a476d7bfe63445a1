#pragma once
// Headless test harness: runs scenes on the fixed logic clock and feeds input through the same
// queue the window backend uses.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/director/director.h"
#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"

namespace test {

class Harness {
public:
    Harness() { engine::Director::instance().reset(); }
    ~Harness() { engine::Director::instance().reset(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    engine::Director& director() { return engine::Director::instance(); }
    engine::Scene* scene() { return director().running_scene(); }

    /// Runs a scene built around a layer; returns the scene.
    engine::Scene* run(engine::Ptr<engine::Scene> s) {
        director().run_with_scene(std::move(s));
        return scene();
    }
    engine::Scene* run_layer(engine::Ptr<engine::Node> layer) {
        auto s = engine::Scene::create();
        s->add_child(std::move(layer));
        return run(s);
    }

    // --- Time ---------------------------------------------------------------------------------
    void steps(int n) {
        for (int i = 0; i < n; ++i) director().step();
    }
    /// Advances by whole steps covering `seconds` (rounded to the nearest step).
    void advance(double seconds) { steps(static_cast<int>(std::lround(seconds * 60.0))); }
    std::uint64_t step_count() { return director().step_count(); }

    // --- Input (design units of the screen; delivered at the start of the next step) ----------
    void down(int id, float x, float y) { touch(engine::TouchPhase::began, id, x, y); }
    void move(int id, float x, float y) { touch(engine::TouchPhase::moved, id, x, y); }
    void up(int id, float x, float y) { touch(engine::TouchPhase::ended, id, x, y); }
    /// Finger down and up at a point, one step apart; leaves the clock after the release.
    void tap(float x, float y, int id = 0) {
        down(id, x, y);
        steps(1);
        up(id, x, y);
        steps(1);
    }
    /// Presses, moves through every point (one step each) and releases at the last.
    void drag(const std::vector<engine::Vec2>& path, int id = 0) {
        if (path.empty()) return;
        down(id, path.front().x, path.front().y);
        steps(1);
        for (std::size_t i = 1; i < path.size(); ++i) {
            move(id, path[i].x, path[i].y);
            steps(1);
        }
        up(id, path.back().x, path.back().y);
        steps(1);
    }
    void key(int code, bool pressed) {
        engine::InputEvent e;
        e.type = engine::InputEvent::Type::key;
        e.key = code;
        e.pressed = pressed;
        director().dispatcher().queue(e);
    }
    /// Back key pressed and released, then one step.
    void back() {
        key(6, true);
        key(6, false);
        steps(1);
    }
    void tilt(double x, double y, double z = 0) {
        engine::InputEvent e;
        e.type = engine::InputEvent::Type::acceleration;
        e.acceleration = {x, y, z, 0};
        director().dispatcher().queue(e);
    }

    // --- Queries ------------------------------------------------------------------------------
    /// First node of the running scene (depth first, drawing order) that satisfies pred.
    engine::Node* find(const std::function<bool(engine::Node&)>& pred) {
        return scene() ? find_in(*scene(), pred) : nullptr;
    }
    engine::Node* find_by_name(const std::string& name) {
        return find([&](engine::Node& n) { return n.name() == name; });
    }
    engine::Node* find_by_tag(int tag) {
        return find([&](engine::Node& n) { return n.tag() == tag; });
    }
    /// Where a node's centre appears on screen.
    static engine::Vec2 screen_centre(const engine::Node& n) {
        auto s = n.content_size();
        return n.convert_to_world_space({s.width / 2, s.height / 2});
    }

private:
    void touch(engine::TouchPhase phase, int id, float x, float y) {
        engine::InputEvent e;
        e.type = engine::InputEvent::Type::touch;
        e.phase = phase;
        e.id = id;
        e.location = {x, y};
        director().dispatcher().queue(e);
    }
    static engine::Node* find_in(engine::Node& n, const std::function<bool(engine::Node&)>& pred) {
        if (pred(n)) return &n;
        for (const auto& c : n.children()) {
            if (auto* f = find_in(*c, pred)) return f;
        }
        return nullptr;
    }
};

}  // namespace test
