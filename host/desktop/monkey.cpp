#include "host/desktop/monkey.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "game/autoplay/child_input.h"
#include "game/autoplay/solver.h"
#include "game/bridge/parental_gate.h"
#include "game/flow/flow.h"
#include "host/desktop/overlay.h"
#include "host/desktop/report.h"

namespace autoplay {

namespace {

// Inputs a level's stop may spend elsewhere (a back key or a popup button left the level)
// before the monkey opens the level again.
constexpr int kAwayInputs = 6;
// Steps a screen is given to settle before the back key is checked on it.
constexpr std::uint64_t kSettleSteps = 90;

// What small children do most: tap what they see, drag it about, tap again and again.
constexpr GestureKind kKinds[] = {
    {"tap", 30}, {"tap anywhere", 8}, {"drag", 18}, {"rapid taps", 10}, {"fingers", 8},
    {"back", 4}, {"tilt", 12},        {"focus", 3}, {"wait", 4},        {"long press", 3},
};

}  // namespace

Monkey::Monkey(std::uint64_t inputs, std::uint64_t seed, std::vector<int> levels)
    : inputs_left_(inputs), gestures_(seed) {
    stops_.push_back(0);
    stops_.insert(stops_.end(), levels.begin(), levels.end());
    per_stop_ = std::max<std::uint64_t>(1, inputs / stops_.size());
}

// The point is left untouched when the dialog has no No button, and callers that only want to know
// whether it is up may pass null.
bool Monkey::exit_confirmation(engine::Scene& scene, engine::Vec2* no_button) const {
    auto* confirmation =
        dynamic_cast<desktop::Confirmation*>(scene.child_by_name(kExitConfirmationName));
    if (!confirmation) return false;
    if (no_button && confirmation->noButton())
        *no_button = screen_centre(*confirmation->noButton());
    return true;
}

void Monkey::problem(std::string what) {
    problems_.push_back(std::move(what));
}

void Monkey::open_level(std::uint64_t) {
    const int n = stops_[stop_];
    if (flow::open_level(n, flow::Transition::Cut)) ++levels_opened_;
    away_inputs_ = 0;
}

void Monkey::start_stop(std::uint64_t step) {
    stop_inputs_ = 0;
    away_inputs_ = 0;
    back_round_ = 0;
    back_sent_ = false;
    // Forgetting the old scene makes next() note a new start step as soon as it sees this stop's
    // level running.
    level_scene_ = nullptr;
    // The shell stop opens nothing and plays on whatever scene is running.
    if (stops_[stop_] != 0) open_level(step);
    stage_ = Stage::play;
}

void Monkey::finish_stop(std::uint64_t) {
    back_sent_ = false;
    ++stop_;
    // After the last stop stop_ is one past the end of stops_, so next() has to test for done
    // before it indexes the list.
    stage_ = stop_ < stops_.size() ? Stage::enter : Stage::done;
}

void Monkey::queue_gesture(engine::Scene& scene) {
    engine::Vec2 no;
    if (exit_confirmation(scene, &no)) {
        // Yes would end the game; a grown-up answers No.
        gestures_.at(0, touch_event(engine::TouchPhase::began, 0, no));
        gestures_.at(1, touch_event(engine::TouchPhase::ended, 0, no));
        ++sent_["answer No"];
        ++sent_total_;
        return;
    }
    gestures_.focus_change = focus_change;
    ++sent_[gestures_.queue(scene, kKinds)];
    ++sent_total_;
}

std::vector<engine::InputEvent> Monkey::next(engine::Scene* scene, std::uint64_t step,
                                             bool in_transition) {
    auto take = [this] { return gestures_.next(); };
    if (stage_ == Stage::done) return {};
    if (scene != seen_scene_.get()) {
        seen_scene_ = scene;
        seen_since_ = step;
    }
    if (ParentalGate* gate = ParentalGate::current(); gate && gate != gate_seen_.get()) {
        gate_seen_ = gate;
        ++gates_seen_;
    }
    if (!gestures_.idle()) {
        last_input_ = step;
        return take();
    }
    const int level = stops_[stop_];
    // The level scene of this stop, and when it started.
    if (scene && level != 0 && scene_level(*scene) == level && scene != level_scene_.get()) {
        level_scene_ = scene;
        level_start_ = step;
    }
    switch (stage_) {
        case Stage::enter:
            start_stop(step);
            return {};
        case Stage::play:
            // The last stop takes what the even share left over.
            if ((stop_ + 1 < stops_.size() && stop_inputs_ >= per_stop_) || inputs_left_ == 0) {
                stage_ = level != 0 ? Stage::await_result : Stage::back_check;
                return {};
            }
            if (!scene || in_transition) return {};
            if (level != 0 && scene_level(*scene) != level && ++away_inputs_ > kAwayInputs) {
                open_level(step);
                return {};
            }
            queue_gesture(*scene);
            ++stop_inputs_;
            --inputs_left_;
            last_input_ = step;
            return take();
        case Stage::await_result:
            if (!scene || in_transition) return {};
            if (scene_level(*scene) != level) {
                // Input left the level at the end: a fresh opening must time out by itself.
                open_level(step);
                level_start_ = step;
                return {};
            }
            if (auto popup = read_result_popup(*scene)) {
                ++results_seen_;
                if (!popup->success) ++timeouts_seen_;
                stage_ = Stage::back_check;
            } else if (step > level_start_ + kResultDueSteps) {
                problem("level " + std::to_string(level) + " showed no result " +
                        std::to_string(kResultDueSteps / 60) + " s after it started (step " +
                        std::to_string(step) + ")");
                stage_ = Stage::back_check;
            }
            return {};
        case Stage::back_check: {
            if (!back_sent_) {
                // A screen may ignore the key while it settles, and the title screen ignores a
                // second press within a second of the one before: the check waits for quiet.
                if (!scene || in_transition ||
                    step < std::max(seen_since_, last_input_) + kSettleSteps) {
                    return {};
                }
                engine::Vec2 no;
                if (exit_confirmation(*scene, &no)) {
                    gestures_.at(0, touch_event(engine::TouchPhase::began, 0, no));
                    gestures_.at(1, touch_event(engine::TouchPhase::ended, 0, no));
                    finish_stop(step);
                    return take();
                }
                back_scene_ = scene;
                back_children_ = scene->children().size();
                back_sent_ = true;
                check_until_ = step + kBackDueSteps;
                return {key_event(engine::kKeyBack, true), key_event(engine::kKeyBack, false)};
            }
            const bool answered = in_transition || scene != back_scene_.get() ||
                                  (scene && scene->children().size() != back_children_);
            if (answered) {
                ++backs_answered_;
                back_sent_ = false;
                // Out of the level, the level select and the title screen: three screens.
                if (++back_round_ >= 4) finish_stop(step);
            } else if (step > check_until_) {
                problem(scene_class_name(*back_scene_) + " did not answer the back key (step " +
                        std::to_string(step) + ", level stop " + std::to_string(level) + ")");
                finish_stop(step);
            }
            return {};
        }
        case Stage::done:
            break;
    }
    return {};
}

std::string Monkey::report() const {
    std::ostringstream out;
    out << "monkey: " << sent_total_ << " inputs (";
    bool first = true;
    for (const auto& [name, n] : sent_) {
        out << (first ? "" : ", ") << name << " " << n;
        first = false;
    }
    out << ") over the shell and levels";
    for (std::size_t i = 1; i < stops_.size(); ++i) out << " " << stops_[i];
    out << "\nmonkey: levels opened " << levels_opened_ << " times; results seen " << results_seen_
        << " (" << timeouts_seen_ << " failed or timed out); back key answered " << backs_answered_
        << " times; parents' gate shown " << gates_seen_ << " times\n";
    if (problems_.empty()) out << "monkey: no stuck scene, every level showed its result\n";
    for (const std::string& p : problems_) out << "monkey: PROBLEM: " << p << "\n";
    return out.str();
}

}  // namespace autoplay
