/*
 * Keeps listeners tied to scene nodes and hands each input event to them, topmost drawn node
 * first. Events enter through queue(), under a mutex, and wait until dispatch_queued() swaps the
 * queue out and passes them one by one to dispatch(). That picks the listeners of the matching
 * kind with ordered() and sends touches on to dispatch_touch(), which tracks fingers by id and the
 * claims listeners hold on them. Handlers may add or remove listeners during delivery: removal
 * only sets a flag while walking_ is above zero, and compact() erases flagged entries once the
 * outermost dispatch has finished.
 */
#include "engine/input/event_dispatcher.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/scene/node.h"

namespace engine {

namespace {

// Every node of the subtree in drawing order (hidden ones included), as (global z, node).
void collect(Node* node, std::vector<std::pair<float, Node*>>& out) {
    // Children with a negative local z come before their parent, the rest after it. The first loop
    // stops at the first child at 0 or above, so the split relies on children being sorted by
    // local z.
    const auto& kids = node->children();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->local_z_order() < 0; ++i) collect(kids[i].get(), out);
    out.emplace_back(node->global_z_order(), node);
    for (; i < kids.size(); ++i) collect(kids[i].get(), out);
}

}  // namespace

void EventDispatcher::add_listener(Ptr<EventListener> listener, Node* node) {
    if (!listener || !node) return;
    listener->node_ = node;
    listener->removed_ = false;
    listeners_.push_back(std::move(listener));
}

// Flags first and erases through compact(), so a handler may remove its own listener or another
// one in the middle of a delivery.
void EventDispatcher::remove_listener(EventListener* listener) {
    for (auto& l : listeners_) {
        if (l.get() == listener) l->removed_ = true;
    }
    compact();
}

void EventDispatcher::remove_listeners_for(Node* node) {
    for (auto& l : listeners_) {
        if (l->node_ == node) l->removed_ = true;
    }
    compact();
}

std::size_t EventDispatcher::listener_count() const {
    return static_cast<std::size_t>(std::count_if(
        listeners_.begin(), listeners_.end(), [](const auto& l) { return !l->removed_; }));
}

void EventDispatcher::compact() {
    // A dispatch further up the stack still walks raw pointers from ordered(); erasing now could
    // free a listener it has yet to visit.
    if (walking_ > 0) return;
    std::erase_if(listeners_, [](const auto& l) { return l->removed_; });
}

void EventDispatcher::drop_claims(int id) {
    for (auto& l : listeners_) {
        if (l->kind() != EventListener::Kind::touch_one_by_one) continue;
        std::erase(static_cast<TouchOneByOneListener*>(l.get())->claimed_, id);
    }
}

void EventDispatcher::forget_touches() {
    for (const auto& [id, touch] : touches_) drop_claims(id);
    touches_.clear();
}

void EventDispatcher::clear() {
    for (auto& l : listeners_) l->removed_ = true;
    compact();
    touches_.clear();
    std::lock_guard lock(mutex_);
    queue_.clear();
}

bool EventDispatcher::usable_tilt(const Acceleration& a) {
    // The limit itself passes: 16.0 and -16.0 are accepted, 16.1, NaN and infinity are not.
    for (double v : {a.x, a.y, a.z}) {
        if (!std::isfinite(v) || std::fabs(v) > kMaxTiltReading) return false;
    }
    return true;
}

void EventDispatcher::queue(const InputEvent& e) {
    // A reading no device gives (a broken sensor, a crafted recording) would throw a ball to
    // infinity: it is dropped here, where every source's input enters.
    if (e.type == InputEvent::Type::acceleration && !usable_tilt(e.acceleration)) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(e);
}

void EventDispatcher::dispatch_queued(Node* scene) {
    // The lock covers only the swap, so handlers run without it and may call queue() themselves.
    // What they queue lands in the emptied queue_ and waits for the next call.
    std::deque<InputEvent> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(queue_);
    }
    for (const auto& e : pending) dispatch(e, scene);
}

// Returns a snapshot, topmost node first; listeners of one node keep the order they were added in.
// Callers must test each entry again before use, since an earlier handler can change its state.
std::vector<EventListener*> EventDispatcher::ordered(Node* scene, EventListener::Kind kind) {
    std::vector<EventListener*> result;
    if (!scene) return result;
    std::unordered_map<Node*, std::vector<EventListener*>> by_node;
    for (auto& l : listeners_) {
        if (!l->removed_ && l->kind() == kind && l->node_->is_running()) {
            by_node[l->node_].push_back(l.get());
        }
    }
    if (by_node.empty()) return result;
    std::vector<std::pair<float, Node*>> nodes;
    collect(scene, nodes);
    // Stability keeps drawing order among nodes of equal global z. Drawn as A(0), B(0), C(-1),
    // they sort to C, A, B, and the backward walk below yields B, A, C.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto found = by_node.find(it->second);
        if (found == by_node.end()) continue;
        for (auto* l : found->second) result.push_back(l);
    }
    return result;
}

