#pragma once
// Runs one scene at a time and advances the game in fixed logic steps of 1/60 s.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/actions/action_manager.h"
#include "engine/base/step_time.h"
#include "engine/director/scheduler.h"
#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"

namespace engine {

class Renderer;

class Director {
public:
    /// Length of one logic step.
    static constexpr double kStep = kStepSeconds;
    /// Length of a fade-through-black scene replacement.
    static constexpr float kFadeDuration = 0.5f;

    static Director& instance();

    /// Makes a scene the running one (the first scene, or at once when none runs).
    void run_with_scene(Ptr<Scene> scene);
    /// Replaces the running scene at once. Inside a step the swap happens at its end.
    void replace_scene(Ptr<Scene> scene);
    /// Replaces the running scene with a fade through black (its duration rounded up to whole
    /// steps); no input is delivered meanwhile.
    void replace_scene_with_fade(Ptr<Scene> scene, float duration = kFadeDuration);
    Scene* running_scene() const { return running_.get(); }
    bool in_transition() const { return transition_left_ > 0; }

    /// One logic step: queued main-thread work and input, per-step updates, timers, actions,
    /// then any scene replacement requested during the step.
    void step();
    /// Number of logic steps run so far; also the index of the step running now.
    std::uint64_t step_count() const { return steps_; }
    /// Stops and restarts the frame loop (background and foreground of the application).
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool is_paused() const { return paused_; }
    /// Asks the frame loop to end.
    void end() { ended_ = true; }
    bool has_ended() const { return ended_; }

    /// Thread-safe: runs fn on the main thread at the start of the next step.
    void post_to_main_thread(std::function<void()> fn);

    /// Draws the running scene (and the fade of a transition).
    void draw(Renderer& renderer);

    /// Design size of the drawing area (1024 x 768 unless changed at launch).
    Size design_size() const { return design_size_; }
    void set_design_size(Size s) { design_size_ = s; }
    /// The window (or offscreen surface) size in pixels.
    Size frame_size() const { return frame_size_; }
    void set_frame_size(Size s) { frame_size_ = s; }
    void set_animation_interval(double seconds) { animation_interval_ = seconds; }
    double animation_interval() const { return animation_interval_; }

    /// Frees cached textures no node uses (set by the texture cache).
    void purge_cached_data();
    void set_purge_hook(std::function<void()> fn) { purge_hook_ = std::move(fn); }

    /// Called whenever a new scene becomes the running one.
    void add_scene_observer(std::function<void(Scene*)> fn) { observers_.push_back(std::move(fn)); }

    Scheduler& scheduler() { return scheduler_; }
    ActionManager& action_manager() { return actions_; }
    EventDispatcher& dispatcher() { return dispatcher_; }

    /// Ends the running scene and drops every schedule, action, listener and observer; the step
    /// counter restarts at 0. For tests and process shutdown.
    void reset();

private:
    Director() = default;
    void swap_to(Ptr<Scene> scene, float fade);

    Ptr<Scene> running_;
    Ptr<Scene> leaving_;  // drawn during the first half of a fade
    Ptr<Scene> next_;
    float next_fade_ = 0;
    bool has_next_ = false;
    std::int64_t transition_left_ = 0, transition_length_ = 0;  // in steps
    bool in_step_ = false;
    bool paused_ = false;
    bool ended_ = false;
    std::uint64_t steps_ = 0;
    Size design_size_{1024, 768};
    Size frame_size_{1024, 768};
    double animation_interval_ = kStep;
    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher dispatcher_;
    std::function<void()> purge_hook_;
    std::vector<std::function<void(Scene*)>> observers_;
    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace engine
