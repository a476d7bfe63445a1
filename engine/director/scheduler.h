#pragma once
// Timed callbacks bound to nodes. Time is counted in whole logic steps (delays and intervals are
// rounded up to the step grid when scheduled); a node's callbacks run only while it is running
// and die with it.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;

class Scheduler {
public:
    using Callback = std::function<void(float)>;

    /// Schedules fn on target under key: first call once `delay` s have passed, then every
    /// `interval` s (both rounded up to whole steps; a call per step at most), repeat + 1 calls in
    /// all (kRepeatForever: endless). A pending entry with the same target and key is replaced.
    /// Entries added during a step are first considered in the next one.
    void schedule(Node* target, const std::string& key, Callback fn, double interval,
                  unsigned repeat, double delay);
    void unschedule(Node* target, const std::string& key);
    void unschedule_all(Node* target);
    bool is_scheduled(const Node* target, const std::string& key) const;
    /// Per-step update of a target (called with the step's dt), in order of registration.
    void schedule_update(Node* target, Callback fn);
    void unschedule_update(Node* target);

    /// Runs one logic step: per-step updates first, then timers in the order they were scheduled.
    /// Callbacks get the step's length in seconds.
    void update();
    /// Drops every entry (director reset).
    void clear();
    /// Marks the scheduler as inside a step (entries made now wait for the next one).
    void set_in_step(bool v);
    std::size_t timer_count() const;

private:
    struct Timer {
        Node* target;
        std::string key;
        Callback fn;
        std::int64_t elapsed = 0;  // all three in steps
        std::int64_t next_due = 0;
        std::int64_t interval = 0;
        unsigned fired = 0;
        unsigned repeat = 0;
        bool dead = false;
    };
    struct Updater {
        Node* target;
        Callback fn;
        bool dead = false;
    };
    void kill(Timer& t);
    void compact();
    void merge_pending();

    // Stored by value and walked by index. Entries made inside a step wait in the pending lists,
    // so they are first considered in the next step and never move the lists being walked.
    std::vector<Timer> timers_, pending_timers_;
    std::vector<Updater> updaters_, pending_updaters_;
    // Live timers per target, so replacing or clearing a node's schedules skips the walk when it
    // has none, and compaction runs only after something died.
    std::unordered_map<const Node*, int> live_;
    bool has_dead_ = false;
    bool in_step_ = false;
    int walking_ = 0;
};

}  // namespace engine
