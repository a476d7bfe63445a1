#pragma once
// Queues input from the backend (any thread) and delivers it on the main thread at the start of
// a logic step, to listeners ordered by scene-graph priority (topmost drawn node first).

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "engine/input/events.h"

namespace engine {

struct InputEvent {
    enum class Type { touch, key, acceleration } type = Type::touch;
    TouchPhase phase = TouchPhase::began;
    int id = 0;       // touch id
    Vec2 location;    // design units of the screen
    int key = 0;
    bool pressed = false;
    Acceleration acceleration;
};

class EventDispatcher {
public:
    /// Attaches a listener to a node; it hears events only while the node is running.
    void add_listener(Ptr<EventListener> listener, Node* node);
    void remove_listener(EventListener* listener);
    void remove_listeners_for(Node* node);
    std::size_t listener_count() const;

    /// The largest tilt reading taken, in g on each axis (accelerometers measure up to 16 g).
    static constexpr double kMaxTiltReading = 16.0;
    /// True for a reading a device can give: every axis finite and within kMaxTiltReading.
    static bool usable_tilt(const Acceleration& a);
    /// Thread-safe: queued until the next dispatch. A tilt reading that is not usable_tilt is
    /// dropped.
    void queue(const InputEvent& e);
    /// Delivers every queued event to the listeners of `scene` (or drops them when null).
    void dispatch_queued(Node* scene);
    /// Delivers one event now.
    void dispatch(const InputEvent& e, Node* scene);
    /// Observer called for every event actually delivered (recording sessions).
    void set_delivery_observer(std::function<void(const InputEvent&)> fn) { observer_ = std::move(fn); }
    /// Forgets every touch in progress (and every claim on one): a new scene never hears the
    /// moves or the end of a touch that began before it.
    void forget_touches();
    void clear();

private:
    std::vector<EventListener*> ordered(Node* scene, EventListener::Kind kind);
    void dispatch_touch(const InputEvent& e, Node* scene);
    void drop_claims(int id);
    void compact();

    std::vector<Ptr<EventListener>> listeners_;
    std::map<int, Touch> touches_;
    std::mutex mutex_;
    std::deque<InputEvent> queue_;
    std::function<void(const InputEvent&)> observer_;
    int walking_ = 0;
};

}  // namespace engine
