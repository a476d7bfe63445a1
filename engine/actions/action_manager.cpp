/*
 * Keeps a list of actions bound to target nodes and steps them in update(). Removal has two
 * phases: finish() marks an entry dead and stops its action, and compact() erases dead entries
 * once no walk is in progress, so indices stay valid while step() or stop() call back into the
 * manager. Actions added during a walk or a step wait in pending_ until merge_pending() moves them
 * over. walking_ counts nested walks, so a call made from a handler leaves the erasing to the
 * outermost one.
 */
#include "engine/actions/action_manager.h"

#include <algorithm>

#include "engine/scene/node.h"

namespace engine {

void ActionManager::add(Ptr<Action> action, Node* target) {
    if (!action || !target) return;
    Action* raw = action.get();
    (in_step_ || walking_ > 0 ? pending_ : entries_).push_back(Entry{std::move(action), target});
    // Started only after the entry is stored, so by_tag() and count() already find the action from
    // inside start_with_target().
    raw->start_with_target(target);
}

// Marks the entry before calling stop(), so a nested finish() on it returns at once. The entry is
// not touched after stop(), because a handler may add an action and reallocate the list that holds
// it.
void ActionManager::finish(Entry& e) {
    if (e.dead) return;
    e.dead = true;
    has_dead_ = true;
    // Keep the action alive through stop(); it may remove its own target.
    Ptr<Action> keep = e.action;
    if (keep->is_running()) keep->stop();
}

void ActionManager::remove(Action* action) {
    ++walking_;  // stop() handlers may add or remove actions meanwhile
    for (auto* list : {&entries_, &pending_}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i].action.get() == action) finish((*list)[i]);
        }
    }
    --walking_;
    compact();
}

void ActionManager::remove_all(Node* target) {
    ++walking_;  // stop() handlers may add or remove actions meanwhile
    for (auto* list : {&entries_, &pending_}) {
        // size() is read on each turn, so an action that a stop() handler adds for this target
        // lands in pending_ and is finished by the same call.
        for (std::size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i].target == target) finish((*list)[i]);
        }
    }
    --walking_;
    compact();
}

void ActionManager::remove_by_tag(Node* target, int tag) {
    for (auto* list : {&entries_, &pending_}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            Entry& e = (*list)[i];
            if (!e.dead && e.target == target && e.action->tag() == tag) {
                ++walking_;
                finish(e);
                --walking_;
                // This may erase the entry and shift the list, so the loop cannot go on; only the
                // first live match is removed, entries_ before pending_.
                compact();
                return;
            }
        }
    }
}

Action* ActionManager::by_tag(const Node* target, int tag) const {
    for (const auto* list : {&entries_, &pending_}) {
        for (const auto& e : *list) {
            if (!e.dead && e.target == target && e.action->tag() == tag) return e.action.get();
        }
    }
    return nullptr;
}

std::size_t ActionManager::count(const Node* target) const {
    std::size_t n = 0;
    for (const auto* list : {&entries_, &pending_}) {
        for (const auto& e : *list) n += (!e.dead && e.target == target) ? 1 : 0;
    }
    return n;
}

void ActionManager::update() {
    ++walking_;
    // Nothing reallocates the list while walking: new actions wait in pending_.
    Entry* const entries = entries_.data();
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = entries[i];
        // An earlier action in this walk may have removed this one, which leaves it in place but
        // dead.
        if (e.dead || !e.target->is_running()) continue;
        // The entry keeps the action alive: entries are not freed while walking.
        Action* a = e.action.get();
        // Holds the target through step(), which may drop other references to it.
        Ptr<Node> keep_target(e.target);
        a->step();
        if (!e.dead && a->is_done()) finish(e);
    }
    --walking_;
    compact();
    merge_pending();
}

void ActionManager::merge_pending() {
    if (walking_ > 0 || in_step_ || pending_.empty()) return;
    for (auto& e : pending_) {
        if (!e.dead) entries_.push_back(std::move(e));
    }
    pending_.clear();
}

void ActionManager::set_in_step(bool v) {
    in_step_ = v;
    // Does nothing on entering a step, since merge_pending() returns while in_step_ is set; on
    // leaving, it moves over what has waited.
    merge_pending();
}

void ActionManager::compact() {
    if (walking_ > 0 || !has_dead_) return;
    has_dead_ = false;
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
    std::erase_if(pending_, [](const Entry& e) { return e.dead; });
}

void ActionManager::clear() {
    ++walking_;  // stop() handlers may add or remove actions meanwhile
    for (auto* list : {&entries_, &pending_}) {
        for (std::size_t i = 0; i < list->size(); ++i) finish((*list)[i]);
    }
    --walking_;
    compact();
    merge_pending();
}

}  // namespace engine
