#pragma once
// Timed actions that change a node over time. Interval actions last a whole number of logic
// steps (their duration rounded up to the step grid when they are made) and map the steps run to
// update(t), t in 0..1; instant actions act once. All are open for subclassing.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/base/step_time.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    /// A fresh action of the same kind and parameters, not started.
    virtual Ptr<Action> clone() const = 0;
    /// The action undoing this one where that is meaningful; by default a clone.
    virtual Ptr<Action> reverse() const { return clone(); }
    /// Binds to a target and captures the starting state.
    virtual void start_with_target(Node* target);
    /// Called once when the action completes or is stopped early.
    virtual void stop();
    /// Advances by one logic step.
    virtual void step() = 0;
    /// Applies progress t in 0..1.
    virtual void update(float t);
    virtual bool is_done() const = 0;

    Node* target() const { return target_; }
    bool is_running() const { return running_; }
    void set_tag(int t) { tag_ = t; }
    int tag() const { return tag_; }

protected:
    Node* target_ = nullptr;

private:
    int tag_ = -1;
    bool running_ = false;
};

/// An action with a known length in whole steps.
class FiniteTimeAction : public Action {
public:
    /// The length in seconds on the step grid.
    float duration() const { return static_cast<float>(steps_ * kStepSeconds); }
    /// The length in logic steps.
    int steps() const { return steps_; }
    /// Applies the progress reached after `done` of its steps (0..steps()); containers hand
    /// their steps on with it, so step boundaries are met exactly, not by comparing fractions.
    virtual void advance_to(int done) {
        update(steps_ > 0 ? static_cast<float>(static_cast<double>(std::min(done, steps_)) / steps_)
                          : 1.0f);
    }

protected:
    /// `duration` in seconds, rounded up to whole steps; kept as given for clones.
    explicit FiniteTimeAction(float duration)
        : duration_(duration < 0 ? 0 : duration), steps_(static_cast<int>(steps_for(duration_))) {}
    /// A length already in steps (sums of other actions).
    struct InSteps {
        int steps;
    };
    explicit FiniteTimeAction(InSteps length)
        : duration_(static_cast<float>(length.steps * kStepSeconds)), steps_(length.steps) {}
    float duration_;

private:
    int steps_;
};

/// Runs over its steps; a length of 0 steps completes on the first step.
class ActionInterval : public FiniteTimeAction {
public:
    explicit ActionInterval(float duration) : FiniteTimeAction(duration) {}
    void start_with_target(Node* target) override;
    void step() final { advance_to(++done_); }
    bool is_done() const final { return done_ >= steps(); }
    /// Steps run since the start.
    int steps_done() const { return done_; }

protected:
    explicit ActionInterval(InSteps length) : FiniteTimeAction(length) {}

private:
    int done_ = 0;
};

/// Acts once, on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant() : FiniteTimeAction(0) {}
    void start_with_target(Node* target) override;
    void step() final {
        update(1);
        done_ = true;
    }
    bool is_done() const final { return done_; }

private:
    bool done_ = false;
};

using ActionList = std::vector<Ptr<FiniteTimeAction>>;

// --- Interval actions -------------------------------------------------------------------------

