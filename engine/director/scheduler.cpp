#include "engine/director/scheduler.h"

#include <algorithm>

#include "engine/scene/node.h"

namespace engine {

namespace {
// Tolerance for comparing accumulated step time with a requested delay.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

void Scheduler::schedule(Node* target, const std::string& key, Callback fn, double interval,
                         unsigned repeat, double delay) {
    unschedule(target, key);
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->key = key;
    t->fn = std::move(fn);
    t->interval = std::max(0.0, interval);
    t->delay = std::max(0.0, delay);
    t->repeat = repeat;
    // Made inside step g: eligible from step g + 1. Made between steps: eligible in the next one.
    t->generation = in_step_ ? generation_ : generation_ - 1;
    timers_.push_back(std::move(t));
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) t->dead = true;
    }
    compact();
}

void Scheduler::unschedule_all(Node* target) {
    for (auto& t : timers_) {
        if (t->target == target) t->dead = true;
    }
    for (auto& u : updaters_) {
        if (u->target == target) u->dead = true;
    }
    compact();
}

bool Scheduler::is_scheduled(const Node* target, const std::string& key) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const auto& t) {
        return !t->dead && t->target == target && t->key == key;
    });
}

void Scheduler::schedule_update(Node* target, Callback fn) {
    unschedule_update(target);
    auto u = std::make_unique<Updater>();
    u->target = target;
    u->fn = std::move(fn);
    u->generation = in_step_ ? generation_ : generation_ - 1;
    updaters_.push_back(std::move(u));
}

void Scheduler::unschedule_update(Node* target) {
    for (auto& u : updaters_) {
        if (u->target == target) u->dead = true;
    }
    compact();
}

void Scheduler::update(double dt) {
    ++generation_;
    ++walking_;
    const float fdt = static_cast<float>(dt);
    // Index loops: callbacks may add entries (appended, not yet eligible) or kill entries.
    for (std::size_t i = 0; i < updaters_.size(); ++i) {
        Updater* u = updaters_[i].get();
        if (u->dead || u->generation >= generation_) continue;
        if (u->target && !u->target->is_running()) continue;
        Ptr<Node> keep(u->target);
        u->fn(fdt);
    }
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->generation >= generation_) continue;
        if (t->target && !t->target->is_running()) continue;
        t->elapsed += dt;
        double due = t->delay + t->interval * t->fired;
        if (t->elapsed + kTimeEpsilon < due) continue;
        ++t->fired;
        bool last = t->repeat != kRepeatForever && t->fired > t->repeat;
        if (last) t->dead = true;
        // Entries are not freed while walking, so the callable outlives a self-replacement.
        Ptr<Node> keep(t->target);
        t->fn(fdt);
    }
    --walking_;
    compact();
}

void Scheduler::compact() {
    if (walking_ > 0) return;
    std::erase_if(timers_, [](const auto& t) { return t->dead; });
    std::erase_if(updaters_, [](const auto& u) { return u->dead; });
}

void Scheduler::clear() {
    for (auto& t : timers_) t->dead = true;
    for (auto& u : updaters_) u->dead = true;
    compact();
}

std::size_t Scheduler::timer_count() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->dead; }));
}

}  // namespace engine
