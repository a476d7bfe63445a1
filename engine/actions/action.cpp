/*
 * Changes a node over time by turning a count of logic steps into progress t and writing values
 * blended from a captured start towards a goal. Starting an action binds the node and records that
 * start state, so it has to come before any stepping. Each step raises the count and calls
 * advance_to, which for simple actions becomes update(t). Sequence and Repeat instead translate
 * the count into their children's own counts, starting and stopping the children as boundaries are
 * passed. Easing wrappers reshape t and call update on the inner action, so containers also accept
 * fractional progress.
 */
#include "engine/actions/action.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"

namespace engine {

namespace {
// Keeps a child's local fraction in 0..1 when a container is driven by update, because eased
// progress can dip below 0.
float clamp01(double t) { return static_cast<float>(std::clamp(t, 0.0, 1.0)); }
}  // namespace

// --- Base classes ------------------------------------------------------------------------------

void Action::start_with_target(Node* target) {
    target_ = target;
    running_ = true;
}

// Leaves target_ set, so target() still answers after the action has ended.
void Action::stop() { running_ = false; }

void Action::update(float) {}

void ActionInterval::start_with_target(Node* target) {
    Action::start_with_target(target);
    // Resetting the count lets the same object run again, as Repeat and RepeatForever need. The
    // count is raised before progress is applied, so a 4-step action sees t = 0.25, 0.5, 0.75 and
    // 1, not 0.
    done_ = 0;
}

void ActionInstant::start_with_target(Node* target) {
    Action::start_with_target(target);
    done_ = false;
}

// --- Interval actions --------------------------------------------------------------------------

void MoveTo::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    // The start is read here and not at construction, so a move inside a Sequence begins where the
    // previous step left the node. The target is dereferenced and must not be null.
    from_ = target->position();
}

void MoveTo::update(float t) {
    // t is not clamped: an eased t of -0.09 puts the node 9% of the distance behind its start.
    if (target_) target_->set_position(from_ + (to_ - from_) * t);
}

void MoveBy::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    from_ = target->position();
}

void MoveBy::update(float t) {
    if (target_) target_->set_position(from_ + delta_ * t);
}

void JumpTo::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    from_ = target->position();
}

void JumpTo::update(float t) {
    if (!target_) return;
    // The fraction within the current hop. With 2 jumps, t = 0.25 gives 0.5, the top of the first
    // hop.
    float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
    if (t >= 1.0f) frac = 0;
    // 4f(1-f) is a parabola that is 0 at both ends of a hop and 1 in the middle, so height_ is the
    // true peak. It is added to the straight line between start and goal.
    float hop = height_ * 4.0f * frac * (1.0f - frac);
    Vec2 p = from_ + (to_ - from_) * t;
    target_->set_position(p.x, p.y + hop);
}

void RotateTo::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    from_ = std::fmod(target->rotation(), 360.0f);
    delta_ = std::fmod(to_ - from_, 360.0f);
    // Folds the difference into -180..180. From 350 to 10 the raw difference is -340, which
    // becomes 20, so the node turns through 370 and ends there rather than at 10.
    if (delta_ > 180) delta_ -= 360;
    if (delta_ < -180) delta_ += 360;
}

void RotateTo::update(float t) {
    if (target_) target_->set_rotation(t >= 1.0f ? from_ + delta_ : from_ + delta_ * t);
}

void RotateBy::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    from_ = target->rotation();
}

void RotateBy::update(float t) {
    if (target_) target_->set_rotation(from_ + delta_ * t);
}

void ScaleTo::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    from_x_ = target->scale_x();
    from_y_ = target->scale_y();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    // Writes the goal itself at the end, so no rounding error from the blend remains.
    if (t >= 1.0f) {
        target_->set_scale(to_x_, to_y_);
    } else {
        target_->set_scale(from_x_ + (to_x_ - from_x_) * t, from_y_ + (to_y_ - from_y_) * t);
    }
}

void FadeTo::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    from_ = target->opacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    // Computed in float and clamped before narrowing, since an overshooting t would otherwise wrap
    // the byte: fading 255 to 0 at t = -0.09 gives about 278, which is held at 255.
    float v = static_cast<float>(from_) + (static_cast<float>(to_) - from_) * t;
    target_->set_opacity(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}

// --- Sequence ---------------------------------------------------------------------------------

int Sequence::total(const ActionList& steps) {
    int sum = 0;
    for (const auto& s : steps) sum += s->steps();
    return sum;
}

// The base is initialised first, so total() reads the list before the loop moves its entries out.
// Entries must not be null.
Sequence::Sequence(ActionList steps) : ActionInterval(InSteps{total(steps)}) {
    int at = 0;
    steps_.reserve(steps.size());
    for (auto& s : steps) {
        const int n = s->steps();
        // Stores each step with the sum of the lengths before it: lengths 3, 0 and 2 start at 0, 3
        // and 3.
        steps_.push_back({std::move(s), at});
        at += n;
    }
}

