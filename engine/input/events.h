#pragma once
// Input events and the listeners that receive them.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace engine {

class Node;

/// The back key (Escape, Backspace, Android back).
inline constexpr int kKeyBack = 6;

/// One finger (or the mouse, id 0) on the screen. Locations are design units of the screen.
class Touch {
public:
    int id() const { return id_; }
    Vec2 location() const { return location_; }
    Vec2 previous_location() const { return previous_; }
    Vec2 start_location() const { return start_; }

private:
    friend class EventDispatcher;
    int id_ = 0;
    Vec2 location_, previous_, start_;
};

struct Acceleration {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;
};

enum class TouchPhase { began, moved, ended, cancelled };

class EventListener : public Ref {
public:
    enum class Kind { touch_all_at_once, touch_one_by_one, keyboard, acceleration };
    explicit EventListener(Kind k) : kind_(k) {}
    Kind kind() const { return kind_; }
    /// A disabled listener receives nothing.
    void set_enabled(bool e) { enabled_ = e; }
    bool is_enabled() const { return enabled_; }
    Node* node() const { return node_; }

private:
    friend class EventDispatcher;
    Kind kind_;
    bool enabled_ = true;
    bool removed_ = false;
    Node* node_ = nullptr;
};

/// Receives all touches of an event at once.
class TouchAllAtOnceListener : public EventListener {
public:
    TouchAllAtOnceListener() : EventListener(Kind::touch_all_at_once) {}
    static Ptr<TouchAllAtOnceListener> create() { return make<TouchAllAtOnceListener>(); }
    using Handler = std::function<void(const std::vector<Touch*>&)>;
    Handler on_touches_began, on_touches_moved, on_touches_ended, on_touches_cancelled;
};

/// Receives touches one at a time; a listener that returns true from on_touch_began claims the
/// touch (it then gets its moves and end), and with swallow set, nobody below sees it.
class TouchOneByOneListener : public EventListener {
public:
    TouchOneByOneListener() : EventListener(Kind::touch_one_by_one) {}
    static Ptr<TouchOneByOneListener> create() { return make<TouchOneByOneListener>(); }
    std::function<bool(Touch*)> on_touch_began;
    std::function<void(Touch*)> on_touch_moved, on_touch_ended, on_touch_cancelled;
    void set_swallow_touches(bool s) { swallow_ = s; }
    bool swallows_touches() const { return swallow_; }

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<int> claimed_;
};

class KeyboardListener : public EventListener {
public:
    KeyboardListener() : EventListener(Kind::keyboard) {}
    static Ptr<KeyboardListener> create() { return make<KeyboardListener>(); }
    std::function<void(int key)> on_key_pressed, on_key_released;
    /// A swallowing listener keeps every key from the listeners below it (a box that is asking).
    void set_swallow_keys(bool s) { swallow_keys_ = s; }
    bool swallows_keys() const { return swallow_keys_; }

private:
    bool swallow_keys_ = false;
};

class AccelerationListener : public EventListener {
public:
    explicit AccelerationListener(std::function<void(const Acceleration&)> fn = {})
        : EventListener(Kind::acceleration), on_acceleration(std::move(fn)) {}
    static Ptr<AccelerationListener> create(std::function<void(const Acceleration&)> fn) {
        return make<AccelerationListener>(std::move(fn));
    }
    std::function<void(const Acceleration&)> on_acceleration;
};

}  // namespace engine