void EventDispatcher::dispatch(const InputEvent& e, Node* scene) {
    if (!scene) return;
    // Held so that a handler which replaces the scene cannot destroy it during the delivery.
    Ptr<Node> keep_scene(scene);
    ++walking_;
    if (observer_) observer_(e);
    if (e.type == InputEvent::Type::touch) {
        dispatch_touch(e, scene);
    } else if (e.type == InputEvent::Type::key) {
        for (auto* l : ordered(scene, EventListener::Kind::keyboard)) {
            Ptr<EventListener> keep(l);
            // Checked at the moment of delivery: a handler called earlier in this loop may have
            // removed or disabled this listener or taken its node out of the scene.
            if (l->removed_ || !l->is_enabled() || !l->node()->is_running()) continue;
            auto* k = static_cast<KeyboardListener*>(l);
            auto& fn = e.pressed ? k->on_key_pressed : k->on_key_released;
            if (fn) fn(e.key);
            // Stops the key even when this listener has no handler for the press or release.
            if (k->swallows_keys()) break;
        }
    } else {
        for (auto* l : ordered(scene, EventListener::Kind::acceleration)) {
            Ptr<EventListener> keep(l);
            if (l->removed_ || !l->is_enabled() || !l->node()->is_running()) continue;
            auto* a = static_cast<AccelerationListener*>(l);
            if (a->on_acceleration) a->on_acceleration(e.acceleration);
        }
    }
    --walking_;
    compact();
}

void EventDispatcher::dispatch_touch(const InputEvent& e, Node* scene) {
    Touch* touch = nullptr;
    if (e.phase == TouchPhase::began) {
        // A claim whose end was never delivered (its node had left the scene) must not make
        // a listener hear a new touch that reuses the id.
        drop_claims(e.id);
        Touch t;
        t.id_ = e.id;
        t.location_ = t.previous_ = t.start_ = e.location;
        touch = &(touches_[e.id] = t);
    } else {
        auto found = touches_.find(e.id);
        if (found == touches_.end()) return;  // a move or end of a touch we never saw begin
        touch = &found->second;
        touch->previous_ = touch->location_;
        touch->location_ = e.location;
    }
    // Handlers get a pointer to this copy, not to the map entry, which is erased below for a
    // finished touch and can also go if a handler calls forget_touches(). The pointer is good only
    // during the delivery.
    Touch current = *touch;
    const bool finished = e.phase == TouchPhase::ended || e.phase == TouchPhase::cancelled;
    if (finished) touches_.erase(e.id);

    bool swallowed = false;
    for (auto* l : ordered(scene, EventListener::Kind::touch_one_by_one)) {
        if (swallowed) break;
        Ptr<EventListener> keep(l);
        auto* o = static_cast<TouchOneByOneListener*>(l);
        if (l->removed_ || !l->node()->is_running()) continue;
        if (e.phase == TouchPhase::began) {
            // A listener that is disabled when the touch begins cannot claim it, so it hears none
            // of its later phases either, even if enabled meanwhile.
            if (!l->is_enabled() || !o->on_touch_began) continue;
            if (o->on_touch_began(&current)) {
                o->claimed_.push_back(e.id);
                swallowed = o->swallows_touches();
            }
            continue;
        }
        auto claimed = std::find(o->claimed_.begin(), o->claimed_.end(), e.id);
        if (claimed == o->claimed_.end()) continue;
        // Released before the enabled test and the handler call, so a disabled listener does not
        // keep the claim of a finished touch.
        if (finished) o->claimed_.erase(claimed);
        if (!l->is_enabled()) continue;
        auto& fn = e.phase == TouchPhase::moved   ? o->on_touch_moved
                   : e.phase == TouchPhase::ended ? o->on_touch_ended
                                                  : o->on_touch_cancelled;
        if (fn) fn(&current);
        // A claimant that swallows ends the walk even if it has no handler for this phase.
        swallowed = o->swallows_touches();
    }
    if (swallowed) return;
    // An event carries one touch, so this list holds one entry however many fingers are down.
    std::vector<Touch*> touches{&current};
    for (auto* l : ordered(scene, EventListener::Kind::touch_all_at_once)) {
        Ptr<EventListener> keep(l);
        if (l->removed_ || !l->is_enabled() || !l->node()->is_running()) continue;
        auto* a = static_cast<TouchAllAtOnceListener*>(l);
        auto& fn = e.phase == TouchPhase::began   ? a->on_touches_began
                   : e.phase == TouchPhase::moved ? a->on_touches_moved
                   : e.phase == TouchPhase::ended ? a->on_touches_ended
                                                  : a->on_touches_cancelled;
        if (fn) fn(touches);
    }
}

}  // namespace engine