Ptr<Action> Sequence::clone() const {
    ActionList copies;
    for (const auto& s : steps_) {
        copies.push_back(ptr_cast<FiniteTimeAction>(s.action->clone()));
    }
    return make<Sequence>(std::move(copies));
}

// Reverses both the order and each step. Steps with no reverse of their own, such as MoveTo, come
// back as plain clones.
Ptr<Action> Sequence::reverse() const {
    ActionList copies;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        copies.push_back(ptr_cast<FiniteTimeAction>(it->action->reverse()));
    }
    return make<Sequence>(std::move(copies));
}

void Sequence::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    // No step is started yet; run_steps starts each one when its turn comes, so that it captures
    // the node's state at that moment.
    current_ = -1;
    current_running_ = false;
}

void Sequence::stop() {
    if (current_running_ && current_ >= 0) {
        // Cleared before the call so that a nested stop() does not stop the same step twice.
        current_running_ = false;
        steps_[static_cast<std::size_t>(current_)].action->stop();
    }
    ActionInterval::stop();
}

void Sequence::advance_to(int done) {
    // Most steps just advance the running step.
    if (current_running_ && is_running() && done < cur_begin_ + cur_steps_) {
        cur_->advance_to(done - cur_begin_);
        return;
    }
    // Reaching a step's end exactly also comes here, because that step must be finished and the
    // next one started.
    run_steps(done, done >= steps(), true);
}

void Sequence::update(float t) {
    run_steps(static_cast<double>(t) * steps(), t >= 1.0f, false);
}

// Loops until `now` falls inside a step. With lengths 3 and 2 and now = 3, the first step gets its
// full count and is stopped, then the second is started and given 0, all in one call. Zero-length
// steps met on the way run in the same call. Finished steps are not revisited if `now` later goes
// back.
void Sequence::run_steps(double now, bool at_end, bool exact) {
    const int n = static_cast<int>(steps_.size());
    Node* target = target_;
    // A step's callback may stop this sequence or restart it on another node; either ends the
    // loop.
    while (target_ == target && is_running()) {
        if (current_ < 0 || !current_running_) {
            if (current_ + 1 >= n) return;
            ++current_;
            current_running_ = true;
            const Step& next = steps_[static_cast<std::size_t>(current_)];
            cur_ = next.action.get();
            cur_begin_ = next.start;
            cur_->start_with_target(target);
            cur_steps_ = cur_->steps();
            continue;
        }
        FiniteTimeAction* s = cur_;
        const int end = cur_begin_ + cur_steps_;
        // at_end overrides the comparison, so rounding in t * steps() cannot leave the last step
        // unfinished.
        if (!at_end && now < end) {
            if (exact) {
                s->advance_to(static_cast<int>(now) - cur_begin_);
            } else {
                s->update(clamp01((now - cur_begin_) / cur_steps_));
            }
            return;
        }
        if (exact) {
            s->advance_to(cur_steps_);
        } else {
            s->update(1.0f);
        }
        // The step may have stopped this sequence (e.g. a callback stopping all actions).
        if (!is_running() || !current_running_) return;
        current_running_ = false;
        s->stop();
        if (current_ + 1 >= n) return;
    }
}

// --- Repeat -----------------------------------------------------------------------------------

Repeat::Repeat(Ptr<FiniteTimeAction> inner, unsigned times)
    : ActionInterval(InSteps{inner->steps() * static_cast<int>(times)}),
      inner_(std::move(inner)),
      times_(times) {}

Ptr<Action> Repeat::clone() const {
    return make<Repeat>(ptr_cast<FiniteTimeAction>(inner_->clone()), times_);
}

void Repeat::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    // Counts completed rounds and is separate from the step count kept in ActionInterval.
    done_ = 0;
    inner_running_ = false;
    // With times_ of 0 the inner action is never started, and the length of 0 steps completes on
    // the first step.
    if (times_ > 0) {
        inner_->start_with_target(target);
        inner_running_ = true;
    }
}

void Repeat::stop() {
    if (inner_running_) {
        inner_running_ = false;
        inner_->stop();
    }
    ActionInterval::stop();
}

void Repeat::advance_to(int done) {
    run_rounds(done, done >= steps(), true);
}

void Repeat::update(float t) {
    run_rounds(static_cast<double>(t) * steps(), t >= 1.0f, false);
}

// With an inner length of 3 and two rounds, now = 3 finishes round 0, restarts the inner action
// and gives it 0; now = 6 finishes round 1 and starts nothing more. If the inner length is 0, all
// the rounds run in one call.
void Repeat::run_rounds(double now, bool at_end, bool exact) {
    const int d = inner_->steps();
    Node* target = target_;
    while (done_ < times_ && inner_running_ && target_ == target) {
        const int begin = d * static_cast<int>(done_);
        if (!at_end && now < begin + d) {
            if (exact) {
                inner_->advance_to(static_cast<int>(now) - begin);
            } else {
                inner_->update(clamp01((now - begin) / d));
            }
            return;
        }
        if (exact) {
            inner_->advance_to(d);
        } else {
            inner_->update(1.0f);
        }
        // The inner action may have stopped this one during its update; going on would restart it.
        if (!is_running() || !inner_running_) return;
        inner_running_ = false;
        inner_->stop();
        ++done_;
        if (done_ < times_) {
            inner_->start_with_target(target);
            inner_running_ = true;
        }
    }
}

