#include "engine/actions/action_manager.h"

#include <algorithm>

#include "engine/scene/node.h"

namespace engine {

void ActionManager::add(Ptr<Action> action, Node* target) {
    if (!action || !target) return;
    auto e = std::make_unique<Entry>();
    e->action = action;
    e->target = target;
    e->generation = in_step_ ? generation_ : generation_ - 1;
    entries_.push_back(std::move(e));
    action->start_with_target(target);
}

void ActionManager::finish(Entry& e) {
    if (e.dead) return;
    e.dead = true;
    // Keep the action alive through stop(); it may remove its own target.
    Ptr<Action> keep = e.action;
    if (keep->is_running()) keep->stop();
}

void ActionManager::remove(Action* action) {
    for (auto& e : entries_) {
        if (e->action.get() == action) finish(*e);
    }
    compact();
}

void ActionManager::remove_all(Node* target) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->target == target) finish(*entries_[i]);
    }
    compact();
}

void ActionManager::remove_by_tag(Node* target, int tag) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (!e.dead && e.target == target && e.action->tag() == tag) {
            finish(e);
            break;
        }
    }
    compact();
}

Action* ActionManager::by_tag(const Node* target, int tag) const {
    for (const auto& e : entries_) {
        if (!e->dead && e->target == target && e->action->tag() == tag) return e->action.get();
    }
    return nullptr;
}

std::size_t ActionManager::count(const Node* target) const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) {
        return !e->dead && e->target == target;
    }));
}

void ActionManager::update(float dt) {
    ++generation_;
    ++walking_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry* e = entries_[i].get();
        if (e->dead || e->generation >= generation_) continue;
        if (!e->target->is_running()) continue;
        Ptr<Node> keep_target(e->target);
        Ptr<Action> keep(e->action);
        keep->step(dt);
        if (!e->dead && keep->is_done()) finish(*e);
    }
    --walking_;
    compact();
}

void ActionManager::compact() {
    if (walking_ > 0) return;
    std::erase_if(entries_, [](const auto& e) { return e->dead; });
}

void ActionManager::clear() {
    for (std::size_t i = 0; i < entries_.size(); ++i) finish(*entries_[i]);
    compact();
}

}  // namespace engine
