#include "engine/director/frame_pacer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/step_time.h"

namespace engine {

FramePacer::FramePacer(PacerClock& clock, FramePresenter& presenter, double refresh_interval,
                       int max_steps)
    : clock_(clock), presenter_(presenter), max_steps_(std::max(1, max_steps)) {
    set_refresh_interval(refresh_interval);
}

void FramePacer::set_refresh_interval(double seconds) {
    // A display that reports nothing sensible is taken to refresh at the step rate.
    refresh_ = seconds > 0.001 && seconds < 1.0 ? seconds : kStepSeconds;
}

int FramePacer::turn(bool paused, const std::function<void()>& step) {
    const double now = clock_.now();
    if (!started_) {
        started_ = true;
        last_ = now;
    }
    const double elapsed = std::max(0.0, now - last_);
    last_ = now;
    if (paused) {
        owed_ = 0;
        // A window uncovered while paused still shows its picture again.
        if (forced_) show();
        return 0;
    }
    owed_ += elapsed;
    int steps = 0;
    // Clock readings differ in their last bits; a step that is due within that is due.
    constexpr double kSlack = 1e-7;
    while (owed_ + kSlack >= kStepSeconds && steps < max_steps_) {
        step();
        owed_ -= kStepSeconds;
        ++steps;
    }
    // After a stall the game slows down rather than racing to catch up.
    if (steps == max_steps_) owed_ = std::min(owed_, kStepSeconds);
    if (steps > 0) pending_ = true;
    const double stepped = observer_ ? clock_.now() : 0;
    const std::uint64_t presents_before = presents_;

    if (pending_ || forced_) show();
    if (observer_ && (steps > 0 || presents_ != presents_before)) {
        const double done = clock_.now();
        observer_({now, done - now, stepped - now, steps, presents_ != presents_before});
    }
    clock_.sleep_until(last_ + (kStepSeconds - std::max(0.0, owed_)));
    return steps;
}

void FramePacer::show() {
    // Refresh periods are counted on one grid from the clock's zero, so two presents never
    // share one period however long each present takes.
    const auto slot = static_cast<std::int64_t>(std::floor(clock_.now() / refresh_));
    if (slot <= last_slot_) return;
    pending_ = false;
    if (!presenter_.compose() && !forced_) return;
    forced_ = false;
    presenter_.present();
    ++presents_;
    last_slot_ = slot;
}

}  // namespace engine
