#include "engine/director/scheduler.h"

#include <algorithm>

#include "engine/base/step_time.h"
#include "engine/scene/node.h"

namespace engine {

void Scheduler::schedule(Node* target, const std::string& key, Callback fn, double interval,
                         unsigned repeat, double delay) {
    unschedule(target, key);
    ++live_[target];
    const Timer t{0,    steps_for(delay), steps_for(interval),       target,
                  0u,   repeat,           Node::running_epoch() - 1, false,
                  false};
    (in_step_ || walking_ > 0 ? pending_timers_ : timers_).push(t, TimerBody{std::move(fn), key});
}

void Scheduler::TimerList::push(Timer t, TimerBody b) {
    hot.push_back(t);
    cold.push_back(std::move(b));
}

void Scheduler::TimerList::erase_dead() {
    std::size_t out = 0;
    for (std::size_t i = 0; i < hot.size(); ++i) {
        if (hot[i].dead) continue;
        if (out != i) {
            hot[out] = hot[i];
            cold[out] = std::move(cold[i]);
        }
        ++out;
    }
    hot.resize(out);
    cold.erase(cold.begin() + static_cast<std::ptrdiff_t>(out), cold.end());
}

void Scheduler::TimerList::clear() {
    hot.clear();
    cold.clear();
}

void Scheduler::kill(Timer& t) {
    t.dead = true;
    t.active = false;
    has_dead_ = true;
    auto it = live_.find(t.target);
    if (it != live_.end() && --it->second <= 0) live_.erase(it);
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    if (!live_.contains(target)) return;
    for (auto* list : {&timers_, &pending_timers_}) {
        for (std::size_t i = 0; i < list->hot.size(); ++i) {
            Timer& t = list->hot[i];
            if (!t.dead && t.target == target && list->cold[i].key == key) kill(t);
        }
    }
    compact();
}

void Scheduler::unschedule_all(Node* target) {
    if (live_.contains(target)) {
        for (auto* list : {&timers_, &pending_timers_}) {
            for (auto& t : list->hot) {
                if (!t.dead && t.target == target) kill(t);
            }
        }
    }
    unschedule_update(target);
}

bool Scheduler::is_scheduled(const Node* target, const std::string& key) const {
    if (!live_.contains(target)) return false;
    for (const auto* list : {&timers_, &pending_timers_}) {
        for (std::size_t i = 0; i < list->hot.size(); ++i) {
            const Timer& t = list->hot[i];
            if (!t.dead && t.target == target && list->cold[i].key == key) return true;
        }
    }
    return false;
}

void Scheduler::schedule_update(Node* target, Callback fn) {
    unschedule_update(target);
    Updater u{target, std::move(fn)};
    (in_step_ || walking_ > 0 ? pending_updaters_ : updaters_).push_back(std::move(u));
}

void Scheduler::unschedule_update(Node* target) {
    if (updaters_.empty() && pending_updaters_.empty()) return;
    for (auto* list : {&updaters_, &pending_updaters_}) {
        for (auto& u : *list) {
            if (!u.dead && u.target == target) {
                u.dead = true;
                has_dead_ = true;
            }
        }
    }
    compact();
}

void Scheduler::update() {
    ++walking_;
    const float fdt = static_cast<float>(kStepSeconds);
    const std::size_t nu = updaters_.size();
    for (std::size_t i = 0; i < nu; ++i) {
        Updater& u = updaters_[i];
        if (u.dead || (u.target && !u.target->is_running())) continue;
        Ptr<Node> keep(u.target);
        u.fn(fdt);
    }
    const std::size_t nt = timers_.hot.size();
    std::uint32_t epoch = Node::running_epoch();
    for (std::size_t i = 0; i < nt; ++i) {
        Timer& t = timers_.hot[i];
        // Read the node only after some node entered or left the scene since the last look.
        if (t.seen_epoch != epoch) {
            t.seen_epoch = epoch;
            t.active = !t.dead && (!t.target || t.target->is_running());
        }
        if (!t.active) continue;
        if (++t.elapsed < t.next_due) continue;
        ++t.fired;
        t.next_due += t.interval;
        if (t.repeat != kRepeatForever && t.fired > t.repeat) kill(t);
        // Entries are not freed while walking, so the callable outlives a self-replacement.
        Ptr<Node> keep(t.target);
        timers_.cold[i].fn(fdt);
        epoch = Node::running_epoch();  // the callback may have changed the scene
    }
    --walking_;
    compact();
}

void Scheduler::set_in_step(bool v) {
    in_step_ = v;
    merge_pending();
}

void Scheduler::merge_pending() {
    if (walking_ > 0 || in_step_) return;
    for (std::size_t i = 0; i < pending_timers_.hot.size(); ++i) {
        if (!pending_timers_.hot[i].dead) {
            timers_.push(pending_timers_.hot[i], std::move(pending_timers_.cold[i]));
        }
    }
    pending_timers_.clear();
    for (auto& u : pending_updaters_) {
        if (!u.dead) updaters_.push_back(std::move(u));
    }
    pending_updaters_.clear();
}

void Scheduler::compact() {
    if (walking_ > 0 || !has_dead_) return;
    has_dead_ = false;
    timers_.erase_dead();
    std::erase_if(updaters_, [](const Updater& u) { return u.dead; });
    pending_timers_.erase_dead();
    std::erase_if(pending_updaters_, [](const Updater& u) { return u.dead; });
}

void Scheduler::clear() {
    for (auto* list : {&timers_, &pending_timers_}) {
        for (auto& t : list->hot) {
            t.dead = true;
            t.active = false;
        }
    }
    for (auto* list : {&updaters_, &pending_updaters_}) {
        for (auto& u : *list) u.dead = true;
    }
    live_.clear();
    has_dead_ = true;
    compact();
}

std::size_t Scheduler::timer_count() const {
    std::size_t n = 0;
    for (const auto* list : {&timers_, &pending_timers_}) {
        for (const auto& t : list->hot) n += t.dead ? 0 : 1;
    }
    return n;
}

}  // namespace engine
