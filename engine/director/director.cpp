/*
 * Owns the running scene and moves the game forward one step at a time. Each step drains posted
 * work, delivers input, then updates the scheduler and the actions; a scene change requested
 * meanwhile is parked and carried out once the step is over, so the scene is not swapped under
 * running callbacks. Fades are counted in steps, and drawing derives the blackness from the steps
 * left without changing any state.
 */
#include "engine/director/director.h"

#include <algorithm>

#include "engine/scene/renderer.h"

namespace engine {

Director& Director::instance() {
    static Director director;
    return director;
}

void Director::run_with_scene(Ptr<Scene> scene) {
    if (running_ || in_step_) {
        replace_scene(std::move(scene));
        return;
    }
    swap_to(std::move(scene), 0);
}

void Director::replace_scene(Ptr<Scene> scene) {
    if (in_step_) {
        // A single slot: a later request in the same step overwrites this one.
        next_ = std::move(scene);
        next_fade_ = 0;
        has_next_ = true;
        return;
    }
    swap_to(std::move(scene), 0);
}

void Director::replace_scene_with_fade(Ptr<Scene> scene, float duration) {
    if (in_step_) {
        next_ = std::move(scene);
        next_fade_ = duration;
        has_next_ = true;
        return;
    }
    swap_to(std::move(scene), duration);
}

// The old scene exits and is cleaned up before the new one enters, even with a fade; leaving_ then
// merely keeps it alive for drawing.
void Director::swap_to(Ptr<Scene> scene, float fade) {
    Ptr<Scene> old = running_;
    if (old) {
        old->on_exit();
        old->cleanup();
    }
    leaving_ = fade > 0 ? old : nullptr;
    // A finger held through the change must not end (or drag) in the new scene.
    dispatcher_.forget_touches();
    running_ = std::move(scene);
    transition_length_ = transition_left_ = steps_for(fade);
    if (running_) {
        running_->on_enter();
        // Iterates over a copy, so an observer may add another without invalidating the loop.
        auto observers = observers_;
        for (auto& fn : observers) fn(running_.get());
    }
}

void Director::post_to_main_thread(std::function<void()> fn) {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
}

void Director::step() {
    in_step_ = true;
    scheduler_.set_in_step(true);
    actions_.set_in_step(true);

    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(posted_mutex_);
        // Taking the whole queue lets the functions run without the lock. They can post more work,
        // which waits for the next step.
        posted.swap(posted_);
    }
    for (auto& fn : posted) fn();

    if (transition_left_ > 0) {
        // Input that arrives during a fade is dropped, not delayed.
        dispatcher_.dispatch_queued(nullptr);
    } else {
        dispatcher_.dispatch_queued(running_.get());
    }
    scheduler_.update();
    actions_.update();

    // Counted down after the updates, so a 0.5 s fade blocks input for exactly 30 steps; the old
    // scene is released on the last.
    if (transition_left_ > 0 && --transition_left_ == 0) leaving_ = nullptr;

    in_step_ = false;
    scheduler_.set_in_step(false);
    actions_.set_in_step(false);
    ++steps_;
    // A separate flag, because a null scene is also a valid request.
    if (has_next_) {
        has_next_ = false;
        Ptr<Scene> next = std::move(next_);
        next_ = nullptr;
        swap_to(std::move(next), next_fade_);
    }
}

void Director::draw(Renderer& renderer) {
    Node* scene = running_.get();
    float overlay = 0;
    // With 30 steps in total, 30 left gives f = 0 and the old scene uncovered; 15 left gives f =
    // 0.5, where the new scene takes over under full black, which then thins out.
    if (transition_left_ > 0 && transition_length_ > 0) {
        const float f =
            1.0f - static_cast<float>(transition_left_) / static_cast<float>(transition_length_);
        if (f < 0.5f) {
            scene = leaving_.get();
            overlay = f * 2.0f;
        } else {
            overlay = (1.0f - f) * 2.0f;
        }
    }
    if (scene) {
        std::vector<std::tuple<float, Node*, AffineTransform, std::uint8_t>> list;
        scene->visit(AffineTransform::identity(), 255,
                     [&](Node& n, const AffineTransform& m, std::uint8_t o) {
                         list.emplace_back(n.global_z_order(), &n, m, o);
                     });
        // Stability keeps visiting order among nodes of equal global z.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) < std::get<0>(b);
        });
        for (auto& [z, node, m, o] : list) node->draw(renderer, m, o);
    }
    if (overlay > 0) {
        const auto alpha = static_cast<std::uint8_t>(std::clamp(overlay, 0.0f, 1.0f) * 255.0f);
        renderer.fill_rect(design_size_, AffineTransform::identity(), Color4B{0, 0, 0, alpha});
    }
}

void Director::purge_cached_data() {
    if (purge_hook_) purge_hook_();
}

void Director::reset() {
    Ptr<Scene> old = running_;
    running_ = nullptr;
    leaving_ = nullptr;
    next_ = nullptr;
    has_next_ = false;
    // Clearing the services first spares every node its own clean-up walk.
    actions_.clear();
    scheduler_.clear();
    dispatcher_.clear();
    // The local reference keeps the scene alive through its exit, though it is no longer the
    // running one. Clearing again afterwards drops anything registered during exit or destruction.
    if (old) old->on_exit();
    old = nullptr;
    actions_.clear();
    scheduler_.clear();
    dispatcher_.clear();
    observers_.clear();
    {
        std::lock_guard lock(posted_mutex_);
        posted_.clear();
    }
    transition_left_ = transition_length_ = 0;
    steps_ = 0;
    paused_ = false;
    ended_ = false;
    design_size_ = {1024, 768};
}

}  // namespace engine
