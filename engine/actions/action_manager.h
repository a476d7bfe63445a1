#pragma once
// Runs the actions of every node, one logic step at a time.

#include <cstdint>
#include <vector>

#include "engine/actions/action.h"

namespace engine {

class Node;

class ActionManager {
public:
    /// Starts an action on a target now; it is first stepped in the next logic step.
    void add(Ptr<Action> action, Node* target);
    /// Stops and removes one action (stop() is called if it is still running).
    void remove(Action* action);
    void remove_all(Node* target);
    void remove_by_tag(Node* target, int tag);
    Action* by_tag(const Node* target, int tag) const;
    std::size_t count(const Node* target) const;

    /// Steps every action of running targets by one logic step; finished actions are stopped and
    /// removed at once.
    void update();
    void clear();
    /// Inside a step new actions wait; leaving the step makes them eligible for the next one.
    void set_in_step(bool v);

private:
    struct Entry {
        Ptr<Action> action;
        Node* target;
        bool dead = false;
    };
    void finish(Entry& e);
    void compact();
    void merge_pending();

    // Entries are stored by value and walked by index; actions added during a step wait in
    // pending_ (so they are first stepped in the next step and never move entries_ mid-walk).
    std::vector<Entry> entries_;
    std::vector<Entry> pending_;
    bool has_dead_ = false;
    bool in_step_ = false;
    int walking_ = 0;
};

}  // namespace engine