class MoveTo : public ActionInterval {
public:
    MoveTo(float d, Vec2 to) : ActionInterval(d), to_(to) {}
    static Ptr<MoveTo> create(float d, Vec2 to) { return make<MoveTo>(d, to); }
    Ptr<Action> clone() const override { return make<MoveTo>(duration_, to_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Vec2 to_, from_;
};

class MoveBy : public ActionInterval {
public:
    MoveBy(float d, Vec2 delta) : ActionInterval(d), delta_(delta) {}
    static Ptr<MoveBy> create(float d, Vec2 delta) { return make<MoveBy>(d, delta); }
    Ptr<Action> clone() const override { return make<MoveBy>(duration_, delta_); }
    Ptr<Action> reverse() const override { return make<MoveBy>(duration_, delta_ * -1.f); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Vec2 delta_, from_;
};

/// Moves to a point along `jumps` parabolic hops of the given height.
class JumpTo : public ActionInterval {
public:
    JumpTo(float d, Vec2 to, float height, int jumps)
        : ActionInterval(d), to_(to), height_(height), jumps_(jumps < 1 ? 1 : jumps) {}
    static Ptr<JumpTo> create(float d, Vec2 to, float height, int jumps) {
        return make<JumpTo>(d, to, height, jumps);
    }
    Ptr<Action> clone() const override { return make<JumpTo>(duration_, to_, height_, jumps_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Vec2 to_, from_;
    float height_;
    int jumps_;
};

/// Rotates to an angle (degrees, clockwise) the short way round.
class RotateTo : public ActionInterval {
public:
    RotateTo(float d, float angle) : ActionInterval(d), to_(angle) {}
    static Ptr<RotateTo> create(float d, float angle) { return make<RotateTo>(d, angle); }
    Ptr<Action> clone() const override { return make<RotateTo>(duration_, to_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    float to_, from_ = 0, delta_ = 0;
};

class RotateBy : public ActionInterval {
public:
    RotateBy(float d, float delta) : ActionInterval(d), delta_(delta) {}
    static Ptr<RotateBy> create(float d, float delta) { return make<RotateBy>(d, delta); }
    Ptr<Action> clone() const override { return make<RotateBy>(duration_, delta_); }
    Ptr<Action> reverse() const override { return make<RotateBy>(duration_, -delta_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    float delta_, from_ = 0;
};

class ScaleTo : public ActionInterval {
public:
    ScaleTo(float d, float s) : ActionInterval(d), to_x_(s), to_y_(s) {}
    ScaleTo(float d, float sx, float sy) : ActionInterval(d), to_x_(sx), to_y_(sy) {}
    static Ptr<ScaleTo> create(float d, float s) { return make<ScaleTo>(d, s); }
    static Ptr<ScaleTo> create(float d, float sx, float sy) { return make<ScaleTo>(d, sx, sy); }
    Ptr<Action> clone() const override { return make<ScaleTo>(duration_, to_x_, to_y_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    float to_x_, to_y_, from_x_ = 1, from_y_ = 1;
};

/// Changes the node's own opacity from its current value to a target value.
class FadeTo : public ActionInterval {
public:
    FadeTo(float d, std::uint8_t to) : ActionInterval(d), to_(to) {}
    static Ptr<FadeTo> create(float d, std::uint8_t to) { return make<FadeTo>(d, to); }
    Ptr<Action> clone() const override { return make<FadeTo>(duration_, to_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    std::uint8_t to_, from_ = 255;
};

class FadeIn : public FadeTo {
public:
    explicit FadeIn(float d) : FadeTo(d, 255) {}
    static Ptr<FadeIn> create(float d) { return make<FadeIn>(d); }
    Ptr<Action> clone() const override { return make<FadeIn>(duration_); }
};

class FadeOut : public FadeTo {
public:
    explicit FadeOut(float d) : FadeTo(d, 0) {}
    static Ptr<FadeOut> create(float d) { return make<FadeOut>(d); }
    Ptr<Action> clone() const override { return make<FadeOut>(duration_); }
    Ptr<Action> reverse() const override { return make<FadeIn>(duration_); }
};

class DelayTime : public ActionInterval {
public:
    explicit DelayTime(float d) : ActionInterval(d) {}
    static Ptr<DelayTime> create(float d) { return make<DelayTime>(d); }
    Ptr<Action> clone() const override { return make<DelayTime>(duration_); }
};

/// Runs its steps one after the other; stopping it stops the step that is running.
class Sequence : public ActionInterval {
public:
    explicit Sequence(ActionList steps);
    static Ptr<Sequence> create(ActionList steps) { return make<Sequence>(std::move(steps)); }
    Ptr<Action> clone() const override;
    Ptr<Action> reverse() const override;
    void start_with_target(Node* target) override;
    void stop() override;
    void advance_to(int done) override;
    void update(float t) override;

private:
    static int total(const ActionList& steps);
    // Starts, finishes and hands over steps as far as `now` (in steps) reaches; `exact` when now
    // is a whole step count, so steps are advanced by count rather than by fraction.
    void run_steps(double now, bool at_end, bool exact);
    struct Step {
        Ptr<FiniteTimeAction> action;
        int start;
    };
    // The running step and its timing, copied out of steps_ so a step reads only this object.
    FiniteTimeAction* cur_ = nullptr;
    int cur_begin_ = 0;
    int cur_steps_ = 0;
    int current_ = -1;
    bool current_running_ = false;
    std::vector<Step> steps_;
};

/// Runs an action `times` times in a row.
class Repeat : public ActionInterval {
public:
    Repeat(Ptr<FiniteTimeAction> inner, unsigned times);
    static Ptr<Repeat> create(Ptr<FiniteTimeAction> inner, unsigned times) {
        return make<Repeat>(std::move(inner), times);
    }
    Ptr<Action> clone() const override;
    void start_with_target(Node* target) override;
    void stop() override;
    void advance_to(int done) override;
    void update(float t) override;

private:
    // Runs the rounds as far as `now` (in steps) reaches; `exact` as for Sequence.
    void run_rounds(double now, bool at_end, bool exact);
    Ptr<FiniteTimeAction> inner_;
    unsigned times_;
    unsigned done_ = 0;
    bool inner_running_ = false;
};

/// Restarts an interval action every time it ends; never done.
class RepeatForever : public Action {
public:
    explicit RepeatForever(Ptr<ActionInterval> inner) : inner_(std::move(inner)) {}
    static Ptr<RepeatForever> create(Ptr<ActionInterval> inner) {
        return make<RepeatForever>(std::move(inner));
    }
    Ptr<Action> clone() const override;
    void start_with_target(Node* target) override;
    void stop() override;
    void step() override;
    bool is_done() const override { return false; }

private:
    Ptr<ActionInterval> inner_;
};

/// Base of the easing wrappers: update(t) forwards an eased t to the inner action.
class ActionEase : public ActionInterval {
public:
    explicit ActionEase(Ptr<ActionInterval> inner);
    void start_with_target(Node* target) override;
    void stop() override;
    void update(float t) override;
    virtual float ease(float t) const = 0;

protected:
    Ptr<ActionInterval> inner_;
};

class EaseBackIn : public ActionEase {
public:
    using ActionEase::ActionEase;
    static Ptr<EaseBackIn> create(Ptr<ActionInterval> inner) { return make<EaseBackIn>(inner); }
    Ptr<Action> clone() const override;
    float ease(float t) const override;
};

class EaseBackInOut : public ActionEase {
public:
    using ActionEase::ActionEase;
    static Ptr<EaseBackInOut> create(Ptr<ActionInterval> inner) {
        return make<EaseBackInOut>(inner);
    }
    Ptr<Action> clone() const override;
    float ease(float t) const override;
};

class EaseBounceInOut : public ActionEase {
public:
    using ActionEase::ActionEase;
    static Ptr<EaseBounceInOut> create(Ptr<ActionInterval> inner) {
        return make<EaseBounceInOut>(inner);
    }
    Ptr<Action> clone() const override;
    float ease(float t) const override;
};

/// Nodes that can show one picture of a frame animation (sprites implement it).
class FramePictureTarget {
public:
    virtual ~FramePictureTarget() = default;
    virtual void set_frame_picture(const std::string& picture) = 0;
};

/// Pictures shown one after the other, `delay` seconds each.
struct Animation {
    std::vector<std::string> frames;
    float delay = 0.1f;
};

/// Frame animation on a sprite.
class Animate : public ActionInterval {
public:
    explicit Animate(Animation animation);
    static Ptr<Animate> create(Animation animation) { return make<Animate>(std::move(animation)); }
    Ptr<Action> clone() const override { return make<Animate>(animation_); }
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Animation animation_;
    int shown_ = -1;
};

// --- Instant actions --------------------------------------------------------------------------

class Show : public ActionInstant {
public:
    static Ptr<Show> create() { return make<Show>(); }
    Ptr<Action> clone() const override { return make<Show>(); }
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Ptr<Hide> create() { return make<Hide>(); }
    Ptr<Action> clone() const override { return make<Hide>(); }
    void update(float t) override;
};

class CallFunc : public ActionInstant {
public:
    explicit CallFunc(std::function<void()> fn) : fn_(std::move(fn)) {}
    static Ptr<CallFunc> create(std::function<void()> fn) { return make<CallFunc>(std::move(fn)); }
    Ptr<Action> clone() const override { return make<CallFunc>(fn_); }
    void update(float t) override;

private:
    std::function<void()> fn_;
};

/// Builds a sequence from a list of steps: seq({a, b, c}).
inline Ptr<Sequence> seq(ActionList steps) { return Sequence::create(std::move(steps)); }

}  // namespace engine