// --- RepeatForever ----------------------------------------------------------------------------

Ptr<Action> RepeatForever::clone() const {
    return make<RepeatForever>(ptr_cast<ActionInterval>(inner_->clone()));
}

void RepeatForever::start_with_target(Node* target) {
    Action::start_with_target(target);
    inner_->start_with_target(target);
}

void RepeatForever::stop() {
    if (inner_->is_running()) inner_->stop();
    Action::stop();
}

void RepeatForever::step() {
    inner_->step();
    // Checked after the inner step, since a callback inside it may have stopped this action.
    if (!is_running() || !inner_->is_done()) return;
    // Rounds end on whole steps, so the next one starts afresh with no time to carry over.
    inner_->stop();
    inner_->start_with_target(target_);
}

// --- Easing -----------------------------------------------------------------------------------

ActionEase::ActionEase(Ptr<ActionInterval> inner)
    : ActionInterval(InSteps{inner->steps()}), inner_(std::move(inner)) {}

void ActionEase::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    inner_->start_with_target(target);
}

void ActionEase::stop() {
    if (inner_->is_running()) inner_->stop();
    ActionInterval::stop();
}

// Passes exactly 1 at the end whatever the curve returns, so the inner action reaches its goal.
// Only update is forwarded, so the inner action's own step count stays at 0.
void ActionEase::update(float t) { inner_->update(t >= 1.0f ? 1.0f : ease(t)); }

namespace {
Ptr<ActionInterval> clone_interval(const Ptr<ActionInterval>& a) {
    return ptr_cast<ActionInterval>(a->clone());
}

constexpr float kBackOvershoot = 1.70158f;

// Four parabolas with the same curvature, meeting at height 1. The added constants are the low
// points of the rebounds: the second arc falls to 0.75 at t = 1.5 / 2.75 and climbs back to 1.
float bounce_out(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
}  // namespace

Ptr<Action> EaseBackIn::clone() const { return make<EaseBackIn>(clone_interval(inner_)); }

float EaseBackIn::ease(float t) const {
    const float s = kBackOvershoot;
    // Negative early on, which pulls back before moving forward: t = 0.5 gives about -0.088.
    return t * t * ((s + 1) * t - s);
}

Ptr<Action> EaseBackInOut::clone() const { return make<EaseBackInOut>(clone_interval(inner_)); }

float EaseBackInOut::ease(float t) const {
    // Each half is drawn at half height, so the overshoot factor is enlarged. At t = 0.75 the
    // result is about 1.1, past the goal before settling.
    const float s = kBackOvershoot * 1.525f;
    t *= 2;
    if (t < 1) return 0.5f * (t * t * ((s + 1) * t - s));
    t -= 2;
    return 0.5f * (t * t * ((s + 1) * t + s) + 2);
}

Ptr<Action> EaseBounceInOut::clone() const {
    return make<EaseBounceInOut>(clone_interval(inner_));
}

float EaseBounceInOut::ease(float t) const {
    // The first half is the bounce mirrored in time and value, scaled to 0..0.5: t = 0.25 gives (1
    // - 0.765625) * 0.5, about 0.117.
    if (t < 0.5f) return (1 - bounce_out(1 - t * 2)) * 0.5f;
    return bounce_out(t * 2 - 1) * 0.5f + 0.5f;
}

// --- Animate ----------------------------------------------------------------------------------

Animate::Animate(Animation animation)
    : ActionInterval(animation.delay * static_cast<float>(animation.frames.size())),
      animation_(std::move(animation)) {}

void Animate::start_with_target(Node* target) {
    ActionInterval::start_with_target(target);
    shown_ = -1;
    // Shows the first picture at once instead of waiting for the first step; resetting shown_
    // makes a repeated run set it again.
    update(0);
}

void Animate::update(float t) {
    // A target that cannot show pictures is left alone, while the action still takes its full
    // time.
    auto* pictures = dynamic_cast<FramePictureTarget*>(target_);
    const int n = static_cast<int>(animation_.frames.size());
    if (!pictures || n == 0) return;
    // With 4 frames, t = 0.5 picks index 2; t = 1 would give 4 and is held at 3.
    int index = std::min(n - 1, static_cast<int>(t * static_cast<float>(n)));
    if (index == shown_) return;
    shown_ = index;
    pictures->set_frame_picture(animation_.frames[static_cast<std::size_t>(index)]);
}

// --- Instant actions --------------------------------------------------------------------------

void Show::update(float) {
    if (target_) target_->set_visible(true);
}

void Hide::update(float) {
    if (target_) target_->set_visible(false);
}

void CallFunc::update(float) {
    // An empty function is skipped, since calling an empty std::function throws.
    if (fn_) fn_();
}

}  // namespace engine
