/*
 * Keeps timers and per-step updaters in vectors and calls them from update(), which walks the
 * updaters first and the timers second. Cancelling marks an entry dead instead of erasing it, and
 * compact() frees dead entries once no walk is running, so a callback can cancel or replace
 * entries, its own included. Entries added during a step or a walk go to the pending lists, which
 * set_in_step(false) joins to the main ones.
 */
#include "engine/director/scheduler.h"

#include <algorithm>

#include "engine/base/step_time.h"
#include "engine/scene/node.h"

namespace engine {

void Scheduler::schedule(Node* target, const std::string& key, Callback fn, double interval,
                         unsigned repeat, double delay) {
    unschedule(target, key);
    // Counted only after unschedule(), whose kill() may have erased the target's map entry along
    // with its last old timer.
    ++live_[target];
    Timer t{target, key, std::move(fn)};
    t.next_due = steps_for(delay);
    t.interval = steps_for(interval);
    t.repeat = repeat;
    (in_step_ || walking_ > 0 ? pending_timers_ : timers_).push_back(std::move(t));
}

// Callers test dead first, so a timer lowers its target's count once. At zero the target leaves
// live_, which is what the early returns on contains() rely on.
void Scheduler::kill(Timer& t) {
    t.dead = true;
    has_dead_ = true;
    auto it = live_.find(t.target);
    if (it != live_.end() && --it->second <= 0) live_.erase(it);
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    if (!live_.contains(target)) return;
    for (auto* list : {&timers_, &pending_timers_}) {
        for (Timer& t : *list) {
            if (!t.dead && t.target == target && t.key == key) kill(t);
        }
    }
    compact();
}

void Scheduler::unschedule_all(Node* target) {
    if (live_.contains(target)) {
        for (auto* list : {&timers_, &pending_timers_}) {
            for (Timer& t : *list) {
                if (!t.dead && t.target == target) kill(t);
            }
        }
    }
    // Stands outside the test because live_ counts timers only: a target with just an updater is
    // not in it.
    unschedule_update(target);
}

bool Scheduler::is_scheduled(const Node* target, const std::string& key) const {
    if (!live_.contains(target)) return false;
    for (const auto* list : {&timers_, &pending_timers_}) {
        for (const Timer& t : *list) {
            if (!t.dead && t.target == target && t.key == key) return true;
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
        // The callback may release the last other reference to its target; this one keeps the node
        // alive until the call returns.
        Ptr<Node> keep(u.target);
        u.fn(fdt);
    }
    // Walked by index: nothing reallocates the list meanwhile (new timers wait in the pending
    // list), and entries are not freed while walking, so a callable outlives its own replacement.
    const std::size_t nt = timers_.size();
    for (std::size_t i = 0; i < nt; ++i) {
        Timer& t = timers_[i];
        // Steps in which the target is not running leave elapsed alone, so the timer later resumes
        // with the rest of its wait.
        if (t.dead || (t.target && !t.target->is_running())) continue;
        if (++t.elapsed < t.next_due) continue;
        ++t.fired;
        // Due steps build on each other: delay 3 and interval 2 give calls at elapsed 3, 5 and 7.
        // With interval 0 the due step stays put and the timer fires on each step.
        t.next_due += t.interval;
        // Killed before its last call, so the callback already sees the key as free and can
        // schedule it again. With repeat 2, the third call raises fired to 3 and ends the timer.
        if (t.repeat != kRepeatForever && t.fired > t.repeat) kill(t);
        Ptr<Node> keep(t.target);
        t.fn(fdt);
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
    for (Timer& t : pending_timers_) {
        if (!t.dead) timers_.push_back(std::move(t));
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
    std::erase_if(timers_, [](const Timer& t) { return t.dead; });
    std::erase_if(updaters_, [](const Updater& u) { return u.dead; });
    std::erase_if(pending_timers_, [](const Timer& t) { return t.dead; });
    std::erase_if(pending_updaters_, [](const Updater& u) { return u.dead; });
}

void Scheduler::clear() {
    for (auto* list : {&timers_, &pending_timers_}) {
        // Only marked, since clear() may be called from a callback while update() is walking these
        // lists.
        for (Timer& t : *list) t.dead = true;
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
        for (const Timer& t : *list) n += t.dead ? 0 : 1;
    }
    return n;
}

}  // namespace engine
