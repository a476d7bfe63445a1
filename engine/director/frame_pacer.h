#pragma once
// When an interactive frame loop steps, draws and presents: logic in fixed 1/60 s steps against
// real time, a picture only when it changed, and at most one present per display refresh
// whatever the presenting call does (some return at once even when asked to wait for the display).

#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

/// Real time for the pacer; tests give it a fake one.
class PacerClock {
public:
    virtual ~PacerClock() = default;
    /// Seconds since some fixed start.
    virtual double now() = 0;
    /// Returns no earlier than `deadline` (or earlier when input arrives).
    virtual void sleep_until(double deadline) = 0;
};

/// What the pacer drives to show a frame.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    /// Records the running scene's picture; false when it is exactly the one on screen.
    virtual bool compose() = 0;
    /// Draws what changed since the last present and shows it.
    virtual void present() = 0;
};

/// What one turn of the loop did, for a frame log: its work, not the sleep after it.
struct TurnRecord {
    double start = 0;          // clock reading at the turn's start
    double work_seconds = 0;   // from the start to the end of any present
    double step_seconds = 0;   // the part spent in logic steps
    int steps = 0;
    bool presented = false;
};

class FramePacer {
public:
    /// `refresh_interval`: the display's refresh period in seconds. `max_steps`: most logic
    /// steps one turn runs to catch up after a stall (beyond that the game slows down).
    FramePacer(PacerClock& clock, FramePresenter& presenter, double refresh_interval,
               int max_steps = 5);

    void set_refresh_interval(double seconds);
    double refresh_interval() const { return refresh_; }
    /// The next turn shows a frame even if the picture did not change (resize, uncovered window).
    void invalidate() { forced_ = true; }

    /// One turn of the loop: runs `step` for each logic step due (none while `paused`), shows the
    /// picture if it changed and this refresh period has no present yet, then sleeps until the
    /// next step is due (not while paused: the caller waits for events then). Returns the
    /// number of steps run.
    int turn(bool paused, const std::function<void()>& step);

    std::uint64_t presents() const { return presents_; }
    /// Hears of every turn that ran steps or presented, before its sleep.
    void set_turn_observer(std::function<void(const TurnRecord&)> fn) { observer_ = std::move(fn); }

private:
    void show();

    PacerClock& clock_;
    FramePresenter& presenter_;
    double refresh_;
    int max_steps_;
    bool started_ = false;
    double last_ = 0;
    double owed_ = 0;          // real time not yet covered by logic steps
    bool pending_ = true;      // steps ran since the last compose
    bool forced_ = true;       // nothing is on screen yet
    std::int64_t last_slot_ = -1;  // refresh period of the last present
    std::uint64_t presents_ = 0;
    std::function<void(const TurnRecord&)> observer_;
};

}  // namespace engine
